#pragma once

#include "speech/speechengine.h"

#include <memory>

namespace lumora {

class PcmSink;

/**
 * The program's speech engine: the espeak-ng voices (always there; their sound goes to sink), then the natural
 * voices of naturalVoiceFolders() when ONNX Runtime is there (their sound goes to sink too), followed,
 * when withSpeechDispatcher is true and a speech-dispatcher server answers, by that server's voices,
 * which speak through the server's own audio. Each call goes to the backend of the current voice.
 * sink must outlive the engine. Never fails: without a server the list holds the espeak-ng voices only.
 */
std::unique_ptr<SpeechEngine> createSpeechEngine(PcmSink* sink, bool withSpeechDispatcher = true);

/**
 * One engine of two: the voices of first, then those of second; each call goes to the backend of the
 * current voice, rate and volume to both. Returns first itself when second is null.
 */
std::unique_ptr<SpeechEngine> combineSpeechEngines(std::unique_ptr<SpeechEngine> first,
                                                   std::unique_ptr<SpeechEngine> second);

} // namespace lumora
