// Prints what the GB18030 length helpers cost: the table build on first use, gbLength per character of a
// 10 MB mixed text, and the window conversions the reading worker makes. Figures only; never fails.
#include "common/text.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

using namespace lumora;

int main()
{
    QElapsedTimer timer;
    timer.start();
    const int first = text::gbLength(U'中'); // builds the table
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;

    // About 10 MB of GB18030: mostly Chinese with ASCII, punctuation, Extension A and pairs beyond the BMP.
    static const char32_t kPool[] = {U'中', U'文', U'通', U'知', U'，', U'。', U'a', U' ', U'\n', U'1',
                                     U'\u3400', U'\u9FA6', U'€', U'\U00020000', U'的', U'是'};
    QRandomGenerator rng(42);
    QString big;
    big.reserve(5'500'000);
    while (big.size() < 5'000'000) {
        const char32_t c = kPool[rng.bounded(int(std::size(kPool)))];
        big += QString::fromUcs4(&c, 1);
    }

    timer.restart();
    qint64 total = 0;
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i)
        total += text::gbLength(big);
    const double perUnitNs = double(timer.nsecsElapsed()) / double(rounds) / double(big.size());

    // 500-byte windows across the whole text, as the reading worker takes them from the caret.
    timer.restart();
    qsizetype pos = 0;
    qint64 windows = 0;
    while (pos < big.size()) {
        const qsizetype units = text::prefixForBytes(QStringView(big).sliced(pos), 500);
        pos += units > 0 ? units : 1;
        ++windows;
    }
    const double perWindowUs = double(timer.nsecsElapsed()) / 1e3 / double(windows);

    timer.restart();
    const text::GbIndex index(big);
    const double indexMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    qint64 sink = 0;
    const int lookups = 10000;
    for (int i = 0; i < lookups; ++i)
        sink += index.position(qint64(rng.bounded(quint32(index.totalBytes()))));
    const double perLookupUs = double(timer.nsecsElapsed()) / 1e3 / lookups;

    std::printf("table build on first use: %.2f ms (gbLength(U+4E2D) = %d)\n", buildMs, first);
    std::printf("text: %lld UTF-16 units, %lld GB18030 bytes\n", static_cast<long long>(big.size()),
                static_cast<long long>(total / rounds));
    std::printf("gbLength: %.2f ns per UTF-16 unit (%.1f ms per pass)\n", perUnitNs,
                perUnitNs * double(big.size()) / 1e6);
    std::printf("prefixForBytes(500): %.2f us per window, %lld windows\n", perWindowUs,
                static_cast<long long>(windows));
    std::printf("GbIndex: built in %.1f ms, %.2f us per byte-offset lookup (checksum %lld)\n", indexMs, perLookupUs,
                static_cast<long long>(sink % 1000));
    return 0;
}
