// The mixer: gain and its ramps, sums and clipping, resampling, positions, determinism, the voice.
#include "audio/mixer.h"
#include "audiotestfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using namespace lumora::test;

namespace {

// A stream of one sample value held for frames frames (16384 is exactly 0.5 of full scale).
AudioHandle addConstant(Mixer& mixer, std::int64_t frames, std::int16_t value = 16384, int rate = 44100,
                        int channels = 2)
{
    // The WAV image is built in memory, so no file is involved. Samples are scaled by 32768: 8192
    // becomes 0.25 and 16384 becomes 0.5, the figures the tests below calculate with.
    return mixer.addStream(openWavImage(wavImage(rate, channels, constant(channels, frames, value))));
}

// The output is interleaved stereo: frame n has its left sample at 2n and its right one at 2n + 1.
float left(const std::vector<float>& out, std::size_t frame)
{
    return out[frame * 2];
}

// A decoder that gives a quarter of full scale with one bad sample (NaN, an infinity) in every 100.
class BrokenDecoder : public PcmSource {
public:
    BrokenDecoder(int rate, float bad) : m_rate(rate), m_bad(bad) {}
    int sampleRate() const override { return m_rate; }
    int channels() const override { return 1; }
    std::int64_t lengthFrames() const override { return m_rate; }
    std::size_t read(float* out, std::size_t frames) override
    {
        const std::size_t n = std::min<std::size_t>(frames, std::size_t(m_rate - m_at));
        for (std::size_t i = 0; i < n; ++i, ++m_at)
            out[i] = m_at % 100 == 50 ? m_bad : 0.25f;
        return n;
    }
    bool rewind() override { m_at = 0; return true; }

private:
    int m_rate;
    float m_bad;
    std::int64_t m_at = 0;
};

} // namespace

TEST(Mixer, GainScalesTheStreamAndNothingPlaysUntilStarted)
{
    Mixer mixer;
    const AudioHandle h = addConstant(mixer, 44100);
    ASSERT_GE(h, kAudioHandleFirst);
    // Filled with ones so that the zeros expected below prove that render writes silence itself
    // and does not just leave the buffer alone. 200 floats are 100 stereo frames.
    std::vector<float> out(200, 1.0f);
    EXPECT_FALSE(mixer.render(out.data(), 100)) << "a stopped stream must not sound";
    EXPECT_EQ(out, std::vector<float>(200, 0.0f));

    ASSERT_TRUE(mixer.setGain(h, 0.5f));
    ASSERT_TRUE(mixer.play(h, false));
    // The sample of 0.5 times the gain of 0.5 gives 0.25 in both channels.
    out = mixer.render(100);
    for (float v : out)
        ASSERT_FLOAT_EQ(v, 0.25f);
}

TEST(Mixer, RampIsLinearOverItsTimeAndEndsOnTheTarget)
{
    Mixer mixer;
    const AudioHandle h = addConstant(mixer, 44100);
    mixer.setGain(h, 0.0f);
    mixer.play(h, false);
    ASSERT_TRUE(mixer.setGain(h, 1.0f, 100)); // 4410 frames
    EXPECT_FLOAT_EQ(mixer.info(h)->target, 1.0f);
    EXPECT_FLOAT_EQ(mixer.info(h)->gain, 0.0f);
    const auto out = mixer.render(6000);
    for (std::size_t frame : {0u, 1000u, 2205u, 3307u, 4000u}) {
        // The first rendered frame already carries one step of the ramp, hence frame + 1. Frame
        // 2205 is step 2206 of 4410, so the 0.5 sample comes out at about 0.2501.
        const double expected = 0.5 * static_cast<double>(frame + 1) / 4410.0;
        EXPECT_NEAR(left(out, frame), expected, 1e-4) << "frame " << frame;
    }
    // Frame 4409 is the 4410th and last step. From there on the target must be met within float
    // precision, without a remainder from adding up steps.
    for (std::size_t frame = 4409; frame < 6000; ++frame)
        ASSERT_FLOAT_EQ(left(out, frame), 0.5f) << "frame " << frame;
    EXPECT_FLOAT_EQ(mixer.info(h)->gain, 1.0f);

    // A ramp down from where the gain stands, and a new volume without ramp cuts a running ramp short.
    mixer.setGain(h, 0.5f, 50);
    // 50 ms are 2205 frames, so 1102 frames are half the way from 1.0 to 0.5: gain 0.75, heard as
    // 0.375.
    const auto down = mixer.render(1102);
    EXPECT_NEAR(left(down, 1101), 0.5 * 0.75, 1e-3);
    // Half of the ramp is still to come here. The very next frame has to be 0.5 * 0.2 = 0.1, with
    // nothing left of the old ramp.
    mixer.setGain(h, 0.2f);
    EXPECT_FLOAT_EQ(left(mixer.render(1), 0), 0.1f);
}

