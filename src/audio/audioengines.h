#pragma once

#include "audio/audioengine.h"

#include <memory>

namespace lumora {

/** Which implementation of the audio engine to make. */
enum class AudioBackend {
    Auto,       ///< Offline when the environment variable LUMORA_AUDIO is "offline", else PulseAudio
    PulseAudio, ///< the sound server through libpulse (PipeWire serves the same protocol)
    Offline,    ///< no server: the mix is rendered on demand (tests, exports); see OfflineAudioEngine
};

/** A new, not yet initialised engine of that kind. Never null. */
std::unique_ptr<AudioEngine> createAudioEngine(AudioBackend backend = AudioBackend::Auto);

} // namespace lumora
