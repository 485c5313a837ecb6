// The music's volume steps under the voice: fall while reading, rise afterwards, nothing moves at equal volumes.
#include "audio/ducking.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;

namespace {

// One ramp and the volumes it must pass through. The start is kept apart from the two volumes
// because a ramp can begin anywhere, even below the reading volume.
struct RampCase {
    const char* name;
    int music;
    int reading;
    int start;
    bool readingBusy;
    std::vector<int> expected; // the volume after each tick; the last value must then hold
};

class DuckingRamp : public ::testing::TestWithParam<RampCase> {};

} // namespace

TEST_P(DuckingRamp, StepsTickByTickAndHoldsAtTheTarget)
{
    const RampCase& c = GetParam();
    Ducking d(c.music, c.reading);
    // The constructor leaves the volume at the reading volume, so the start of the case has to be
    // set before the first tick.
    d.setVolume(c.start);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        d.tick(c.readingBusy);
        ASSERT_EQ(d.volume(), c.expected[i]) << "after tick " << i + 1;
    }
    // A ramp that overshoots or swings around its target could still pass the listed steps; a
    // hundred more ticks bring that to light.
    for (int i = 0; i < 100; ++i)
        d.tick(c.readingBusy);
    EXPECT_EQ(d.volume(), c.expected.back()) << "the volume must stay at its target";
    EXPECT_EQ(d.volume(), d.target(c.readingBusy));
}

// From 45 down to 10 the steps are 35, 25, 15 and then only 5 points, because a full step would
// land on 5, under the reading volume. From 5 with a reading volume of 30 there is no climb: the
// first tick goes straight to 30.
INSTANTIATE_TEST_SUITE_P(
    Ducking, DuckingRamp,
    ::testing::Values(
        RampCase{"FallsTenPointsPerTickFrom40To10In60ms", 40, 10, 40, true, {30, 20, 10}},
        RampCase{"LastFallStepStopsAtTheReadingVolume", 45, 10, 45, true, {35, 25, 15, 10}},
        RampCase{"BelowTheReadingVolumeJumpsToItWhileReading", 40, 30, 5, true, {30}},
        RampCase{"FallsToZero", 100, 0, 100, true, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        RampCase{"EqualVolumesStayWhileReading", 25, 25, 25, true, {25}},
        RampCase{"EqualVolumesStayAfterReading", 25, 25, 25, false, {25}},
        RampCase{"RisesOnePointPerTickAfterReading", 14, 10, 10, false, {11, 12, 13, 14}}),
    [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

TEST(Ducking, RisesFrom10To40In600msAndFallsBackIn60ms)
{
    Ducking d(40, 10);
    ASSERT_EQ(d.volume(), 10) << "new music starts at the reading volume";
    int ticks = 0;
    // The tick limit ends the loop if the volume never arrives; the time check below then fails
    // instead of the test hanging.
    while (d.volume() < 40 && ticks < 1000) {
        d.tick(false);
        ++ticks;
    }
    // Thirty points at one per tick are 30 ticks, so 600 ms means 20 ms a tick; the fall needs
    // three.
    EXPECT_EQ(ticks * Ducking::kTickMs, 600);
    ticks = 0;
    while (d.volume() > 10 && ticks < 1000) {
        d.tick(true);
        ++ticks;
    }
    EXPECT_EQ(ticks * Ducking::kTickMs, 60);
}

TEST(Ducking, ReportsTheVolumeToApplyAtEveryReadingTickButOnlyStepsAfterwards)
{
    Ducking d(40, 10);
    // Reading: applied at every tick, also when it no longer changes.
    for (int i = 0; i < 5; ++i) {
        const auto applied = d.tick(true);
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(*applied, 10);
    }
    // After the reading: each step up is applied, then nothing.
    for (int v = 11; v <= 40; ++v) {
        const auto applied = d.tick(false);
        ASSERT_TRUE(applied.has_value()) << v;
        EXPECT_EQ(*applied, v);
    }
    EXPECT_FALSE(d.tick(false).has_value());
    EXPECT_FALSE(d.tick(false).has_value());
}

TEST(Ducking, AReadingThatStartsDuringTheRiseTurnsItDownFromWhereItIs)
{
    Ducking d(40, 10);
    // Fifteen single steps lift 10 to 25. The reading then takes off 10, and after that only the 5
    // left above its volume.
    for (int i = 0; i < 15; ++i)
        d.tick(false);
    ASSERT_EQ(d.volume(), 25);
    EXPECT_EQ(d.tick(true), 15);
    EXPECT_EQ(d.tick(true), 10);
    EXPECT_EQ(d.tick(false), 11);
}

TEST(Ducking, ClampsVolumesToPercent)
{
    Ducking d(150, -5);
    EXPECT_EQ(d.musicVolume(), 100);
    EXPECT_EQ(d.readingVolume(), 0);
    // The volume starts at the reading volume after clamping, so -5 shows up here as 0.
    EXPECT_EQ(d.volume(), 0);
    d.setVolume(300);
    EXPECT_EQ(d.volume(), 100);
    d.setReadingVolume(101);
    EXPECT_EQ(d.readingVolume(), 100);
    EXPECT_FLOAT_EQ(Ducking::gain(40), 0.4f);
}
