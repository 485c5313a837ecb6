// Program entry: the lock, the data module, then the main window.
#include "app/singleinstance.h"
#include "app/startup.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    return lumora::runApplication(argc, argv, [](lumora::AppContext& context) -> std::unique_ptr<QWidget> {
        // The main window frame; a second start brings it to the front.
        auto window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QStringLiteral("Lumora(专业版)"));
        QObject::connect(&context.instance, &lumora::SingleInstance::activationRequested, window.get(),
                         [w = window.get()] {
                             w->showNormal();
                             w->raise();
                             w->activateWindow();
                         });
        return window;
    });
}
