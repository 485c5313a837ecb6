/*
 * Turns a position in the list of export formats into its internal name, its dialog text or the
 * format itself. The position is the only link between the three, so the hand-written dialog texts
 * must keep the order of AudioFormat::fromIndex().
 */
#include "export/exportformats.h"

namespace lumora::exportformat {

QStringList names()
{
    QStringList list;
    list.reserve(AudioFormat::kCount);
    for (int i = 0; i < AudioFormat::kCount; ++i)
        list << AudioFormat::fromIndex(i).name();
    return list;
}

// Each row of the table is one sample rate, ordered 8 bit mono, 8 bit stereo, 16 bit mono, 16 bit
// stereo: "44kHz 16Bit Stereo" is in row 7 counted from 0, so its index is 7 * 4 + 3 = 31.
QStringList dialogEntries()
{
    // The blanks inside the entries are those the dialog has always shown; users know them so.
    static const char* const kEntries[AudioFormat::kCount] = {
        "8kHz 8Bit Mono",       "8kHz 8Bit Stereo",      "8kHz 16Bit Mono",    "8kHz 16Bit Stereo",
        "11kHz 8Bit Mono",      "11kHz 8Bit   Stereo",   "11kHz 16Bit Mono",   "11kHz 16Bit Stereo",
        "12kHz 8Bit   Mono",    "12kHz 8Bit   Stereo",   "12kHz 16Bit Mono",   "12kHz 16Bit Stereo",
        "16kHz 8Bit   Mono",    "16kHz 8Bit   Stereo",   "16kHz 16Bit Mono",   "16kHz 16Bit Stereo",
        "22kHz 8Bit   Mono",    "22kHz 8Bit   Stereo",   "22kHz 16Bit Mono",   "22kHz 16Bit Stereo",
        "24kHz 8Bit   Mono",    "24kHz 8Bit   Stereo",   "24kHz 16Bit Mono",   "24kHz 16Bit Stereo",
        "32kHz 8Bit   Mono",    "32kHz 8Bit   Stereo",   "32kHz 16Bit Mono",   "32kHz 16Bit Stereo",
        "44kHz 8Bit   Mono",    "44kHz 8Bit   Stereo",   "44kHz 16Bit Mono",   "44kHz 16Bit Stereo",
        "48kHz 8Bit   Mono",    "48kHz 8Bit   Stereo",   "48kHz 16Bit  Mono",  "48kHz 16Bit  Stereo",
    };
    QStringList list;
    list.reserve(AudioFormat::kCount);
    for (const char* entry : kEntries)
        list << QString::fromLatin1(entry);
    return list;
}

int validIndex(int index) { return index >= 0 && index < AudioFormat::kCount ? index : kDefaultIndex; }

// The index is corrected before the lookup, so -1 gives entry 24 and never reaches fromIndex().
AudioFormat format(int index) { return AudioFormat::fromIndex(validIndex(index)); }

} // namespace lumora::exportformat
