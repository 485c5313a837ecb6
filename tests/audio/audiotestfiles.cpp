/*
 * Builds the sound material for the audio tests and measures what comes out. Samples are made in
 * memory as interleaved 16-bit values and can be wrapped into a WAV image without touching the
 * disk. MP3 files take another way: sox writes a tone to a WAV file and lame encodes it, each as a
 * separate process whose failure gives an empty path. The RMS function works on float stereo
 * buffers instead, so a test can compare loudness over a chosen stretch.
 */
#include "audiotestfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora::test {
namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    // waitForFinished is false both when the program could not be started and when it runs past 30
    // s. The exit code only means something after a normal exit, so a crash is ruled out first.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void put32(QByteArray& b, int at, std::uint32_t v)
{
    qToLittleEndian(v, b.data() + at);
}

void put16(QByteArray& b, int at, std::uint16_t v)
{
    qToLittleEndian(v, b.data() + at);
}

} // namespace

std::vector<std::int16_t> sine(int rate, int channels, std::int64_t frames, double frequency, double amplitude)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        // All channels of a frame get the same value. An amplitude of 1.0 puts the peaks at 32767.
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(i * channels + c)] = static_cast<std::int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

std::vector<std::int16_t> constant(int channels, std::int64_t frames, std::int16_t value)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(frames * channels), value);
}

QByteArray wavImage(int rate, int channels, const std::vector<std::int16_t>& samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray b(44, '\0');
    b.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the samples. 100
    // stereo frames are 200 samples or 400 bytes, which gives 436 here and 400 in the data field.
    put32(b, 4, 36 + dataBytes);
    b.replace(8, 4, "WAVE");
    b.replace(12, 4, "fmt ");
    put32(b, 16, 16);
    put16(b, 20, 1);
    put16(b, 22, static_cast<std::uint16_t>(channels));
    put32(b, 24, static_cast<std::uint32_t>(rate));
    put32(b, 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(b, 32, static_cast<std::uint16_t>(channels * 2));
    put16(b, 34, 16);
    b.replace(36, 4, "data");
    put32(b, 40, dataBytes);
    for (std::int16_t s : samples) {
        char bytes[2];
        qToLittleEndian(s, bytes);
        b.append(bytes, 2);
    }
    return b;
}

QString makeToneMp3(const QString& folder, const QString& name, int rate, int channels, double seconds,
                    bool withTag, double amplitude, double frequency)
{
    const QString wav = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    const QString mp3 = folder + QLatin1Char('/') + name + QStringLiteral(".mp3");
    if (!run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                     QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                                     QStringLiteral("16"), wav, QStringLiteral("synth"), QString::number(seconds),
                                     QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
                                     QString::number(amplitude)}))
        return {};
    QStringList args{QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128")};
    if (!withTag)
        args << QStringLiteral("-t");
    args << wav << mp3;
    // A file under 1000 bytes counts as a failed encoding even if lame reported success.
    if (!run(QStringLiteral("lame"), args) || QFileInfo(mp3).size() < 1000)
        return {};
    return mp3;
}

double rmsStereo(const std::vector<float>& samples, std::int64_t from, std::int64_t count)
{
    const auto total = static_cast<std::int64_t>(samples.size() / 2);
    from = std::clamp<std::int64_t>(from, 0, total);
    // A negative count means up to the end, and a range past the end is cut. With 1000 frames,
    // from 900 and count 200 cover 100 frames, so the sum is divided by 200 samples. An empty
    // range returns 0 before that division.
    const std::int64_t end = count < 0 ? total : std::min(total, from + count);
    if (end <= from)
        return 0.0;
    double sum = 0.0;
    for (std::int64_t i = from * 2; i < end * 2; ++i)
        sum += static_cast<double>(samples[static_cast<std::size_t>(i)]) * samples[static_cast<std::size_t>(i)];
    return std::sqrt(sum / static_cast<double>((end - from) * 2));
}

} // namespace lumora::test
