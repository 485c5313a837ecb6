#include "app/ui/systemsettings.h"

#include "app/texts.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "export/exportformats.h"
#include "storage/datamodule.h"
#include "timed/texts.h"

#include <algorithm>

namespace lumora::systemsettings {

QString savedMessage() { return apptexts::saved(); }
QString hotkeysSavedMessage() { return apptexts::hotkeysSaved(); }
QString deleteQuestion() { return apptexts::deleteAnnouncementQuestion(); }
QString emptySymbolMessage() { return apptexts::emptySymbol(); }
QString systemSymbolMessage() { return apptexts::systemSymbol(); }
QString pauseMark() { return QStringLiteral("※"); }

Values read(const SettingsFile& file)
{
    Values v;
    v.delay2 = file.readInt(keys::Delay2);
    v.yinping = exportformat::validIndex(file.readInt(keys::Yinping));
    v.f5 = file.readBool(keys::F5);
    v.f7 = file.readBool(keys::F7);
    v.f9 = file.readBool(keys::F9);
    v.f11 = file.readBool(keys::F11);
    for (int n = 1; n <= kRoles; ++n)
        v.readers << file.readText(keys::reader(n));
    v.uiLanguage = std::max<int>(0, uiLanguageCodes().indexOf(file.readText(keys::UiLanguage)));
    return v;
}

QStringList uiLanguageCodes()
{
    return {QStringLiteral("auto"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("zh_HK"),
            QStringLiteral("en")};
}

bool savePauses(SettingsFile& file, int delay2) { return file.write(keys::Delay2, delay2); }

bool saveFormat(SettingsFile& file, int index) { return file.write(keys::Yinping, exportformat::validIndex(index)); }

bool saveHotkeys(SettingsFile& file, bool f7, bool f9, bool f11, bool f5)
{
    // The chain stops at the first failure without undoing anything: if F9 fails, F7 is already
    // written while F11 and F5 are not.
    return file.write(keys::F7, f7) && file.write(keys::F9, f9) && file.write(keys::F11, f11) &&
           file.write(keys::F5, f5);
}

bool saveUiLanguage(SettingsFile& file, int index)
{
    // Only a change is written: a value the list does not know (shown as "auto") stays as the user wrote it.
    if (index == read(file).uiLanguage)
        return true;
    return file.write(keys::UiLanguage, uiLanguageCodes().value(index, uiLanguageCodes().first()));
}

SymbolCheck checkSymbol(const QString& symbol)
{
    if (symbol.isEmpty())
        return SymbolCheck::Empty;
    // The mark is refused anywhere in the text, so "a※" fails as "※" does. A single blank is not
    // empty and passes.
    if (symbol.contains(pauseMark()))
        return SymbolCheck::SystemMark;
    return SymbolCheck::Ok;
}

QList<QStringList> announcementList(const QList<TellTimeRow>& rows)
{
    QList<QStringList> list;
    list << QStringList{apptexts::numberColumn(), apptexts::timeColumn(), apptexts::contentColumn(),
                        apptexts::speakerColumn(), apptexts::playColumn()};
    if (rows.isEmpty()) {
        list << QStringList{QString(), QString(), QString(), QString(), QString()};
        return list;
    }
    // The header takes index 0, so rows[0] lands at list[1], in the order given.
    for (const TellTimeRow& row : rows) {
        list << QStringList{QString::number(row.id), row.stime, row.text, row.speaker,
                            row.isplay ? timedtexts::playedMark() : QString()};
    }
    return list;
}

} // namespace lumora::systemsettings
