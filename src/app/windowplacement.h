#pragma once

#include <QList>
#include <QMargins>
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
    [[nodiscard]] bool write(SettingsFile& settings) const;
};

/**
 * window moved and, where it is larger, shrunk so that it lies within available (the screen's area
 * without its panels). An invalid window is returned as it is.
 */
QRect fitInto(const QRect& window, const QRect& available);

/**
 * The window manager's frame around a window on a screen whose free area is available: known, the margins
 * the window has once it is on the screen, but at least a title bar and borders' worth of the screen (a
 * fiftieth of its width across, a twentieth of its height down), as a frame is known only after mapping.
 */
QMargins frameAtLeast(const QMargins& known, const QRect& available);

/**
 * Where a window's contents may lie so that the window, its frame included, is whole within available (logical
 * pixels) on a screen of the given device pixel ratio. The room is taken in device pixels, the area's edges
 * rounded inwards and the frame's outwards, and brought back to logical pixels rounded inwards again: at a
 * fractional ratio a window as large as the area less its frame would round to a device pixel more than the
 * screen has. Empty when the frame leaves no room.
 */
QRect roomFor(const QRect& available, const QMargins& frame, qreal devicePixelRatio);

} // namespace lumora
