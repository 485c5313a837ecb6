// A queued Qt call hands a value from a thread to the main thread (ordered by Qt alone: it must not be
// reported), then both threads count in one variable without a lock: that race must be reported, as the
// race on this variable (ctest looks for its name in the report).
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <thread>

namespace {
long counter = 0;

[[gnu::noinline]] void count()
{
    for (int i = 0; i < 100000; ++i)
        ++counter;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int handed = 0;
    std::thread worker([&] {
        const int value = 42;
        QMetaObject::invokeMethod(
            &app, [&handed, value] { handed = value; QCoreApplication::quit(); }, Qt::QueuedConnection);
        count();
    });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    count();
    worker.join();
    return handed == 42 ? 0 : 1;
}
