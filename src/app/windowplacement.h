#pragma once

#include <QList>
#include <QRect>

namespace lumora {

class SettingsFile;

/**
 * Where the main window was: its normal (not maximised) rectangle, whether it was maximised and the sizes
 * of the editor's splitter. Kept in a section of its own of the settings file, [Window], which the other
 * programs that read the file ignore.
 */
struct WindowPlacement {
    QRect normal;           ///< invalid: never saved
    bool maximised = true;  ///< the window starts maximised
    QList<int> splitter;    ///< empty: never saved

    /** The [Window] section; values that cannot be read are left at their defaults. */
    static WindowPlacement read(const SettingsFile& settings);
    /** Writes the [Window] section; false when the file cannot be written. */
    bool write(SettingsFile& settings) const;
};

/**
 * window moved and, where it is larger, shrunk so that it lies within available (the screen's area
 * without its panels). An invalid window is returned as it is.
 */
QRect fitInto(const QRect& window, const QRect& available);

} // namespace lumora
