// Segmentation, pause data and the inline marks, case by case.
#include "common/text.h"
#include "reading/marks.h"
#include "reading/pausedata.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QString rep(QStringView s, int n) { return s.toString().repeated(n); }

// Six rows go in and five entries come out, because the row for "；" is switched off. The rows are
// chosen to overlap: "。" stands alone with 800 ms and again inside "!?。" with 700 ms, so the order
// of rows matters. The cut tests below share this table, so changing a row or a delay here changes
// their expected lengths and pauses too.
PauseTable standardTable()
{
    return PauseTable::getdelaystring({
        {QStringLiteral("句号"), QStringLiteral("。"), 800, true},
        {QStringLiteral("逗号"), QStringLiteral(" ， "), 400, true},
        {QStringLiteral("停用"), QStringLiteral("；"), 600, false},
        {QStringLiteral("零"), QStringLiteral("、"), 0, true},
        {QStringLiteral("多个"), QStringLiteral("!?。"), 700, true},
        {QStringLiteral("数字里的"), QStringLiteral(".:,："), 350, true},
    });
}

} // namespace

TEST(PauseTable, KeepsEnabledRowsTrimmedWithEachCharacterAPauseOfItsFirstEntry)
{
    const PauseTable t = standardTable();
    // ASSERT rather than EXPECT, since the next check indexes into the list and must not run on a
    // shorter one.
    ASSERT_EQ(t.entries().size(), 5);
    EXPECT_EQ(t.entries()[1], (PauseEntry{QStringLiteral("，"), 400})); // blanks around the symbol removed
    EXPECT_EQ(t.delayOf(U'。'), 800); // first entry wins over the later "!?。"
    EXPECT_EQ(t.delayOf(U'!'), 700);
    EXPECT_EQ(t.delayOf(U'?'), 700);
    EXPECT_EQ(t.delayOf(U'；'), -1); // candelete false: no pause character
    // A delay of 0 is a real entry and differs from -1, which means the character is no pause
    // character. Code that tests for "greater than zero" to find a pause character would lose this
    // case.
    EXPECT_EQ(t.delayOf(U'、'), 0);
    EXPECT_EQ(t.delayOf(U' '), -1); // the trimmed blanks are not pause characters
}

TEST(PauseTable, OnlyTheFirstThirtyRowsTakePart)
{
    QList<PauseRow> rows;
    // Rows that are switched off still use up places among the thirty. These 29 fill the first
    // places, so "。" is the thirtieth row and counts, while "，" is the thirty-first and is left
    // out.
    for (int i = 0; i < 29; ++i)
        rows.append({QStringLiteral("off"), QStringLiteral("x"), 1, false});
    rows.append({QStringLiteral("30th"), QStringLiteral("。"), 800, true});
    rows.append({QStringLiteral("31st"), QStringLiteral("，"), 400, true});
    const PauseTable t = PauseTable::getdelaystring(rows);
    EXPECT_EQ(t.delayOf(U'。'), 800);
    EXPECT_EQ(t.delayOf(U'，'), -1);
    EXPECT_EQ(t.delayOf(U'x'), -1);
}

TEST(PauseTable, IdeographicSpaceIsKeptAsASymbol)
{
    // Only codes 0 to 32 are blanks; U+3000 is a symbol like any other.
    const PauseTable t = PauseTable::getdelaystring({{QStringLiteral("全角空格"), QStringLiteral("\u3000"), 300, true}});
    // Qt's own trimmed() treats U+3000 as white space and would leave this symbol empty. The test
    // therefore holds the table to trimming by character code.
    EXPECT_EQ(t.delayOf(U'\u3000'), 300);
}

// The limit of a window is counted in bytes of the GB encoding, the expected result in UTF-16
// units of the string. The two differ as soon as the text is not ASCII: 250 Chinese characters of
// two bytes each fill 500 bytes but are 250 units.
struct WindowCase {
    const char* name;
    QString text;
    qsizetype pos;
    qsizetype expectedUnits;
};

class ReadingWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ReadingWindowTest, NeverExceedsFiveHundredBytesNorCutsACharacter)
{
    const WindowCase& c = GetParam();
    const QStringView w = readingWindow(c.text, c.pos);
    EXPECT_EQ(w.size(), c.expectedUnits);
    // The exact size is checked above; this states the byte limit by itself, so a wrong number in
    // the case table cannot hide a window that is too long.
    EXPECT_LE(text::gbLength(w), kWindowBytes);
    if (!w.isEmpty()) {
        // A high surrogate at the end would mean that a pair was split and the rest of it left for
        // the next window. back() may not be called on an empty view, hence the guard.
        EXPECT_FALSE(w.back().isHighSurrogate());
    }
}

// The crossing and fitting cases come in pairs around byte 500. With 497 letters a four-byte
// character would end on byte 501, so it is left out and 497 units remain. With 496 letters it
// ends on byte 500 and is taken: U+3400 adds one unit and gives 497, U+20000 is a surrogate pair,
// adds two and gives 498. A position at or behind the end gives an empty window, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingWindowTest,
    ::testing::Values(
        WindowCase{"ascii_longer_than_window", rep(u"a", 1200), 0, 500},
        WindowCase{"ascii_tail", rep(u"a", 1200), 1000, 200},
        WindowCase{"chinese_fills_exactly", rep(u"中", 300), 0, 250},
        WindowCase{"two_byte_char_on_the_500th_byte", rep(u"a", 499) + QStringLiteral("中b"), 0, 499},
        WindowCase{"two_byte_char_ending_on_the_500th_byte", rep(u"a", 498) + QStringLiteral("中b"), 0, 499},
        WindowCase{"four_byte_ext_a_crossing", rep(u"a", 497) + QStringLiteral("\u3400b"), 0, 497},
        WindowCase{"four_byte_ext_a_fitting", rep(u"a", 496) + QStringLiteral("\u3400b"), 0, 497},
        WindowCase{"surrogate_pair_crossing", rep(u"a", 497) + QStringLiteral("\U00020000b"), 0, 497},
        WindowCase{"surrogate_pair_fitting", rep(u"a", 496) + QStringLiteral("\U00020000b"), 0, 498},
        WindowCase{"at_end", QStringLiteral("abc"), 3, 0},
        WindowCase{"beyond_end", QStringLiteral("abc"), 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The length counts UTF-16 units and includes the pause character itself. A pause of 0 has two
// meanings: no pause character was found, or the one found has a delay of 0. The length tells them
// apart.
struct CutCase {
    const char* name;
    QString window;
    qsizetype length;
    int pauseMs;
};

class CutSegmentTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutSegmentTest, EndsAfterTheFirstPauseCharacter)
{
    const CutCase& c = GetParam();
    const SegmentCut cut = cutSegment(c.window, standardTable());
    EXPECT_EQ(cut.length, c.length);
    EXPECT_EQ(cut.pauseMs, c.pauseMs);
}

// A mark between two digits belongs to the number and does not cut: in "仅售3.5元。" the point is
// passed over and the cut comes after the seventh unit, with 800 ms. A digit is needed on both
// sides, so "共3. 下", "电话:400" and "A,1" are cut at their mark with 350 ms. Full-width digits count
// as digits here. The pair U+20000 takes two units, which makes the cut behind "。" three.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutSegmentTest,
    ::testing::Values(CutCase{"no_pause_symbol_whole_window", QStringLiteral("你好世界"), 4, 0},
                      CutCase{"pause_symbol_first", QStringLiteral("。你好"), 1, 800},
                      CutCase{"first_of_several", QStringLiteral("你好，世界。"), 3, 400},
                      CutCase{"zero_delay_still_cuts", QStringLiteral("甲、乙。"), 2, 0},
                      CutCase{"disabled_symbol_does_not_cut", QStringLiteral("甲；乙。"), 4, 800},
                      CutCase{"character_of_a_longer_symbol", QStringLiteral("Hi? yes"), 3, 700},
                      CutCase{"surrogate_pair_before_pause", QStringLiteral("\U00020000。"), 3, 800},
                      CutCase{"empty", QString(), 0, 0},
                      CutCase{"decimal_point_stays_in_the_number", QStringLiteral("仅售3.5元。"), 7, 800},
                      CutCase{"time_and_thousands", QStringLiteral("14:05开共100,000人。"), 16, 800},
                      CutCase{"full_width_digits_and_colon", QStringLiteral("１４：０５开。"), 7, 800},
                      CutCase{"point_after_a_number_still_cuts", QStringLiteral("共3. 下"), 3, 350},
                      CutCase{"colon_before_a_number_still_cuts", QStringLiteral("电话:400"), 3, 350},
                      CutCase{"comma_between_letter_and_digit_cuts", QStringLiteral("A,1"), 2, 350}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
    const char* name;
    QString in;
    marks::MarkOutcome outcome;
    int rate;
    QString out;
};

class RateMarkTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateMarkTest, TakesTheFirstRateMark)
{
    const RateCase& c = GetParam();
    QString s = c.in;
    const marks::RateMark m = marks::takeRateMark(s);
    EXPECT_EQ(m.outcome, c.outcome);
    // The number has a meaning only if the mark was applied. For the other outcomes the rate in
    // the case table is a filler and is not compared.
    if (c.outcome == marks::MarkOutcome::Applied) {
        EXPECT_EQ(m.value, c.rate);
    }
    // Checked for every outcome, because the function edits the string in place: an applied mark
    // is cut out, and text with a malformed mark must come back unchanged.
    EXPECT_EQ(s, c.out);
}

