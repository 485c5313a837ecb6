#pragma once

#include "settings/fontstyle.h"

#include <QString>

#include <optional>

namespace lumora {

class Prompter;
class SettingsFile;

/** The alignment of every line of the editor; not saved, every start begins left-aligned. */
enum class Alignment { Left, Centre, Right };

/** The editor's font as the font dialog and the settings keys of section Memo see it. */
struct EditorFont {
    QString family;
    int pointSize = 12;
    FontStyle style;
    quint32 colour = 0xFFFFFF; ///< text colour, 0x00BBGGRR as the settings file stores it ("clWhite")

    bool operator==(const EditorFont&) const = default;
};

/** The font dialog FontDialog1. */
class FontChooser {
public:
    virtual ~FontChooser() = default;
    /** Shows the dialog with initial; returns the chosen font, or nothing when it was cancelled. */
    virtual std::optional<EditorFont> chooseFont(const EditorFont& initial) = 0;
};

/** The colour dialog ColorDialog1. */
class ColourChooser {
public:
    virtual ~ColourChooser() = default;
    /** Shows the dialog with initial; returns the colour it holds afterwards (initial when cancelled). */
    virtual quint32 chooseColour(quint32 initial) = 0;
};

/** The editor Memo1 and the alignment menu items as the appearance commands see them. */
class AppearanceView {
public:
    virtual ~AppearanceView() = default;
    virtual EditorFont editorFont() const = 0;
    virtual void setEditorFont(const EditorFont& font) = 0;
    /** The background colour, 0x00BBGGRR. */
    virtual quint32 background() const = 0;
    virtual void setBackground(quint32 colour) = 0;
    /** Selects the whole text. */
    virtual void selectAll() = 0;
    /** Aligns every line of the editor so, and checks the menu item of that alignment only. */
    virtual void setAlignment(Alignment alignment) = 0;
};

/**
 * Writes the four font keys of section Memo in their settings forms: fontcolor (a colour name or
 * $00BBGGRR), fontsize (points), fontname, FontStyle (the dialog's style list). Stops at the first write
 * that fails and shows "Unable to write to <path>" through prompter; returns false then.
 */
bool writeFontKeys(SettingsFile& settings, Prompter& prompter, const EditorFont& editor, const FontStyle& dialogStyle);
/** Writes memocolor in its colour form; as writeFontKeys() on failure. */
bool writeBackgroundKey(SettingsFile& settings, Prompter& prompter, quint32 colour);

/** The font, background colour and alignment commands of the Settings menu. */
class AppearanceController {
public:
    AppearanceController(AppearanceView& view, SettingsFile& settings, Prompter& prompter, FontChooser& fonts,
                         ColourChooser& colours);

    /** Font (N23Click): the dialog, then the four font keys, written also when it was cancelled. */
    void N23Click();
    /** Background colour (N25Click): the dialog's colour becomes the background and memocolor. */
    void N25Click();
    /** Align left (N27Click), centre (N28Click), right (N29Click): the whole text stays selected. */
    void N27Click() { align(Alignment::Left); }
    void N28Click() { align(Alignment::Centre); }
    void N29Click() { align(Alignment::Right); }
    void align(Alignment alignment);
    Alignment alignment() const { return m_alignment; }

private:
    AppearanceView& m_view;
    SettingsFile& m_settings;
    Prompter& m_prompter;
    FontChooser& m_fonts;
    ColourChooser& m_colours;
    Alignment m_alignment = Alignment::Left;
};

} // namespace lumora
