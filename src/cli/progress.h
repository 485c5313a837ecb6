#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace lumora::cli {

/**
 * The progress of long work on standard error: a bar with the percentage and the time left, redrawn in
 * place, when standard error is a terminal; nothing at all otherwise (a script's log stays clean).
 */
class ProgressBar {
public:
    /** to: where the bar goes; shown only when it is a terminal, or when forced. */
    explicit ProgressBar(std::FILE* to = stderr, bool force = false);
    ~ProgressBar();

    bool visible() const { return m_visible; }
    /** Redraws the bar for fraction (0 to 1) of the whole work, with a label after it. */
    void update(double fraction, const QString& label = QString());
    /** Clears the bar's line, so that the next line of output starts clean. */
    void clear();

    /** The bar's line for fraction after elapsedMs of work: "[####      ]  40% 0:12 left". */
    static QString line(double fraction, qint64 elapsedMs, int width = 30);

private:
    std::FILE* m_to;
    bool m_visible;
    bool m_drawn = false;
    QElapsedTimer m_clock;
};

} // namespace lumora::cli
