#pragma once

#include <QLoggingCategory>

// One logging category per subsystem, named lumora.<folder>. They carry what goes wrong out of sight of
// the user (a caught exception, a lock or socket that cannot be had); QT_LOGGING_RULES switches them, e.g.
// QT_LOGGING_RULES="lumora.reading.warning=false".
namespace lumora {
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcConversion)
Q_DECLARE_LOGGING_CATEGORY(lcExport)
Q_DECLARE_LOGGING_CATEGORY(lcReading)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcTimed)
} // namespace lumora
