// lumora-speech-worker: espeak-ng in a process of its own, so that an export can synthesize on every core
// (espeak-ng is not re-entrant). It reads tasks on its standard input and speaks each one's sound back on its
// standard output, then the end of the task; the end of its input ends it. The program that started it may kill
// it at any time to cancel: nothing of it outlives the process.
#include "speech/espeakruntime.h"
#include "speech/espeakworker.h"

#include <cstdlib>
#include <vector>

using namespace lumora::speech;

namespace {

/** The sound of one task, sent on in blocks as espeak-ng makes it. */
class SocketTarget final : public SynthTarget {
public:
    bool samples(const std::int16_t* frames, int count, int) override
    {
        m_block.insert(m_block.end(), frames, frames + count);
        return m_block.size() < kFlushFrames || flush();
    }
    bool flush()
    {
        const bool sent = espeakworker::writeSound(1, m_block.data(), m_block.size());
        m_block.clear();
        m_ok = m_ok && sent;
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    static constexpr std::size_t kFlushFrames = 16384;
    std::vector<std::int16_t> m_block;
    bool m_ok = true;
};

} // namespace

int main()
{
    EspeakRuntime& runtime = EspeakRuntime::instance();
    if (!espeakworker::writeHello(1, runtime.sampleRate(), runtime.initError()) || !runtime.available())
        std::_Exit(1);
    SpeechTask task;
    while (espeakworker::readTask(0, &task)) {
        SocketTarget target;
        QString error;
        bool ok = false;
        runtime.run([&] {
            ok = runtime.synthesize(SynthPiece{task.utf8, task.voice, task.markup, task.endPause, task.phonemeInput},
                                    task.wpm, task.volume, target, &error);
        });
        if (!target.flush() || !espeakworker::writeEnd(1, ok ? QString() : error))
            break;
    }
    // Not returned from main: espeak-ng and its thread are never torn down, the process just ends.
    std::_Exit(0);
}
