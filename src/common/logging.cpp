#include "common/logging.h"

namespace lumora {
Q_LOGGING_CATEGORY(lcApp, "lumora.app")
Q_LOGGING_CATEGORY(lcAudio, "lumora.audio")
Q_LOGGING_CATEGORY(lcConversion, "lumora.conversion")
Q_LOGGING_CATEGORY(lcExport, "lumora.export")
Q_LOGGING_CATEGORY(lcReading, "lumora.reading")
Q_LOGGING_CATEGORY(lcSettings, "lumora.settings")
Q_LOGGING_CATEGORY(lcSpeech, "lumora.speech")
Q_LOGGING_CATEGORY(lcStorage, "lumora.storage")
Q_LOGGING_CATEGORY(lcTimed, "lumora.timed")
} // namespace lumora
