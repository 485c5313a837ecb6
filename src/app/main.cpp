// Program entry: the main window comes with its own change; for now a frame with the caption.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumora(专业版)"));
    window.show();
    return QApplication::exec();
}
