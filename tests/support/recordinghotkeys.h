#pragma once

#include "app/hotkeys/globalhotkeys.h"

#include <QList>

namespace lumora::test {

/**
 * Hotkeys that hold every key asked for but those in refuse, and record which; a test presses a key with
 * press().
 */
class RecordingHotkeys final : public GlobalHotkeys {
public:
    using GlobalHotkeys::GlobalHotkeys;
    QString backendName() const override { return QStringLiteral("test"); }
    QList<int> grab(const QList<int>& keys) override
    {
        QList<int> refusedKeys;
        for (int key : keys) {
            if (refuse.contains(key))
                refusedKeys.append(key);
            else
                held.append(key);
        }
        return refusedKeys;
    }
    void release() override { held.clear(); }
    QList<int> heldKeys() const override { return held; }
    /** The desktop delivers key, as it does only for keys held. */
    void press(int key)
    {
        if (held.contains(key))
            Q_EMIT activated(key);
    }

    QList<int> held;
    QList<int> refuse;
};

} // namespace lumora::test
