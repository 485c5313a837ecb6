#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

namespace lumora {

class SettingsFile;

/** How many reading roles there are. */
inline constexpr int kRoleCount = 6;

/** Six texts, role 1 at index 0. */
using RoleTexts = std::array<QString, kRoleCount>;

/**
 * The voice name of a role from its setting text: empty for an empty text; the rest of the text behind a
 * label prefix (the label of one of rows, then "- ": twelve GB18030 bytes) with blanks around it removed;
 * otherwise the text itself.
 */
QString roleVoiceName(const QString& setting, const QStringList& rows);

/** The caption of role n's menu item: "[角色&" + n + "]" followed by the role's setting text. */
QString roleMenuCaption(int n, const QString& setting);

/** What getreader loads from the settings. */
struct RoleSet {
    RoleTexts settings;  ///< reader1 ... reader6 as stored
    RoleTexts captions;  ///< the captions of Nreader1 ... Nreader6 (and nreader1 ... nreader6)
    RoleTexts voices;    ///< roleVoices: the voice names the reading looks up, empty for a role without voice
};

/**
 * getreader: reads reader1 ... reader6 of section character and gives the menu captions and roleVoices,
 * the label prefixes judged against rows (the voice-name rows of the catalogue). Missing keys are empty.
 */
RoleSet getreader(const SettingsFile& settings, const QStringList& rows);

/**
 * What the roles tab selects for a stored setting: the index of the display entry equal to it
 * (without regard to case), -1 when none is.
 */
int roleEntryIndex(const QStringList& displayEntries, const QString& setting);

/**
 * Saves the roles tab: writes texts (the chosen entry or empty) as reader1 ... reader6 in this order.
 * Returns false at the first write that fails.
 */
bool saveRoles(SettingsFile& settings, const RoleTexts& texts);

} // namespace lumora
