// Program entry: the lock, the data module, then the main window.
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/ui/tf_speaker.h"

#include <QTimer>

int main(int argc, char** argv)
{
    return lumora::runApplication(argc, argv, [](lumora::AppContext& context) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<lumora::Tf_speaker>(
            lumora::MainWindowServices{.session = &context.session, .prompter = &context.prompter});
        // A second start brings the window to the front and says so in the status bar; its files open here.
        QObject::connect(&context.instance, &lumora::SingleInstance::activationRequested, window.get(),
                         [w = window.get()] {
                             if (w->isMinimized())
                                 w->showNormal();
                             else
                                 w->show();
                             w->raise();
                             w->activateWindow();
                             w->showAlreadyRunning();
                         });
        QObject::connect(&context.instance, &lumora::SingleInstance::openRequested, window.get(),
                         &lumora::Tf_speaker::openFiles);
        if (!context.files.isEmpty()) {
            // Once the window is on screen, so that a question about the text has a window to stand on.
            QTimer::singleShot(0, window.get(), [w = window.get(), files = context.files] { w->openFiles(files); });
        }
        return window;
    });
}
