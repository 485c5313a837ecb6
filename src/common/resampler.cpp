#include "common/resampler.h"

#include "common/texts.h"

#include <soxr.h>

namespace lumora {

struct Resampler::Private {
    soxr_t soxr = nullptr;
    Input input = Input::Float;
    double ratio = 1.0;

    ~Private()
    {
        if (soxr)
            soxr_delete(soxr);
    }
};

Resampler::Resampler(std::unique_ptr<Private> p, std::size_t channels) : d(std::move(p)), m_channels(channels) {}

Resampler::~Resampler() = default;

std::unique_ptr<Resampler> Resampler::create(int inputRate, int outputRate, int channels, Input input,
                                             Quality quality, QString* error)
{
    // libsoxr takes a channel count of 0 and the rates 0 to 0 (a variable rate set later) without complaint;
    // neither resamples anything.
    if (channels < 1 || inputRate <= 0 || outputRate <= 0) {
        if (error)
            *error = commontexts::resamplingFailed(channels < 1 ? QStringLiteral("invalid number of channels")
                                                                : QStringLiteral("I/O ratio out-of-range"));
        return nullptr;
    }
    auto p = std::make_unique<Private>();
    p->input = input;
    p->ratio = static_cast<double>(outputRate) / inputRate;
    const soxr_io_spec_t io = soxr_io_spec(input == Input::Int16 ? SOXR_INT16_I : SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t spec = soxr_quality_spec(quality == Quality::High ? SOXR_HQ : SOXR_MQ, 0);
    soxr_error_t failure = nullptr;
    p->soxr = soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &failure, &io, &spec, nullptr);
    if (!p->soxr) {
        if (error)
            *error = commontexts::resamplingFailed(QString::fromUtf8(failure));
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(std::move(p), static_cast<std::size_t>(channels)));
}

bool Resampler::process(const float* frames, std::size_t count, std::vector<float>& out, QString* error)
{
    Q_ASSERT(d->input == Input::Float);
    return run(frames, count, out, error);
}

bool Resampler::process(const std::int16_t* frames, std::size_t count, std::vector<float>& out, QString* error)
{
    Q_ASSERT(d->input == Input::Int16);
    return run(frames, count, out, error);
}

bool Resampler::flush(std::vector<float>& out, QString* error) { return run(nullptr, 0, out, error); }

bool Resampler::run(const void* frames, std::size_t count, std::vector<float>& out, QString* error)
{
    // frames == nullptr flushes. libsoxr takes a whole block into its queue in one call, with room for the
    // block's output and a little more; what does not fit comes out with the next block. The loop goes on
    // while some of the block is left and, at the flush, until the filter gives out nothing more.
    const std::size_t sampleSize = d->input == Input::Int16 ? sizeof(std::int16_t) : sizeof(float);
    const auto* input = static_cast<const unsigned char*>(frames);
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(count) * d->ratio) + 256;
    std::size_t consumed = 0;
    std::size_t made = 0;
    do {
        out.resize((made + room) * m_channels);
        std::size_t used = 0;
        std::size_t got = 0;
        const soxr_error_t failure =
            soxr_process(d->soxr, input ? input + consumed * m_channels * sampleSize : nullptr,
                         input ? count - consumed : 0, &used, out.data() + made * m_channels, room, &got);
        if (failure) {
            out.clear();
            if (error)
                *error = commontexts::resamplingFailed(QString::fromUtf8(failure));
            return false;
        }
        consumed += used;
        made += got;
        if (!input && got == 0)
            break; // flushed
        if (input && used == 0 && got == 0)
            break;
    } while (!input || consumed < count);
    out.resize(made * m_channels);
    return true;
}

} // namespace lumora
