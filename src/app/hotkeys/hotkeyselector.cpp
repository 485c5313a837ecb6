// The one place that chooses the hotkey backend for the running desktop.
#include "app/hotkeys/globalhotkeys.h"
#include "app/hotkeys/nohotkeys.h"
#include "app/hotkeys/portalhotkeys.h"
#include "app/hotkeys/x11hotkeys.h"

#include <QGuiApplication>

namespace lumora {

// Qt names its X11 platform "xcb". An X11Hotkeys that could not connect is dropped, and control
// falls through to NoHotkeys, so the caller still gets an object.
std::unique_ptr<GlobalHotkeys> createGlobalHotkeys(QObject* parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto x11 = std::make_unique<X11Hotkeys>(QByteArray(), parent);
        if (x11->isConnected())
            return x11;
    } else if (platform.startsWith(QLatin1String("wayland")) && PortalHotkeys::isAvailable()) {
        return std::make_unique<PortalHotkeys>(parent);
    }
    return std::make_unique<NoHotkeys>(parent);
}

QString hotkeyName(int key)
{
    // Qt::Key_F7 lies six above Qt::Key_F1, so 6 + 1 gives "F7". Keys outside the range get a
    // hexadecimal name, as Qt::Key_A gives "0x41".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    return QStringLiteral("0x%1").arg(key, 0, 16);
}

} // namespace lumora
