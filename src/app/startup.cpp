#include "app/startup.h"

#include "app/hotkeys/globalhotkeys.h"

#include "app/session.h"
#include "app/singleinstance.h"
#include "app/texts.h"
#include "app/translations.h"
#include "app/ui/qtprompter.h"
#include "common/appinfo.h"
#include "common/folders.h"
#include "common/logging.h"
#include "common/processlimits.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QSystemTrayIcon>

namespace lumora {

int runApplication(int argc, char** argv, const MainWindowFactory& createWindow)
{
    ignoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    // The desktop file's name: Wayland's app id and the portals know the program by it.
    QApplication::setDesktopFileName(applicationId());
    // Before any window is made: each one takes its texts from the translators as it is set up.
    installUiTranslations(app, chooseUiLanguage(SettingsFile().readText(keys::UiLanguage), desktopUiLanguage()));
    // Chinese punctuation renders as Chinese only in a CJK family.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"), font.family()});
    QApplication::setFont(font);

    std::unique_ptr<Prompter> prompter = makeApplicationPrompter();

    // `lumora FILE...`: the files, named from this process's folder, for whichever instance opens them.
    QStringList files;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!args[i].isEmpty() && !args[i].startsWith(u'-'))
            files << QFileInfo(args[i]).absoluteFilePath();
    }

    SingleInstance instance;
    if (!instance.tryAcquire()) {
        if (instance.lockError() == SingleInstance::LockError::Locked) {
            // The running window opens the files and says that it was running already.
            if (instance.handOver(files))
                return 0;
            prompter->errorWithCaption(apptexts::alreadyRunningCaption(), apptexts::alreadyRunning());
            return 1;
        }
        // Without a writable runtime folder the program still runs, only unguarded.
        qCWarning(lcApp, "no single-instance lock: %s", qPrintable(instance.lockErrorText()));
    }

    Session session(
        SessionServices{.makeHotkeys = [] { return std::shared_ptr<GlobalHotkeys>(createGlobalHotkeys()); }});
    if (!session.prepareDataFolder())
        qCWarning(lcApp, "cannot prepare the data folder %s", qPrintable(folders::dataFolder()));
    if (!session.openDatabase(prompter.get())) {
        qCWarning(lcApp, "%s", qPrintable(session.databaseError()));
        return 2;
    }

    AppContext context{session, session.dataModule(), *prompter, instance, files};
    std::unique_ptr<QWidget> window = createWindow(context);
    if (!window)
        return 3;
    prompter->setParentWindow(window.get());
    // 启动时最小化到托盘: the window waits in the tray, when there is one to bring it back from.
    if (!session.settings().readBool(keys::StartInTray) || !QSystemTrayIcon::isSystemTrayAvailable())
        window->show();
    const int status = QApplication::exec();
    window.reset();
    return status;
}

} // namespace lumora
