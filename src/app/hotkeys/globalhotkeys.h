#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace lumora {

/**
 * System-wide hotkeys: keys without modifiers (F5, F7, F9, F11) that reach Lumora whichever window has
 * the keyboard. One backend per platform; createGlobalHotkeys() chooses it.
 */
class GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalHotkeys() override = default;

    /** A short name of the backend ("X11", "portal", "none"), for logs and tests. */
    virtual QString backendName() const = 0;

    /** Whether keys can reach Lumora from other windows at all on this desktop (not the backend "none"). */
    virtual bool systemWide() const { return true; }

    /**
     * Asks for keys (Qt::Key values such as Qt::Key_F7) system-wide, without modifiers, in addition to
     * those held already. Returns the keys that could not be had now: held by another program, or no
     * system-wide keys on this desktop. A backend that learns of a refusal later reports it through
     * refused() instead.
     */
    virtual QList<int> grab(const QList<int>& keys) = 0;

    /** Gives every key back to the desktop. */
    virtual void release() = 0;

    /** The keys held now. */
    virtual QList<int> heldKeys() const = 0;

Q_SIGNALS:
    /** A held key was pressed. */
    void activated(int key);
    /** A key asked for earlier was refused by the desktop; the backend keeps running for the others. */
    void refused(int key);
};

/**
 * The backend for the running desktop: the X11 key grab on an X11 session, the desktop portal's
 * GlobalShortcuts on Wayland when the desktop offers it, otherwise one that holds nothing. Never null.
 */
std::unique_ptr<GlobalHotkeys> createGlobalHotkeys(QObject* parent = nullptr);

/** The name of a function key for notes: "F7". */
QString hotkeyName(int key);

} // namespace lumora
