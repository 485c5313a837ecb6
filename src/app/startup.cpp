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
#include "settings/settingsfile.h"

#include <QApplication>
#include <QFont>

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

    SingleInstance instance;
    if (!instance.tryAcquire()) {
        if (instance.lockError() == SingleInstance::LockError::Locked) {
            prompter->errorWithCaption(apptexts::alreadyRunningCaption(), apptexts::alreadyRunning());
            instance.notifyRunningInstance();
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

    AppContext context{session, session.dataModule(), *prompter, instance};
    std::unique_ptr<QWidget> window = createWindow(context);
    if (!window)
        return 3;
    prompter->setParentWindow(window.get());
    window->show();
    const int status = QApplication::exec();
    window.reset();
    return status;
}

} // namespace lumora
