/*
 * Grabs function keys on the X root window and reports their presses through activated(). The
 * constructor opens the connection and works out the lock masks, which grabOne() uses for each key
 * and release() uses again to undo the same grabs. Held keys are kept with their X keycode in
 * m_held, and readEvents(), run by a socket notifier, looks presses up there. When the connection
 * fails, m_connection stays null, grab() refuses all keys and release() does nothing.
 */
#include "app/hotkeys/x11hotkeys.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace lumora {

namespace {

constexpr xcb_keysym_t kNumLockSym = 0xff7f;
constexpr xcb_keysym_t kScrollLockSym = 0xff14;
constexpr xcb_keysym_t kF1Sym = 0xffbe;

// F1 ... F35 map one to one onto the X keysyms F1 ... F35.
xcb_keysym_t keysymOf(int key)
{
    // Qt::Key_F7 lies six above Qt::Key_F1, so it gives 0xffbe + 6 = 0xffc4. For other keys the 0
    // tells grabOne() to refuse.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return kF1Sym + xcb_keysym_t(key - Qt::Key_F1);
    return 0;
}

} // namespace

X11Hotkeys::X11Hotkeys(const QByteArray& display, QObject* parent) : GlobalHotkeys(parent)
{
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even on failure, and it must still be given back with
        // xcb_disconnect().
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    findLockMasks();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Hotkeys::readEvents);
}

X11Hotkeys::~X11Hotkeys()
{
    release();
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11Hotkeys::findLockMasks()
{
    // Caps Lock is always the Lock modifier; Num Lock and Scroll Lock sit on whichever of Mod1 ... Mod5
    // the keyboard map gives them (Mod2 for Num Lock on most maps, often none for Scroll Lock).
    std::uint16_t numLock = 0;
    std::uint16_t scrollLock = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (reply) {
        // The keycodes come as eight rows of perModifier entries, in the order Shift, Lock,
        // Control, Mod1 to Mod5; a keycode of 0 is an unused slot.
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code == 0)
                    continue;
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_symbols, code, 0);
                if (sym == kNumLockSym)
                    numLock = std::uint16_t(1u << modifier);
                else if (sym == kScrollLockSym)
                    scrollLock = std::uint16_t(1u << modifier);
            }
        }
        std::free(reply);
    }
    const std::uint16_t locks[] = {XCB_MOD_MASK_LOCK, numLock, scrollLock};
    m_combinations.clear();
    // Each round's low three bits choose which locks go into the mask. With Caps Lock 2, Num Lock
    // on Mod2 (16) and no Scroll Lock (0), the rounds give 0, 2, 16, 18 and then the same four
    // again, so four masks are kept.
    for (int bits = 0; bits < 8; ++bits) {
        std::uint16_t mask = 0;
        for (int i = 0; i < 3; ++i) {
            if (bits & (1 << i))
                mask |= locks[i];
        }
        if (std::find(m_combinations.begin(), m_combinations.end(), mask) == m_combinations.end())
            m_combinations.push_back(mask);
    }
}

QList<int> X11Hotkeys::grab(const QList<int>& keys)
{
    QList<int> refusedKeys;
    for (int key : keys) {
        if (!grabOne(key))
            refusedKeys.append(key);
    }
    return refusedKeys;
}

bool X11Hotkeys::grabOne(int key)
{
    if (!m_connection)
        return false;
    const bool held = std::any_of(m_held.begin(), m_held.end(), [key](const Held& h) { return h.key == key; });
    if (held)
        return true;
    const xcb_keysym_t sym = keysymOf(key);
    xcb_keycode_t* codes = sym ? xcb_key_symbols_get_keycode(m_symbols, sym) : nullptr;
    if (!codes)
        return false;
    // The first keycode that carries the keysym is the one grabbed. The list was allocated by xcb
    // and must be freed here.
    const xcb_keycode_t keycode = codes[0];
    std::free(codes);
    if (keycode == XCB_NO_SYMBOL)
        return false;

    // Every combination is asked for, then every answer checked: another client's grab of any of them
    // comes back as BadAccess, and then the key is given back as a whole.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t mask : m_combinations) {
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, mask, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    bool ok = true;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            ok = false; // BadAccess: another client holds this combination
            std::free(error);
        }
    }
    if (!ok) {
        // Some combinations may have been granted, so all are ungrabbed; this does not touch the
        // other client's grab. The flush is needed because xcb just buffers these requests.
        for (std::uint16_t mask : m_combinations)
            xcb_ungrab_key(m_connection, keycode, m_root, mask);
        xcb_flush(m_connection);
        return false;
    }
    m_held.push_back({key, keycode});
    return true;
}

void X11Hotkeys::release()
{
    if (!m_connection)
        return;
    for (const Held& held : m_held) {
        for (std::uint16_t mask : m_combinations)
            xcb_ungrab_key(m_connection, held.keycode, m_root, mask);
    }
    m_held.clear();
    xcb_flush(m_connection);
}

QList<int> X11Hotkeys::heldKeys() const
{
    QList<int> keys;
    for (const Held& held : m_held)
        keys.append(held.key);
    return keys;
}

void X11Hotkeys::readEvents()
{
    // xcb may read several events off the socket into its own queue at once, and the notifier does
    // not fire for queued ones, so the loop runs until the queue is empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events made by SendEvent and is masked off before the type is
        // compared.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            for (const Held& held : m_held) {
                if (held.keycode == press->detail) {
                    Q_EMIT activated(held.key);
                    break;
                }
            }
        }
        std::free(event);
    }
    // A broken connection leaves the descriptor readable, so the notifier would fire again and
    // again if it stayed enabled.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

} // namespace lumora
