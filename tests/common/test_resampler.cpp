/*
 * Checks that Resampler, fed a signal in blocks of uneven size, gives the same samples as a single
 * call of libsoxr, and that it turns down impossible rates and channel counts with a message. A
 * computed signal goes one way through process and flush and the other way through soxr_oneshot,
 * and the results are compared for exact equality, so both ways must use the same sample type and
 * quality. Samples are interleaved, while lengths in the cases and library calls count frames, one
 * sample for each channel.
 */
#include "common/resampler.h"

#include "common/texts.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace lumora;

namespace {

// A chirp with a little noise on each channel, as a sound file would hold it.
std::vector<float> chirp(std::size_t frames, int channels, int rate)
{
    std::vector<float> s(frames * static_cast<std::size_t>(channels));
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // The fixed start value gives the same noise on every run; the unsigned product wraps
            // modulo 2^32 by definition.
            x = x * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 lie in [0, 1), so the noise stays within ±0.05 and
            // its sum with the 0.8 sine within ±0.85.
            const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.1;
            // Adding c shifts the phase by one radian per channel, so swapped channels would show.
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(0.8 * std::sin(2 * M_PI * (200 + 2000 * t) * t + c) + noise);
        }
    }
    return s;
}

// A peak of 0.85 becomes 27200 here, inside the 16-bit range, so the cast does not overflow for
// the chirp.
std::vector<std::int16_t> toInt16(const std::vector<float>& s)
{
    std::vector<std::int16_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(s[i] * 32000.0f));
    return out;
}

// The whole signal resampled by libsoxr in one call, the reference for the block by block result.
template <typename Sample>
std::vector<float> oneShot(const std::vector<Sample>& in, int channels, int inRate, int outRate, bool high)
{
    const soxr_io_spec_t io =
        soxr_io_spec(sizeof(Sample) == sizeof(float) ? SOXR_FLOAT32_I : SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(high ? SOXR_HQ : SOXR_MQ, 0);
    const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
    // The expected length plus 1024 frames of slack: 30000 frames from 22050 to 48000 Hz give
    // 65306 + 1024 = 66330.
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(frames) * outRate / inRate) + 1024;
    std::vector<float> out(room * static_cast<std::size_t>(channels));
    std::size_t made = 0;
    const soxr_error_t failure = soxr_oneshot(inRate, outRate, static_cast<unsigned>(channels), in.data(), frames,
                                              nullptr, out.data(), room, &made, &io, &quality, nullptr);
    EXPECT_EQ(failure, nullptr);
    out.resize(made * static_cast<std::size_t>(channels));
    return out;
}

struct BlockCase {
    const char* name;
    Resampler::Input input;
    Resampler::Quality quality;
    int channels;
    int inRate;
    int outRate;
    std::size_t frames;
    std::vector<std::size_t> blocks; ///< taken in turn until the signal is used up
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ResamplerBlocks : public ::testing::TestWithParam<BlockCase> {};

// process and flush must leave in out just the output of that call, since it is appended whole to
// all after each one; tail takes the number of frames that came out only at the flush.
template <typename Sample>
std::vector<float> blockByBlock(Resampler& r, const std::vector<Sample>& in, const BlockCase& c, std::size_t* tail)
{
    const auto channels = static_cast<std::size_t>(c.channels);
    const std::size_t frames = in.size() / channels;
    std::vector<float> all;
    std::vector<float> out;
    QString error;
    std::size_t at = 0;
    for (std::size_t b = 0; at < frames; ++b) {
        // The list of blocks repeats, and the last block is cut to what is left. With 30000 frames
        // and {37, 4096, 1, 513}, six rounds of 4647 leave 2118: a block of 37, then 2081 instead
        // of 4096.
        const std::size_t n = std::min(c.blocks[b % c.blocks.size()], frames - at);
        EXPECT_TRUE(r.process(in.data() + at * channels, n, out, &error)) << error.toStdString();
        all.insert(all.end(), out.begin(), out.end());
        at += n;
    }
    EXPECT_TRUE(r.flush(out, &error)) << error.toStdString();
    *tail = out.size() / channels;
    all.insert(all.end(), out.begin(), out.end());
    return all;
}

TEST_P(ResamplerBlocks, GivesWhatOneCallOfTheLibraryGives)
{
    const BlockCase& c = GetParam();
    QString error;
    auto r = Resampler::create(c.inRate, c.outRate, c.channels, c.input, c.quality, &error);
    ASSERT_TRUE(r) << error.toStdString();
    const std::vector<float> signal = chirp(c.frames, c.channels, c.inRate);
    const bool high = c.quality == Resampler::Quality::High;
    std::size_t tail = 0;
    std::vector<float> got;
    std::vector<float> expected;
    if (c.input == Resampler::Input::Int16) {
        const std::vector<std::int16_t> samples = toInt16(signal);
        got = blockByBlock(*r, samples, c, &tail);
        expected = oneShot(samples, c.channels, c.inRate, c.outRate, high);
    } else {
        got = blockByBlock(*r, signal, c, &tail);
        expected = oneShot(signal, c.channels, c.inRate, c.outRate, high);
    }
    // The filter holds back its delay until the end: without the flush the last frames would be missing.
    EXPECT_GT(tail, 0u);
    // The ideal length, rounded: 50000 frames from 44100 to 8000 Hz are 9070.29, so 9070.
    const auto expectedFrames =
        static_cast<std::size_t>(std::llround(static_cast<double>(c.frames) * c.outRate / c.inRate));
    EXPECT_EQ(got.size(), expectedFrames * static_cast<std::size_t>(c.channels));
    // Equal sizes are a precondition of the loop, which indexes both vectors; the first differing
    // sample then ends the test instead of thousands being reported.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerBlocks,
    ::testing::Values(
        BlockCase{"Int16MonoUpInOddBlocks", Resampler::Input::Int16, Resampler::Quality::Medium, 1, 22050, 48000,
                  30000, {37, 4096, 1, 513}},
        BlockCase{"FloatStereoDown", Resampler::Input::Float, Resampler::Quality::Medium, 2, 44100, 8000, 50000,
                  {1000, 7, 22050}},
        BlockCase{"Int16StereoHigh", Resampler::Input::Int16, Resampler::Quality::High, 2, 16000, 44100, 20000,
                  {999}},
        // One block whose output is six times its length, far beyond what a first call has room for.
        BlockCase{"OneLargeBlockUp", Resampler::Input::Float, Resampler::Quality::Medium, 1, 8000, 48000, 200000,
                  {200000}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    int inRate;
    int outRate;
    int channels;
    const char* why;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ResamplerRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ResamplerRefused, GivesTheMessage)
{
    const RefusedCase& c = GetParam();
    QString error;
    EXPECT_EQ(Resampler::create(c.inRate, c.outRate, c.channels, Resampler::Input::Float,
                                Resampler::Quality::Medium, &error),
              nullptr);
    // The reason is compared in full, wrapped in the program's own message, so a changed wording
    // in libsoxr fails here.
    EXPECT_EQ(error, commontexts::resamplingFailed(QString::fromUtf8(c.why)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerRefused,
    ::testing::Values(RefusedCase{"NegativeInputRate", -22050, 48000, 1, "I/O ratio out-of-range"},
                      RefusedCase{"ZeroOutputRate", 22050, 0, 1, "I/O ratio out-of-range"},
                      RefusedCase{"BothRatesZero", 0, 0, 1, "I/O ratio out-of-range"},
                      RefusedCase{"NoChannels", 22050, 48000, 0, "invalid number of channels"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
