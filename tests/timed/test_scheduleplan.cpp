// The scheduled playout's planned times: times of day and intervals, weekdays, date ranges, openings past
// midnight; the checks of an item and the text forms lumora-cli takes.
#include "timed/scheduleitem.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace lumora;

namespace {

// 2026-03-09 is a Monday.
QDateTime on(int day, const char* hms)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")));
}

QTime tod(const char* hms) { return QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss")); }

ScheduleItem timesItem(std::initializer_list<const char*> times)
{
    ScheduleItem item;
    item.what = ScheduleWhat::TimeAnnouncement;
    for (const char* x : times)
        item.times.append(tod(x));
    return item;
}

ScheduleItem everyItem(int minutes, const char* opens, const char* closes)
{
    ScheduleItem item;
    item.what = ScheduleWhat::TimeAnnouncement;
    item.everyMinutes = minutes;
    item.opens = tod(opens);
    item.closes = tod(closes);
    return item;
}

QStringList texts(const QList<QDateTime>& times)
{
    QStringList out;
    for (const QDateTime& x : times)
        out << x.toString(QStringLiteral("dd HH:mm:ss"));
    return out;
}

struct PlanCase {
    const char* name;
    std::function<ScheduleItem()> item;
    QDateTime after;
    QDateTime upTo;
    std::vector<const char*> expected; // "dd HH:mm:ss"
};

class SchedulePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(SchedulePlan, GivesThePlannedTimesInTheSpan)
{
    const PlanCase& c = GetParam();
    QStringList expected;
    for (const char* e : c.expected)
        expected << QString::fromLatin1(e);
    EXPECT_EQ(texts(scheduleOccurrences(c.item(), c.after, c.upTo)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulePlan,
    testing::Values(
        PlanCase{"TimesOfADayInOrderTheSpanEndIncluded",
                 [] { return timesItem({"12:30:00", "08:00:00"}); }, on(9, "07:59:59"), on(9, "12:30:00"),
                 {"09 08:00:00", "09 12:30:00"}},
        PlanCase{"TheSpanStartIsExcluded", [] { return timesItem({"08:00:00"}); }, on(9, "08:00:00"),
                 on(9, "09:00:00"), {}},
        PlanCase{"WorkdaysSkipTheWeekend",
                 [] {
                     ScheduleItem i = timesItem({"08:00:00"});
                     i.weekdays = 0x1f;
                     return i;
                 },
                 on(13, "09:00:00"), on(16, "09:00:00"), {"16 08:00:00"}},
        PlanCase{"WeekendOnly",
                 [] {
                     ScheduleItem i = timesItem({"10:00:00"});
                     i.weekdays = 0x60;
                     return i;
                 },
                 on(9, "00:00:00"), on(16, "00:00:00"), {"14 10:00:00", "15 10:00:00"}},
        PlanCase{"DateRangeWithBothEndsIncluded",
                 [] {
                     ScheduleItem i = timesItem({"08:00:00"});
                     i.fromDate = QDate(2026, 3, 10);
                     i.untilDate = QDate(2026, 3, 11);
                     return i;
                 },
                 on(9, "00:00:00"), on(13, "00:00:00"), {"10 08:00:00", "11 08:00:00"}},
        PlanCase{"DateRangeAndWeekdaysTogether",
                 [] {
                     ScheduleItem i = timesItem({"08:00:00"});
                     i.weekdays = 0x15; // Monday, Wednesday, Friday
                     i.fromDate = QDate(2026, 3, 11);
                     return i;
                 },
                 on(9, "00:00:00"), on(17, "00:00:00"), {"11 08:00:00", "13 08:00:00", "16 08:00:00"}},
        PlanCase{"EveryHalfHourInsideOpeningHoursBothEndsIncluded", [] { return everyItem(30, "09:00:00", "10:00:00"); },
                 on(9, "08:00:00"), on(9, "11:00:00"), {"09 09:00:00", "09 09:30:00", "09 10:00:00"}},
        PlanCase{"AnIntervalThatDoesNotDivideTheOpeningStopsBeforeClosing",
                 [] { return everyItem(45, "09:00:00", "10:40:00"); }, on(9, "08:00:00"), on(9, "23:00:00"),
                 {"09 09:00:00", "09 09:45:00", "09 10:30:00"}},
        PlanCase{"AnOpeningPastMidnightBelongsToItsFirstDay",
                 [] {
                     ScheduleItem i = everyItem(60, "22:00:00", "01:00:00");
                     i.weekdays = 0x10; // Friday only
                     return i;
                 },
                 on(13, "21:00:00"), on(14, "23:59:59"),
                 {"13 22:00:00", "13 23:00:00", "14 00:00:00", "14 01:00:00"}},
        PlanCase{"MidnightIsTheNewDaysTime", [] { return timesItem({"00:00:00", "23:59:59"}); }, on(9, "23:59:58"),
                 on(10, "00:00:00"), {"09 23:59:59", "10 00:00:00"}},
        PlanCase{"MidnightOnAWeekdayBoundary",
                 [] {
                     ScheduleItem i = timesItem({"00:00:00"});
                     i.weekdays = 0x01; // Monday
                     return i;
                 },
                 on(8, "23:00:00"), on(10, "01:00:00"), {"09 00:00:00"}},
        PlanCase{"ADisabledItemHasNone",
                 [] {
                     ScheduleItem i = timesItem({"08:00:00"});
                     i.enabled = false;
                     return i;
                 },
                 on(9, "00:00:00"), on(10, "00:00:00"), {}},
        PlanCase{"ASpanOfSeveralDays", [] { return everyItem(240, "08:00:00", "16:00:00"); }, on(9, "12:00:00"),
                 on(10, "12:00:00"), {"09 16:00:00", "10 08:00:00", "10 12:00:00"}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(SchedulePlanNext, ADateRangeEndingTodayHasNoTimeAfterTodaysLast)
{
    ScheduleItem item = timesItem({"08:00:00", "18:00:00"});
    item.untilDate = QDate(2026, 3, 11);
    EXPECT_EQ(nextScheduleOccurrence(item, on(11, "12:00:00")), on(11, "18:00:00"));
    EXPECT_EQ(nextScheduleOccurrence(item, on(11, "18:00:00")), QDateTime()) << "the range ends today";
    item.untilDate = QDate();
    EXPECT_EQ(nextScheduleOccurrence(item, on(11, "18:00:00")), on(12, "08:00:00"));
    item.fromDate = QDate(2026, 3, 20);
    EXPECT_EQ(nextScheduleOccurrence(item, on(11, "18:00:00")), QDateTime()) << "beyond the eight days looked at";
}

struct ValidationCase {
    const char* name;
    std::function<void(ScheduleItem&)> change;
    ScheduleItemError expected;
};

class ScheduleValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(ScheduleValidation, RefusesWhatCannotPlay)
{
    ScheduleItem item = timesItem({"08:00:00"});
    item.what = ScheduleWhat::Draft;
    item.draftId = 3;
    GetParam().change(item);
    EXPECT_EQ(validateScheduleItem(item), GetParam().expected);
    if (GetParam().expected != ScheduleItemError::None) {
        EXPECT_FALSE(scheduleItemErrorText(GetParam().expected).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleValidation,
    testing::Values(
        ValidationCase{"Sound", [](ScheduleItem&) {}, ScheduleItemError::None},
        ValidationCase{"NoTimes", [](ScheduleItem& i) { i.times.clear(); }, ScheduleItemError::NoTimes},
        ValidationCase{"IntervalWithoutClosing",
                       [](ScheduleItem& i) {
                           i.everyMinutes = 30;
                           i.opens = tod("09:00:00");
                       },
                       ScheduleItemError::BadInterval},
        ValidationCase{"IntervalOfADayAndOneMinute",
                       [](ScheduleItem& i) {
                           i.everyMinutes = 1441;
                           i.opens = tod("09:00:00");
                           i.closes = tod("10:00:00");
                       },
                       ScheduleItemError::BadInterval},
        ValidationCase{"NoWeekday", [](ScheduleItem& i) { i.weekdays = 0; }, ScheduleItemError::NoWeekdays},
        ValidationCase{"UntilBeforeFrom",
                       [](ScheduleItem& i) {
                           i.fromDate = QDate(2026, 3, 10);
                           i.untilDate = QDate(2026, 3, 9);
                       },
                       ScheduleItemError::DatesReversed},
        ValidationCase{"DraftWithoutId", [](ScheduleItem& i) { i.draftId = 0; }, ScheduleItemError::NoDraft},
        ValidationCase{"FileWithoutPath", [](ScheduleItem& i) { i.what = ScheduleWhat::TextFile; },
                       ScheduleItemError::NoFile},
        ValidationCase{"NoRepeat", [](ScheduleItem& i) { i.repeats = 0; }, ScheduleItemError::BadRepeats},
        ValidationCase{"NegativePause", [](ScheduleItem& i) { i.repeatPauseSeconds = -1; },
                       ScheduleItemError::BadRepeats},
        ValidationCase{"RateBeyondTheSlider", [](ScheduleItem& i) { i.rate = 16; }, ScheduleItemError::BadRate},
        ValidationCase{"SeventhRole", [](ScheduleItem& i) { i.role = 7; }, ScheduleItemError::BadRole}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return info.param.name; });

TEST(ScheduleTextForms, TimesAndWeekdaysReadAsTyped)
{
    const auto times = parseScheduleTimes(QStringLiteral("12:30, 8:00，8:00:00 18:05:30"));
    ASSERT_TRUE(times);
    EXPECT_EQ(scheduleTimesText(*times), QStringLiteral("08:00:00,12:30:00,18:05:30")) << "sorted, duplicates once";
    EXPECT_FALSE(parseScheduleTimes(QStringLiteral("8:00,25:00")));
    EXPECT_FALSE(parseScheduleTimes(QStringLiteral("8h")));

    struct DayCase {
        const char* text;
        std::optional<Weekdays> days;
    };
    const DayCase days[] = {
        {"daily", kEveryDay}, {"mon-fri", Weekdays(0x1f)}, {"weekdays", Weekdays(0x1f)},
        {"sat,sun", Weekdays(0x60)}, {"1,3,5", Weekdays(0x15)}, {"Mon, Wed", Weekdays(0x05)},
        {"fri-mon", std::nullopt}, {"", std::nullopt}, {"someday", std::nullopt}, {"8", std::nullopt},
    };
    for (const DayCase& c : days) {
        EXPECT_EQ(parseWeekdays(QString::fromLatin1(c.text)), c.days) << c.text;
        if (c.days) {
            EXPECT_EQ(parseWeekdays(weekdaysText(*c.days)), c.days) << "round trip of " << c.text;
        }
    }
}

} // namespace