using MO = marks::MarkOutcome;

// Between "【语速" and "】" there may be a minus sign and digits, nothing else: a plus sign, a blank
// or an empty value makes the mark malformed. The value is not clamped, so 40 comes back as 40,
// but a number beyond the range of int is refused. One call takes one mark and leaves a second in
// the text. The "】" of a later role mark does not close a rate mark, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateMarkTest,
    ::testing::Values(
        RateCase{"at_start", QStringLiteral("【语速5】你好。"), MO::Applied, 5, QStringLiteral("你好。")},
        RateCase{"inside_applies_to_whole", QStringLiteral("你好【语速-3】世界。"), MO::Applied, -3,
                 QStringLiteral("你好世界。")},
        RateCase{"second_mark_stays", QStringLiteral("【语速5】甲【语速6】乙"), MO::Applied, 5,
                 QStringLiteral("甲【语速6】乙")},
        RateCase{"beyond_slider_range", QStringLiteral("【语速40】甲"), MO::Applied, 40, QStringLiteral("甲")},
        RateCase{"none", QStringLiteral("你好。"), MO::None, 0, QStringLiteral("你好。")},
        RateCase{"not_a_number", QStringLiteral("【语速快】甲"), MO::Malformed, 0, QStringLiteral("【语速快】甲")},
        RateCase{"missing_close", QStringLiteral("【语速5甲"), MO::Malformed, 0, QStringLiteral("【语速5甲")},
        RateCase{"empty_value", QStringLiteral("【语速】甲"), MO::Malformed, 0, QStringLiteral("【语速】甲")},
        RateCase{"minus_alone", QStringLiteral("【语速-】甲"), MO::Malformed, 0, QStringLiteral("【语速-】甲")},
        RateCase{"plus_sign", QStringLiteral("【语速+5】甲"), MO::Malformed, 0, QStringLiteral("【语速+5】甲")},
        RateCase{"blank_inside", QStringLiteral("【语速 5】甲"), MO::Malformed, 0, QStringLiteral("【语速 5】甲")},
        RateCase{"too_large_for_int", QStringLiteral("【语速99999999999】"), MO::Malformed, 0,
                 QStringLiteral("【语速99999999999】")},
        RateCase{"closing_of_a_later_mark", QStringLiteral("【语速5甲【角色1】"), MO::Malformed, 0,
                 QStringLiteral("【语速5甲【角色1】")}),
    [](const auto& info) { return std::string(info.param.name); });

// As with the rate, the role number is compared for applied marks only, while the text left over
// is compared in each case.
struct RoleCase {
    const char* name;
    QString in;
    marks::MarkOutcome outcome;
    int role;
    QString out;
};

class RoleMarkTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleMarkTest, ActsOnTheFirstRoleMark)
{
    const RoleCase& c = GetParam();
    QString s = c.in;
    const marks::RoleMark m = marks::takeRoleMark(s);
    EXPECT_EQ(m.outcome, c.outcome);
    if (c.outcome == MO::Applied) {
        EXPECT_EQ(m.role, c.role);
    }
    EXPECT_EQ(s, c.out);
}

