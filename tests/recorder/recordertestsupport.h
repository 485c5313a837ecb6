#pragma once

#include "recorder/recordingfile.h"
#include "support/testfiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstring>
#include <functional>

namespace lumora::test {

/** The two size fields of a WAV file's header: RIFF size (offset 4) and data size (offset 40). */
struct WavSizes {
    std::uint32_t riff = 0;
    std::uint32_t data = 0;
    bool read = false;
};

inline std::uint32_t le32(const QByteArray& bytes, int at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

inline WavSizes wavSizes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(44);
    if (h.size() != 44)
        return {};
    return {le32(h, 4), le32(h, 40), true};
}

inline qint64 fileSize(const QString& path) { return QFileInfo(path).size(); }

/** Runs the event loop until done() holds or ms pass; returns done(). */
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace lumora::test
