#pragma once

#include "speech/speechengine.h"

#include <QString>
#include <QStringList>

namespace lumora::exportformat {

/** The export format used when the setting is missing or out of range: 32 kHz, 8 bit, mono. */
inline constexpr int kDefaultIndex = 24;
/**
 * The format a new settings file starts with, and "使用默认值": "22kHz 16Bit Mono", what the voice makes,
 * so an export is neither resampled nor cut to 8 bits. A file that has no Yinping yet (written before this
 * default) keeps kDefaultIndex, the format it has been exporting in.
 */
inline constexpr int kNewFileIndex = 18;

/**
 * The 36 names of the main window's hidden format list, in list order: "SAFT8kHz8BitMono",
 * "SAFT8kHz8BitStereo", "SAFT8kHz16BitMono", "SAFT8kHz16BitStereo", "SAFT11kHz8BitMono", ...,
 * "SAFT48kHz16BitStereo". Entry i stands for the format code i + 4 of the older speech interfaces.
 */
QStringList names();

/**
 * The 36 entries of the settings dialog's format list, in the same order, with their blanks exactly as
 * the dialog shows them ("32kHz 8Bit   Mono" is entry 24).
 */
QStringList dialogEntries();

/** index when it is 0 to 35, else kDefaultIndex. */
int validIndex(int index);

/** The rate, bits and channels of entry index (kDefaultIndex's for an index out of range). */
AudioFormat format(int index);

/** The format code of entry index: index + 4 ("SAFT8kHz8BitMono" is 4, "SAFT48kHz16BitStereo" 39). */
inline int formatCode(int index) { return validIndex(index) + 4; }

} // namespace lumora::exportformat
