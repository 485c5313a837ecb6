/*
 * Joins the constants and the date formatter of marks into the strings to insert and the captions
 * to show, keeping no state.
 */
#include "editor/marktexts.h"

#include "editor/texts.h"
#include "reading/marks.h"
#include "settings/settingsfile.h"

#include <QDateTime>
#include <QLocale>

namespace lumora::marktexts {

QString pauseMark() { return marks::kPauseMark.toString(); }

QString roleMark(int n) { return marks::kRoleMark.toString() + QString::number(n) + marks::kMarkEnd.toString(); }

// The value is written unchecked, so staying within kRateMin and kRateMax is up to the caller.
QString rateMark(int value) { return marks::kRateMark.toString() + QString::number(value) + marks::kMarkEnd.toString(); }

QString datePlaceholder() { return marks::kDatePlaceholder.toString(); }

QStringList dateCaptions(const QDateTime& now, const QLocale& locale)
{
    // Types count from 1 but the list from 0: the caption of type 3 is at index 2.
    QStringList captions;
    for (int type = 1; type <= kDateTypes; ++type)
        captions << marks::formatDate(type, now, locale);
    return captions;
}

std::optional<QString> defaultDateCaption(const SettingsFile& settings, const QDateTime& now, const QLocale& locale)
{
    // The saved number is checked before it reaches formatDate: 0 or 9 ends here.
    const int type = settings.readInt(keys::Datetimetype);
    if (type < 1 || type > kDateTypes)
        return std::nullopt;
    return editortexts::defaultDateFormat() + marks::formatDate(type, now, locale);
}

} // namespace lumora::marktexts
