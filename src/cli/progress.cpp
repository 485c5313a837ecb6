/*
 * Draws a progress bar over itself on one terminal line. update redraws it and clear wipes it,
 * also on destruction; m_drawn keeps clear from writing when no bar is there.
 */
#include "cli/progress.h"

#include "cli/texts.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace lumora::cli {

// The clock starts here, so the time left counts from construction.
ProgressBar::ProgressBar(std::FILE* to, bool force) : m_to(to), m_visible(force || isatty(fileno(to)) == 1)
{
    m_clock.start();
}

ProgressBar::~ProgressBar() { clear(); }

QString ProgressBar::line(double fraction, qint64 elapsedMs, int width)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int filled = int(std::floor(fraction * width));
    QString bar = QStringLiteral("[") + QString(filled, u'#') + QString(width - filled, u' ') + QStringLiteral("] ");
    bar += QStringLiteral("%1%").arg(int(std::floor(fraction * 100)), 3);
    // Assumes a steady pace: 25% after 10 seconds leaves 10 * 0.75 / 0.25 = 30 seconds. At 0 the
    // division has no answer, and at 1 nothing is left.
    if (fraction > 0 && fraction < 1) {
        const qint64 leftSeconds = qint64(std::llround(double(elapsedMs) * (1 - fraction) / fraction / 1000.0));
        bar += clitexts::timeLeft(leftSeconds / 60, leftSeconds % 60);
    }
    return bar;
}

void ProgressBar::update(double fraction, const QString& label)
{
    if (!m_visible)
        return;
    QString text = line(fraction, m_clock.elapsed());
    if (!label.isEmpty())
        text += u' ' + label;
    // Back to the line's start, the bar, then the rest of the line cleared.
    const QByteArray bytes = (u'\r' + text + QStringLiteral("\x1b[K")).toUtf8();
    // No line break is written, so the next update can return to the same line.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_to);
    std::fflush(m_to);
    m_drawn = true;
}

void ProgressBar::clear()
{
    if (!m_drawn)
        return;
    std::fputs("\r\x1b[K", m_to);
    std::fflush(m_to);
    m_drawn = false;
}

} // namespace lumora::cli