TEST(Mixer, RampAdvancesOnlyWhileTheStreamIsRendered)
{
    Mixer mixer;
    const AudioHandle h = addConstant(mixer, 44100);
    mixer.setGain(h, 0.0f);
    mixer.setGain(h, 1.0f, 100);
    // 10000 frames are more than twice the 4410 of the ramp, so a ramp that followed the output's
    // time would be finished by now.
    mixer.render(10000); // stopped: the ramp waits
    EXPECT_FLOAT_EQ(mixer.info(h)->gain, 0.0f);
    mixer.play(h, false);
    const auto out = mixer.render(2205);
    // Half of the ramp's frames give a gain of 0.5, and with the 0.5 sample 0.25.
    EXPECT_NEAR(left(out, 2204), 0.25, 1e-4);
}

TEST(Mixer, StreamsAreSummedAndTheSumIsClipped)
{
    struct Case {
        const char* name;
        std::int16_t a;
        std::int16_t b;
        float expected;
    };
    // 26214 is about 0.8 of full scale, so two of them sum to 1.6 and must be held at 1.
    const Case cases[] = {
        {"two quarters make a half", 8192, 8192, 0.5f},
        {"opposite values cancel", 16384, -16384, 0.0f},
        {"above full scale is held at 1", 26214, 26214, 1.0f},
        {"below full scale is held at -1", -26214, -26214, -1.0f},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        const AudioHandle a = addConstant(mixer, 1000, c.a);
        const AudioHandle b = addConstant(mixer, 1000, c.b);
        mixer.play(a, false);
        mixer.play(b, false);
        const auto out = mixer.render(500);
        for (float v : out)
            ASSERT_FLOAT_EQ(v, c.expected) << c.name;
        std::vector<std::int16_t> pcm(out.size());
        floatToInt16(out.data(), pcm.data(), out.size());
        // The conversion multiplies by 32767, not 32768: 1.0 becomes 32767 and -1.0 becomes
        // -32767, so neither end can wrap around.
        EXPECT_EQ(pcm[0], static_cast<std::int16_t>(std::lrint(c.expected * 32767))) << c.name;
    }
}

