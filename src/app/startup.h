#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace lumora {

class Prompter;
class Session;
class SingleInstance;
class TDM;

/** What the program entry has made before the main window exists; it outlives the window. */
struct AppContext {
    /** The session with its data folder and database open; the window takes its remaining steps. */
    Session& session;
    TDM& dataModule;
    Prompter& prompter;
    /** The lock of this instance: connect to activationRequested() to come to the front. */
    SingleInstance& instance;
    /** The files of the command line (`lumora FILE...`), absolute, to open once the window is shown. */
    QStringList files = {};
};

/** Creates the main window (not yet shown) once the data module is open. */
using MainWindowFactory = std::function<std::unique_ptr<QWidget>(AppContext&)>;

/**
 * The program entry, in this order: the single-instance lock (a second start hands its files to the
 * first, which opens them, comes to the front and shows "程序已经在运行中!" in its status bar, and returns
 * 0; when the first does not answer it shows that message captioned "Lumora! !" with an error icon and
 * returns 1); the application object titled "Lumora"; the session: the data folder, the data module (on failure the
 * warning "数据连接失败!" and return 2, before any window); the main window from createWindow, shown;
 * then the event loop. Returns the exit status.
 */
int runApplication(int argc, char** argv, const MainWindowFactory& createWindow);

} // namespace lumora
