#pragma once

#include "app/hotkeys/globalhotkeys.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols; // NOLINT(bugprone-reserved-identifier): xcb-keysyms names it so

namespace lumora {

/**
 * Hotkeys through a key grab on the X root window, on a connection of its own so that the key events
 * come to this object and not to Qt's windows. Each key is grabbed for every combination of the lock
 * modifiers (Caps Lock, Num Lock, Scroll Lock), so that a lit Num Lock does not disable it; a key that
 * another program has grabbed already is refused as a whole.
 */
class X11Hotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    /** Connects to display (empty: $DISPLAY). isConnected() tells whether that worked. */
    explicit X11Hotkeys(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11Hotkeys() override;

    bool isConnected() const { return m_connection != nullptr; }
    QString backendName() const override { return QStringLiteral("X11"); }
    QList<int> grab(const QList<int>& keys) override;
    void release() override;
    QList<int> heldKeys() const override;

    /** The modifier masks each key is grabbed with: 0 and every combination of the lock modifiers. */
    const std::vector<std::uint16_t>& lockCombinations() const { return m_combinations; }

private:
    struct Held {
        int key;
        std::uint8_t keycode;
    };
    bool grabOne(int key);
    void readEvents();
    void findLockMasks();

    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    std::uint32_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::uint16_t> m_combinations;
    std::vector<Held> m_held;
};

} // namespace lumora
