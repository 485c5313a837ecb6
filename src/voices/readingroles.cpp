/*
 * Turns the six stored role texts into menu captions and voice names, and saves edited texts back.
 * getreader reads each text once and derives both forms from it; role n sits at index n - 1
 * throughout.
 */
#include "voices/readingroles.h"

#include "settings/settingsfile.h"
#include "voices/texts.h"
#include "voices/voicecatalogue.h"

namespace lumora {

QString roleVoiceName(const QString& setting, const QStringList& rows)
{
    if (setting.isEmpty())
        return {};
    for (const QString& row : rows) {
        const QString prefix = rowLabel(row) + voicestexts::entrySeparator();
        // Rows that share a label give the same prefix, so the first match suffices. A setting
        // that is the prefix alone yields an empty name.
        if (setting.startsWith(prefix, Qt::CaseSensitive))
            return setting.mid(prefix.size()).trimmed();
    }
    return setting;
}

QString roleMenuCaption(int n, const QString& setting) { return voicestexts::roleMenuCaption(n, setting); }

RoleSet getreader(const SettingsFile& settings, const QStringList& rows)
{
    RoleSet set;
    for (int n = 1; n <= kRoleCount; ++n) {
        const auto i = static_cast<size_t>(n - 1);
        set.settings[i] = settings.readText(keys::reader(n));
        set.captions[i] = roleMenuCaption(n, set.settings[i]);
        set.voices[i] = roleVoiceName(set.settings[i], rows);
    }
    return set;
}

int roleEntryIndex(const QStringList& displayEntries, const QString& setting)
{
    for (qsizetype i = 0; i < displayEntries.size(); ++i) {
        if (displayEntries[i].compare(setting, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool saveRoles(SettingsFile& settings, const RoleTexts& texts)
{
    for (int n = 1; n <= kRoleCount; ++n) {
        // A failure at role 3 leaves roles 1 and 2 written and 4 to 6 untried.
        if (!settings.write(keys::reader(n), texts[static_cast<size_t>(n - 1)]))
            return false;
    }
    return true;
}

} // namespace lumora
