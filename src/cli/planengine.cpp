#include "cli/planengine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace lumora::cli {

QDateTime PlanClock::now() const
{
    if (m_fixed)
        return m_fixed->addMSecs(m_ticks.load());
    return QDateTime::currentDateTime();
}

std::optional<double> wavSeconds(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    qint64 pos = 12;
    quint32 byteRate = 0;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(data + pos + 4);
        if (id == "fmt " && size >= 16 && pos + 8 + 16 <= bytes.size())
            byteRate = qFromLittleEndian<quint32>(data + pos + 8 + 8);
        if (id == "data") {
            if (byteRate == 0)
                return std::nullopt;
            const qint64 available = std::min<qint64>(size, bytes.size() - pos - 8);
            return static_cast<double>(available) / byteRate;
        }
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return wavSeconds(file.readAll());
}

} // namespace lumora::cli