TEST(Mixer, ResamplesAMono22050SourceToStereo44100)
{
    Mixer mixer;
    constexpr int kRate = 22050;
    const auto samples = sine(kRate, 1, kRate, 1000.0, 0.5); // one second of 1 kHz
    const AudioHandle h = mixer.addStream(openWavImage(wavImage(kRate, 1, samples)));
    ASSERT_NE(h, 0u);
    mixer.play(h, false);
    std::vector<float> out;
    // The stream has to leave the playing state by itself; the size check in the loop stops a
    // stream that never ends after two seconds of stereo output, twice its length.
    while (mixer.info(h)->state == Mixer::State::Playing) {
        const auto block = mixer.render(1000);
        out.insert(out.end(), block.begin(), block.end());
        ASSERT_LT(out.size(), 4u * 44100) << "the stream does not end";
    }
    // The sound lasts one second at the output rate, give or take the resampler's edges.
    std::int64_t last = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The threshold passes over the faint tail of the resampler. i counts single samples, so
        // halving it gives the frame.
        if (std::abs(out[i]) > 0.01f)
            last = static_cast<std::int64_t>(i / 2);
    }
    EXPECT_NEAR(static_cast<double>(last), 44100.0, 60.0);
    // Both channels carry the mono signal; its level and pitch survive.
    int crossings = 0;
    // The first 1000 frames and the end are left out, where the resampler's edges would disturb
    // the count. A sine crosses zero twice per period: 1000 Hz over 42000 of 44100 frames gives
    // about 1904 crossings.
    for (std::size_t f = 1000; f < 43000; ++f) {
        ASSERT_FLOAT_EQ(out[f * 2], out[f * 2 + 1]);
        if ((out[(f - 1) * 2] < 0.0f) != (out[f * 2] < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * 1000 * 42000 / 44100, 4);
    // A sine's RMS is its amplitude divided by the square root of two, here about 0.354.
    EXPECT_NEAR(rmsStereo(out, 1000, 42000), 0.5 / std::sqrt(2.0), 0.005);
    // Position and length count the source's own frames.
    EXPECT_EQ(mixer.info(h)->position, kRate);
    EXPECT_EQ(mixer.info(h)->length, kRate);
}

TEST(Mixer, PositionAdvancesAsRenderedAndStopsAtTheEnd)
{
    Mixer mixer;
    const AudioHandle h = addConstant(mixer, 3000);
    mixer.play(h, false);
    EXPECT_EQ(mixer.info(h)->position, 0);
    mixer.render(1000);
    EXPECT_EQ(mixer.info(h)->position, 1000);
    mixer.stop(h);
    mixer.render(1000);
    EXPECT_EQ(mixer.info(h)->position, 1000) << "a stopped stream keeps its place";
    mixer.play(h, false);
    // 2000 of the 3000 frames are left after the stop, so frame 1999 is the last to sound and the
    // other 500 are silence.
    const auto out = mixer.render(2500);
    EXPECT_FLOAT_EQ(left(out, 1999), 0.5f);
    EXPECT_FLOAT_EQ(left(out, 2000), 0.0f) << "after the end comes silence";
    EXPECT_EQ(mixer.info(h)->state, Mixer::State::Ended);
    EXPECT_EQ(mixer.info(h)->position, 3000);
    // The second argument decides where play begins: false goes on from the current position,
    // which here is the end, and true rewinds to the start.
    mixer.play(h, false);
    EXPECT_EQ(mixer.info(h)->state, Mixer::State::Ended) << "continuing an ended stream plays nothing";
    mixer.play(h, true);
    EXPECT_EQ(mixer.info(h)->position, 0);
    EXPECT_FLOAT_EQ(left(mixer.render(1), 0), 0.5f);
}

TEST(Mixer, RenderIsDeterministicWhateverTheBlockSizes)
{
    // The ramp takes 300 ms, or 13230 frames, so it runs across many block borders. At the output
    // rate the first stream lasts 60000 frames and the second about 45938, so one also ends in the
    // middle of the run.
    auto run = [](std::size_t block) {
        Mixer mixer;
        const AudioHandle a = mixer.addStream(openWavImage(wavImage(22050, 1, sine(22050, 1, 30000, 440.0, 0.4))));
        const AudioHandle b = mixer.addStream(openWavImage(wavImage(48000, 2, sine(48000, 2, 50000, 660.0, 0.4))));
        mixer.setGain(a, 0.2f);
        mixer.setGain(a, 0.9f, 300);
        mixer.play(a, false);
        mixer.play(b, false);
        std::vector<float> out;
        while (out.size() < 2 * 60000) {
            const auto part = mixer.render(block);
            out.insert(out.end(), part.begin(), part.end());
        }
        // Whole blocks overshoot by different amounts, 60416 frames with blocks of 1024 and 60273
        // with 333, so both are cut to the same length before comparing.
        out.resize(2 * 60000);
        return out;
    };
    const auto reference = run(1024);
    EXPECT_EQ(run(1024), reference);
    // Equal block sizes must agree bit for bit. With other sizes the rounding may differ, so a
    // tiny tolerance is allowed.
    const auto other = run(333);
    ASSERT_EQ(other.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(other[i], reference[i], 1e-6f) << "sample " << i;
}

TEST(Mixer, VoiceIsResampledQueuedAndFlushed)
{
    Mixer mixer;
    ASSERT_FALSE(mixer.voiceOpen(22050, 3));
    ASSERT_TRUE(mixer.voiceOpen(22050, 1));
    EXPECT_TRUE(mixer.voiceStatus().idle);
    const auto tone = sine(22050, 1, 11025, 500.0, 0.5); // half a second
    // The length counts frames; the voice has one channel here, so frames and samples are the
    // same.
    mixer.voiceWrite(tone.data(), 11025);
    auto status = mixer.voiceStatus();
    EXPECT_FALSE(status.idle);
    EXPECT_EQ(status.written, 11025u);

    // This block is not collected, so out begins at output frame 1000.
    mixer.render(1000);
    std::vector<float> out;
    while (!mixer.voiceStatus().idle) {
        const auto block = mixer.render(1000);
        out.insert(out.end(), block.begin(), block.end());
        ASSERT_LT(out.size(), 2u * 44100);
    }
    status = mixer.voiceStatus();
    EXPECT_EQ(status.consumed, 11025u);
    EXPECT_EQ(status.startFrame, 0);
    // Half a second is 11025 frames at the voice's rate but 22050 at the output's. The end is
    // counted in output frames, with some room for the resampler's tail.
    EXPECT_NEAR(static_cast<double>(status.endFrame), 22050.0, 64.0);
    EXPECT_NEAR(rmsStereo(out, 1000, 15000), 0.5 / std::sqrt(2.0), 0.01);

    // Flushing mid-way: what was queued does not sound any more.
    mixer.voiceWrite(tone.data(), 11025);
    // 2000 output frames use up roughly 1000 of the 11025 queued, so plenty is left for the flush
    // to drop.
    mixer.render(2000);
    const auto generation = mixer.voiceStatus().generation;
    mixer.voiceFlush();
    EXPECT_TRUE(mixer.voiceStatus().idle);
    EXPECT_GT(mixer.voiceStatus().generation, generation);
    const auto after = mixer.render(4000);
    // Exactly zero: neither the queue nor what the resampler still holds may leak out.
    EXPECT_EQ(rmsStereo(after), 0.0);
    // And the voice takes new sound afterwards.
    mixer.voiceWrite(tone.data(), 11025);
    // The voice was flushed, not closed, so it takes sound without another voiceOpen.
    EXPECT_GT(rmsStereo(mixer.render(4000), 500), 0.3);
}

// NaN and infinite samples of a stream are silence, with or without resampling, and never drown the
// stream played beside it.
TEST(Mixer, NonFiniteSamplesAreSilence)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const int rate : {44100, 22050}) {
        for (const float value : bad) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(value));
            Mixer mixer;
            const AudioHandle broken = mixer.addStream(std::make_unique<BrokenDecoder>(rate, value));
            const AudioHandle other = addConstant(mixer, 44100, 8192); // a quarter beside it
            mixer.play(broken, false);
            mixer.play(other, false);
            const auto out = mixer.render(20000);
            for (std::size_t i = 4000; i < out.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
                if (rate == 44100) {
                    // The bad sample's place holds the other stream alone.
                    const float expected = (i / 2) % 100 == 50 ? 0.25f : 0.5f;
                    ASSERT_FLOAT_EQ(out[i], expected) << "sample " << i;
                } else {
                    // Resampled, the silent sample is a small ripple around the sum.
                    ASSERT_NEAR(out[i], 0.5f, 0.3f) << "sample " << i;
                }
            }
        }
    }
}
