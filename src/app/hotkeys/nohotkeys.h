#pragma once

#include "app/hotkeys/globalhotkeys.h"

namespace lumora {

/** The fallback when the desktop has no system-wide keys for Lumora: every key is refused. */
class NoHotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    using GlobalHotkeys::GlobalHotkeys;
    QString backendName() const override { return QStringLiteral("none"); }
    bool systemWide() const override { return false; }
    QList<int> grab(const QList<int>& keys) override { return keys; }
    void release() override {}
    QList<int> heldKeys() const override { return {}; }
};

} // namespace lumora
