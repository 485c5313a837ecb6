/*
 * Takes a font, colour or alignment from a dialog or the caller and applies it to the view; font
 * and colour are then written to the settings at once, while the alignment is kept in memory only.
 * The view changes before the settings do, so a failed write is reported but leaves the new look
 * on screen.
 */
#include "editor/appearance.h"

#include "settings/colours.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "common/prompter.h"

namespace lumora {

namespace {

// Passes ok through and reports a failure on the way, so that several writes can be chained with
// &&.
bool written(bool ok, SettingsFile& settings, Prompter& prompter)
{
    if (!ok)
        prompter.error(settings.writeFailureMessage());
    return ok;
}

} // namespace

bool writeFontKeys(SettingsFile& settings, Prompter& prompter, const EditorFont& editor, const FontStyle& dialogStyle)
{
    // If fontsize cannot be written, fontcolor is already stored, fontname and FontStyle are not
    // tried, and one message is shown.
    return written(settings.write(keys::fontcolor, colours::colourToText(editor.colour)), settings, prompter) &&
           written(settings.write(keys::fontsize, editor.pointSize), settings, prompter) &&
           written(settings.write(keys::fontname, editor.family), settings, prompter) &&
           written(settings.write(keys::FontStyle, fontStyleToText(dialogStyle)), settings, prompter);
}

bool writeBackgroundKey(SettingsFile& settings, Prompter& prompter, quint32 colour)
{
    return written(settings.write(keys::memocolor, colours::colourToText(colour)), settings, prompter);
}

AppearanceController::AppearanceController(AppearanceView& view, SettingsFile& settings, Prompter& prompter,
                                           FontChooser& fonts, ColourChooser& colours)
    : m_view(view), m_settings(settings), m_prompter(prompter), m_fonts(fonts), m_colours(colours)
{
}

void AppearanceController::N23Click()
{
    const EditorFont before = m_view.editorFont();
    // The style to write comes from the dialog, or from the editor after a cancel; the other three
    // values are read back from the view.
    FontStyle dialogStyle = before.style;
    if (const std::optional<EditorFont> chosen = m_fonts.chooseFont(before)) {
        m_view.setEditorFont(*chosen);
        dialogStyle = chosen->style;
    }
    // Written also after a cancel, with the editor's values as they are.
    writeFontKeys(m_settings, m_prompter, m_view.editorFont(), dialogStyle);
}

void AppearanceController::N25Click()
{
    // Keeps the three colour bytes and drops the top one: 0xFF0000FF becomes 0x000000FF.
    const quint32 colour = m_colours.chooseColour(m_view.background()) & 0xFFFFFFu;
    m_view.setBackground(colour);
    writeBackgroundKey(m_settings, m_prompter, colour);
}

void AppearanceController::align(Alignment alignment)
{
    m_view.selectAll();
    m_view.setAlignment(alignment);
    m_alignment = alignment;
}

} // namespace lumora
