#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumora::marks {

inline constexpr QStringView kPauseMark = u"※";
inline constexpr QStringView kRateMark = u"【语速";
inline constexpr QStringView kRoleMark = u"【角色";
inline constexpr QStringView kMarkEnd = u"】";
inline constexpr QStringView kDatePlaceholder = u"%Date%";

/**
 * The date or time of date type 1 to 8 (1 "yyyy-mm-dd", 2 "H:mm:ss", 3 the locale's short time, 4 "mm月dd日",
 * 5 "yyyy-mm-dd hh:mm", 6 the locale's short weekday name, 7 its long month name, 8 "yyyy年mm月dd日" and the
 * long weekday name). A null string for any other type.
 */
QString formatDate(int dateType, const QDateTime& when, const QLocale& locale = QLocale::system());

/**
 * The date step: when s holds "%Date%" in exactly this letter case, every occurrence of the placeholder
 * in any letter case replaced by formatDate(dateType, when); s unchanged otherwise or for an unknown type.
 */
QString replaceDate(const QString& s, int dateType, const QDateTime& when, const QLocale& locale = QLocale::system());

/** What a mark step found. */
enum class MarkOutcome {
    None,      ///< no such mark in the segment
    Applied,   ///< the mark was taken out (rate: value holds it; role: role holds it)
    Ignored,   ///< a role mark of 0, 7, 8 or 9: it stays in the text and changes nothing
    Malformed, ///< not a mark: it stays in the text and is read as the text it is
};

struct RateMark {
    MarkOutcome outcome = MarkOutcome::None;
    int value = 0;
};

/**
 * The rate step: the first "【语速" of s up to the first "】" behind it is cut out of s; the text between
 * them must be a decimal integer with an optional minus sign (that fits an int), else Malformed (a
 * missing "】" included) and s unchanged. A second rate mark stays in s.
 */
RateMark takeRateMark(QString& s);

struct RoleMark {
    MarkOutcome outcome = MarkOutcome::None;
    int role = 0; ///< 1 to 6 when Applied
};

/**
 * The role step: the character right after the first "【角色" of s is the role number. 1 to 6: every
 * "【角色n】" of that role is removed from s (a mark of another role stays; a mark without its "】" stays
 * and still switches); 0, 7, 8, 9: Ignored; any other character, or none: Malformed.
 */
RoleMark takeRoleMark(QString& s);

/**
 * The text of the first mark of kind mark ("【语速" or "【角色") in s as it stands, for telling the user
 * which one was not understood: up to and including the first "】" behind it, else the mark's word and
 * the character after it. Empty when s holds no such mark.
 */
QString markText(QStringView s, QStringView mark);

/** Whether s holds the pause mark "※". */
bool hasPauseMark(QStringView s);
/** s without any "※". */
QString removePauseMarks(const QString& s);

} // namespace lumora::marks
