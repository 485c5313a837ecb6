/*
 * Builds the eSpeak engine over the given sink, whatever the value of withSpeechDispatcher.
 */
#include "speechengines.h"

#include "reading/speech/espeakengine.h"

namespace lumora {

std::unique_ptr<SpeechEngine> createSpeechEngine(PcmSink* sink, bool withSpeechDispatcher)
{
    (void)withSpeechDispatcher;
    return std::make_unique<speech::EspeakEngine>(sink);
}

} // namespace lumora