// Role marks follow other rules than rate marks. All marks with the first mark's role are removed
// at once, and marks of another role stay. A missing "】" does not stop the switch, but the mark
// then remains in the text. An ASCII digit outside the roles, such as 0 or 7, is Ignored and
// treated as plain text, whereas anything that is not an ASCII digit, a full-width "１" included,
// is Malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleMarkTest,
    ::testing::Values(
        RoleCase{"simple", QStringLiteral("【角色2】你好。"), MO::Applied, 2, QStringLiteral("你好。")},
        RoleCase{"every_mark_of_that_role_other_role_stays", QStringLiteral("【角色2】甲【角色2】乙【角色3】丙"),
                 MO::Applied, 2, QStringLiteral("甲乙【角色3】丙")},
        RoleCase{"unclosed_switches_and_stays", QStringLiteral("【角色2你好"), MO::Applied, 2,
                 QStringLiteral("【角色2你好")},
        RoleCase{"seven_is_text", QStringLiteral("【角色7】你好"), MO::Ignored, 7, QStringLiteral("【角色7】你好")},
        RoleCase{"zero_is_text", QStringLiteral("【角色0】你好"), MO::Ignored, 0, QStringLiteral("【角色0】你好")},
        RoleCase{"not_a_digit", QStringLiteral("【角色甲】你好"), MO::Malformed, 0, QStringLiteral("【角色甲】你好")},
        RoleCase{"full_width_digit", QStringLiteral("【角色１】你好"), MO::Malformed, 0,
                 QStringLiteral("【角色１】你好")},
        RoleCase{"nothing_after", QStringLiteral("你好【角色"), MO::Malformed, 0, QStringLiteral("你好【角色")},
        RoleCase{"none", QStringLiteral("你好"), MO::None, 0, QStringLiteral("你好")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PauseMark, RemovedEverywhere)
{
    EXPECT_TRUE(marks::hasPauseMark(u"你※好"));
    EXPECT_FALSE(marks::hasPauseMark(u"你好"));
    // Marks at both ends and two in a row, so that a removal which skips the character after a
    // match would show.
    EXPECT_EQ(marks::removePauseMarks(QStringLiteral("※你※※好※")), QStringLiteral("你好"));
}

struct DateCase {
    const char* name;
    int type;
    QString in;
    QString out;
};

class DateTypeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTypeTest, FormatsTheFixedTime)
{
    const DateCase& c = GetParam();
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 2));
    // Types 3, 6 and 7 take their wording from the locale. A fixed one keeps the results
    // independent of the machine that runs the tests.
    const QLocale zh(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(marks::replaceDate(c.in, c.type, when, zh), c.out);
}

// The hour, minute and second have one digit each, which shows the padding: type 2 writes
// "9:07:02" and type 5 "09:07". Types outside 1 to 8 leave the placeholder in place. The last two
// cases belong together: "%date%" alone is not replaced, but once the exact "%Date%" occurs in the
// text, every spelling of it is replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTypeTest,
    ::testing::Values(
        DateCase{"type1", 1, QStringLiteral("今天%Date%"), QStringLiteral("今天2024-03-05")},
        DateCase{"type2", 2, QStringLiteral("%Date%"), QStringLiteral("9:07:02")},
        DateCase{"type3_locale_short_time", 3, QStringLiteral("%Date%"), QStringLiteral("09:07")},
        DateCase{"type4", 4, QStringLiteral("%Date%"), QStringLiteral("03月05日")},
        DateCase{"type5", 5, QStringLiteral("%Date%"), QStringLiteral("2024-03-05 09:07")},
        DateCase{"type6_short_weekday", 6, QStringLiteral("%Date%"), QStringLiteral("周二")},
        DateCase{"type7_long_month", 7, QStringLiteral("%Date%"), QStringLiteral("三月")},
        DateCase{"type8", 8, QStringLiteral("%Date%"), QStringLiteral("2024年03月05日 星期二")},
        DateCase{"type0_stays", 0, QStringLiteral("%Date%"), QStringLiteral("%Date%")},
        DateCase{"type9_stays", 9, QStringLiteral("%Date%"), QStringLiteral("%Date%")},
        DateCase{"lower_case_alone_stays", 1, QStringLiteral("%date%"), QStringLiteral("%date%")},
        DateCase{"any_case_replaced_beside_exact", 1, QStringLiteral("%date%与%Date%及%DATE%"),
                 QStringLiteral("2024-03-05与2024-03-05及2024-03-05")}),
    [](const auto& info) { return std::string(info.param.name); });
