#pragma once

#include "timed/systempower.h"

#include <QString>

namespace lumora::test {

/** A power service that counts the power-off requests and answers them, or warns of a shutdown, when told. */
class FakePower final : public SystemPower {
public:
    void requestPowerOff() override { ++requests; }
    void answer(bool ok = true) { Q_EMIT powerOffAnswered(ok, ok ? QString() : QStringLiteral("access denied")); }
    void systemShutsDown() { Q_EMIT shutdownAhead(); }
    int requests = 0;
};

} // namespace lumora::test
