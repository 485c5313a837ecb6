#include "timed/chime.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace lumora {

namespace {

struct Partial {
    double ratio;     // of the strike's nominal pitch
    double amplitude;
    double decay;     // seconds to fall by 1/e
};

// A church-bell spectrum: the minor-third tierce gives the bell its colour; high partials die first.
constexpr Partial kPartials[] = {
    {0.50, 0.30, 1.40}, {1.00, 1.00, 1.00}, {1.19, 0.45, 0.80}, {1.50, 0.30, 0.70},
    {2.00, 0.50, 0.55}, {2.52, 0.22, 0.40}, {2.98, 0.16, 0.30}, {4.07, 0.10, 0.20},
};

struct Strike {
    double start; // seconds
    double pitch; // Hz
    double pan;   // -1 left .. 1 right
};

constexpr Strike kStrikes[] = {{0.00, 659.25, -0.25}, {0.55, 523.25, 0.25}, {1.10, 392.00, 0.0}};

struct WavImage {
    QByteArray bytes;
    sf_count_t position = 0;
};

sf_count_t chimeLength(void* user) { return static_cast<WavImage*>(user)->bytes.size(); }

sf_count_t chimeSeek(sf_count_t offset, int whence, void* user)
{
    auto* image = static_cast<WavImage*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = image->position;
    else if (whence == SEEK_END)
        base = image->bytes.size();
    image->position = std::max<sf_count_t>(0, base + offset);
    return image->position;
}

sf_count_t chimeRead(void* ptr, sf_count_t count, void* user)
{
    auto* image = static_cast<WavImage*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(image->bytes.size() - image->position, 0, count);
    std::memcpy(ptr, image->bytes.constData() + image->position, size_t(n));
    image->position += n;
    return n;
}

sf_count_t chimeWrite(const void* ptr, sf_count_t count, void* user)
{
    auto* image = static_cast<WavImage*>(user);
    const sf_count_t end = image->position + count;
    if (end > image->bytes.size())
        image->bytes.resize(qsizetype(end));
    std::memcpy(image->bytes.data() + image->position, ptr, size_t(count));
    image->position = end;
    return count;
}

sf_count_t chimeTell(void* user) { return static_cast<WavImage*>(user)->position; }

} // namespace

QByteArray renderChime()
{
    const int frames = int(kChimeSeconds * kChimeRate);
    std::vector<double> left(size_t(frames), 0.0);
    std::vector<double> right(size_t(frames), 0.0);
    constexpr double kAttack = 0.004;
    std::vector<double> strikeSum(static_cast<size_t>(frames));
    for (const Strike& strike : kStrikes) {
        const double gainLeft = std::sqrt((1.0 - strike.pan) / 2.0);
        const double gainRight = std::sqrt((1.0 + strike.pan) / 2.0);
        const int first = int(strike.start * kChimeRate);
        const double t0 = double(first) / kChimeRate - strike.start;
        std::fill(strikeSum.begin(), strikeSum.end(), 0.0);
        // Each partial is a decaying sine, advanced by one multiplication per frame: the envelope by its
        // per-frame decay, the phase by rotating (cos, sin) through the partial's angle per frame. This is
        // what the start of the window costs instead of an exp and a sin per partial and frame.
        for (const Partial& p : kPartials) {
            const double omega = 2.0 * std::numbers::pi * strike.pitch * p.ratio;
            const double step = omega / kChimeRate;
            const double stepCos = std::cos(step);
            const double stepSin = std::sin(step);
            const double fall = std::exp(-1.0 / (kChimeRate * p.decay));
            double envelope = p.amplitude * std::exp(-t0 / p.decay);
            double c = std::cos(omega * t0);
            double s = std::sin(omega * t0);
            for (int i = first; i < frames; ++i) {
                strikeSum[size_t(i)] += envelope * s;
                const double nextS = s * stepCos + c * stepSin;
                c = c * stepCos - s * stepSin;
                s = nextS;
                envelope *= fall;
            }
        }
        for (int i = first; i < frames; ++i) {
            const double t = double(i) / kChimeRate - strike.start;
            const double v = strikeSum[size_t(i)] * std::min(1.0, t / kAttack);
            left[size_t(i)] += v * gainLeft;
            right[size_t(i)] += v * gainRight;
        }
    }
    // Peak at -2 dBFS, and a short fade so that the sound ends at zero at its last frame.
    double peak = 1e-9;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::abs(left[size_t(i)]), std::abs(right[size_t(i)])});
    const double scale = 0.79 / peak;
    const int fade = kChimeRate / 5;
    std::vector<short> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double envelope = i >= frames - fade ? double(frames - 1 - i) / fade : 1.0;
        pcm[size_t(i) * 2] = short(std::lround(left[size_t(i)] * scale * envelope * 32767.0));
        pcm[size_t(i) * 2 + 1] = short(std::lround(right[size_t(i)] * scale * envelope * 32767.0));
    }

    WavImage image;
    SF_VIRTUAL_IO io{chimeLength, chimeSeek, chimeRead, chimeWrite, chimeTell};
    SF_INFO info{};
    info.samplerate = kChimeRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &image);
    if (!file)
        return {};
    const sf_count_t written = sf_writef_short(file, pcm.data(), frames);
    sf_close(file);
    return written == frames ? image.bytes : QByteArray();
}

} // namespace lumora
