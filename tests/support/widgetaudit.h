#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace lumora::test {

/**
 * Whether a text a user sees is in English only: it holds Latin letters and no Chinese character once the
 * names that stay as they are have been taken out (key names like "F5" or "Ctrl+Z", sound formats like
 * "MP3", units like "kHz", the program's and the engines' names, file names, web and e-mail addresses).
 * Accelerator marks and rich-text markup do not count.
 */
bool isEnglishOnly(const QString& text);

/**
 * Every text of Lumora's own that root shows while it is on screen, as "where: text": the window title,
 * the texts, tooltips, what's-this and status tips and accessible names of its visible widgets, combo
 * items, tab captions, header captions, group titles, placeholders, the texts of read-only text views and
 * of every action and menu. Qt's own parts (the inner widgets of spin boxes, combo boxes, tab bars and
 * scroll areas, the standard buttons of button boxes, whose texts Qt's translation gives) are left out.
 */
QStringList ownTexts(QWidget* root);

/** The texts of ownTexts(root) that are in English only. */
QStringList englishOnlyTexts(QWidget* root);

/** A text of a .ui file, as the translation files know it: its window class, the text and its comment. */
struct UiText {
    QString context;
    QString source;
    QString comment;
};

/**
 * The texts of every .ui file that hold a Chinese character, from the list the build collects
 * (LUMORA_BUILD_DIR/translations/lumora_source.ts); empty when the file is missing or unreadable.
 */
QList<UiText> uiTexts();

/**
 * The texts of ownTexts(root) that are a text of root's .ui file (the one whose class root is) as written
 * although the installed translators give another text for it: the window did not take it from the
 * translation.
 */
QStringList untranslatedUiTexts(QWidget* root, const QList<UiText>& texts);

/** The texts of ownTexts(root) with a Chinese character that no .ui file holds: texts the code sets. */
QStringList chineseTextsFromCode(QWidget* root, const QList<UiText>& texts);

/**
 * The visible controls of root that Tab can reach and that have no accessible name (neither their own
 * text, nor a name set on them, nor a label whose buddy they are), as "objectName (class)".
 */
QStringList controlsWithoutAccessibleName(QWidget* root);

/**
 * The labels of root that stand in front of a field (the next control of their row, or the control under
 * them) without that field as their buddy, as "label -> field".
 */
QStringList labelsWithoutBuddy(QWidget* root);

/**
 * The object names of the widgets that get the focus when Tab is pressed steps times, starting with
 * from focused. root must be the active window.
 */
QStringList tabSteps(QWidget* from, int steps);

} // namespace lumora::test
