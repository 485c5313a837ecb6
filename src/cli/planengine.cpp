/*
 * Supplies the plan's date and measures speech by synthesizing it into a temporary WAV file and
 * reading back its frame count.
 */
#include "cli/planengine.h"

#include "export/soundcheck.h"

#include <QTemporaryDir>

namespace lumora::cli {

QDateTime PlanClock::now() const
{
    // Simulated pauses move a fixed date on: after sleepMs(2000), 10:00:00 reads 10:00:02.
    if (m_fixed)
        return m_fixed->addMSecs(m_ticks.load());
    return QDateTime::currentDateTime();
}

std::optional<double> PlanEngine::spokenSeconds(const QString& text)
{
    if (text.isEmpty())
        return 0.0;
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString path = dir.filePath(QStringLiteral("segment.wav"));
    if (!m_real.speakToFile(text, AudioFormat{22050, 16, 1}, path))
        return std::nullopt;
    const soundcheck::SoundFileInfo wav = soundcheck::checkWav(path);
    if (!wav.ok || wav.sampleRate <= 0)
        return std::nullopt;
    // 44100 frames at 22050 Hz are 2 seconds.
    return static_cast<double>(wav.frames) / wav.sampleRate;
}

} // namespace lumora::cli
