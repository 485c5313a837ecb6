/*
 * Turns a backend choice into a concrete engine; the environment is read only for Auto, so a
 * caller that names a backend gets that one.
 */
#include "audio/audioengines.h"

#include "audio/offlineaudioengine.h"
#include "audio/pulseaudioengine.h"

#include <QByteArray>

namespace lumora {

std::unique_ptr<AudioEngine> createAudioEngine(AudioBackend backend)
{
    if (backend == AudioBackend::Auto)
        backend = qgetenv("LUMORA_AUDIO") == "offline" ? AudioBackend::Offline : AudioBackend::PulseAudio;
    if (backend == AudioBackend::Offline)
        return std::make_unique<OfflineAudioEngine>();
    return std::make_unique<PulseAudioEngine>();
}

} // namespace lumora
