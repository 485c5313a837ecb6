// Program entry: the lock, the data module, then the main window.
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/ui/tf_speaker.h"

int main(int argc, char** argv)
{
    return lumora::runApplication(argc, argv, [](lumora::AppContext& context) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<lumora::Tf_speaker>(
            lumora::MainWindowServices{.session = &context.session, .prompter = &context.prompter});
        // A second start brings the window to the front.
        QObject::connect(&context.instance, &lumora::SingleInstance::activationRequested, window.get(),
                         [w = window.get()] {
                             if (w->isMinimized())
                                 w->showNormal();
                             else
                                 w->show();
                             w->raise();
                             w->activateWindow();
                         });
        return window;
    });
}
