#include "reading/marks.h"

namespace lumora::marks {

QString formatDate(int dateType, const QDateTime& when, const QLocale& locale)
{
    const QDate d = when.date();
    const QTime t = when.time();
    switch (dateType) {
    case 1:
        return d.toString(u"yyyy-MM-dd");
    case 2:
        return t.toString(u"H:mm:ss");
    case 3:
        return locale.toString(t, QLocale::ShortFormat);
    case 4:
        return d.toString(u"MM") + QStringLiteral("月") + d.toString(u"dd") + QStringLiteral("日");
    case 5:
        return when.toString(u"yyyy-MM-dd HH:mm");
    case 6:
        return locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
    case 7:
        return locale.monthName(d.month(), QLocale::LongFormat);
    case 8:
        return d.toString(u"yyyy") + QStringLiteral("年") + d.toString(u"MM") + QStringLiteral("月") + d.toString(u"dd") + QStringLiteral("日 ")
            + locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
    // The null string tells replaceDate() that the type is unknown, and it then leaves the
    // placeholder in the text.
    default:
        return {};
    }
}

QString replaceDate(const QString& s, int dateType, const QDateTime& when, const QLocale& locale)
{
    if (!s.contains(kDatePlaceholder, Qt::CaseSensitive))
        return s;
    const QString date = formatDate(dateType, when, locale);
    if (date.isNull())
        return s;
    QString result = s;
    // Once the exact placeholder has been found above, spellings in other case are replaced too; a
    // text with only those is returned as it is.
    result.replace(kDatePlaceholder.toString(), date, Qt::CaseInsensitive);
    return result;
}

RateMark takeRateMark(QString& s)
{
    const qsizetype begin = s.indexOf(kRateMark);
    if (begin < 0)
        return {};
    const qsizetype valueStart = begin + kRateMark.size();
    const qsizetype end = s.indexOf(kMarkEnd, valueStart);
    if (end < 0)
        return {MarkOutcome::Malformed, 0};
    const QStringView value = QStringView(s).mid(valueStart, end - valueStart);
    // A decimal integer with an optional minus sign: no plus sign, no blanks, no other digits.
    qsizetype i = value.startsWith(u'-') ? 1 : 0;
    // Catches an empty value and a lone minus sign, which the digit loop would let through.
    if (i >= value.size())
        return {MarkOutcome::Malformed, 0};
    for (; i < value.size(); ++i) {
        if (value[i] < u'0' || value[i] > u'9')
            return {MarkOutcome::Malformed, 0};
    }
    bool ok = false;
    const int rate = value.toInt(&ok, 10);
    // With the digits checked, what still fails is a number too large for int, such as 2147483648.
    if (!ok)
        return {MarkOutcome::Malformed, 0};
    // value is a view into s, so the number has to be read before this removal.
    s.remove(begin, end + kMarkEnd.size() - begin);
    return {MarkOutcome::Applied, rate};
}

RoleMark takeRoleMark(QString& s)
{
    const qsizetype begin = s.indexOf(kRoleMark);
    if (begin < 0)
        return {};
    const qsizetype at = begin + kRoleMark.size();
    if (at >= s.size())
        return {MarkOutcome::Malformed, 0};
    const QChar c = s[at];
    if (c < u'0' || c > u'9')
        return {MarkOutcome::Malformed, 0};
    const int role = c.unicode() - u'0';
    // The digits 0, 7, 8 and 9 are reported with their number, but their mark stays in the text.
    if (role < 1 || role > 6)
        return {MarkOutcome::Ignored, role};
    QString mark = kRoleMark.toString();
    mark += c;
    mark += kMarkEnd;
    // Removes each occurrence of this same mark, not just the first; marks with another digit
    // stay.
    s.remove(mark);
    return {MarkOutcome::Applied, role};
}

QString markText(QStringView s, QStringView mark)
{
    const qsizetype begin = s.indexOf(mark);
    if (begin < 0)
        return {};
    const qsizetype end = s.indexOf(kMarkEnd, begin + mark.size());
    if (end >= 0)
        return s.mid(begin, end + kMarkEnd.size() - begin).toString();
    return s.mid(begin, mark.size() + 1).toString();
}

bool hasPauseMark(QStringView s) { return s.contains(kPauseMark); }

QString removePauseMarks(const QString& s)
{
    QString result = s;
    result.remove(kPauseMark.toString());
    return result;
}

} // namespace lumora::marks
