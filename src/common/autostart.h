#pragma once

#include <QString>

namespace lumora {

/**
 * The desktop's autostart entry of Lumora ("登录时启动"): <application id>.desktop
 * (io.github.lumora.Lumora.desktop) in the autostart folder of the user's configuration
 * ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), where the desktop looks for programs to start at login.
 */
namespace autostart {

/** The entry's path. */
QString entryPath();
/** Whether the entry is there. */
bool enabled();
/**
 * Writes the entry starting program (the program's own path) or removes it. Returns false with error set
 * when the folder or the file cannot be written; a missing entry removed is fine.
 */
bool setEnabled(bool enabled, const QString& program, QString* error = nullptr);
/** The entry's text for program. */
QString entryText(const QString& program);

} // namespace autostart
} // namespace lumora
