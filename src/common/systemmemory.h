#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumora {

/** The computer's memory as the about box shows it. */
struct SystemMemory {
    std::uint64_t totalBytes = 0;
    int loadPercent = 0; ///< the share of memory in use (not available), 0 to 100

    /** "2,097,152 KB": the total divided by 1024, thousands separated by commas, no decimals. */
    QString physMemText() const;
    /** "37 %". */
    QString loadText() const;
};

/**
 * The figures of a /proc/meminfo text: MemTotal, and the load from MemAvailable (from MemFree, Buffers and
 * Cached on kernels without it). Nothing when MemTotal is missing or zero.
 */
std::optional<SystemMemory> parseMeminfo(const QByteArray& meminfo);

/** The figures of this computer (/proc/meminfo); zeros when it cannot be read. */
SystemMemory systemMemory();

} // namespace lumora
