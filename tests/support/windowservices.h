#pragma once

// Only for tests that link the windows (lumora_gui): the rest of tests/support stays below them.
#include "app/hotkeys/nohotkeys.h"
#include "app/ui/tf_speaker.h"
#include "audio/audioengines.h"
#include "timed/keepawake.h"
#include "support/fakespeechengine.h"

#include <memory>

namespace lumora::test {

/**
 * A factory that makes a T and leaves a pointer to it in *kept, so that a fixture reaches what the window
 * made and owns (the speech engine, the power service). The factory's arguments (a sink, a parent) are not
 * used. kept must outlive the window.
 */
template <typename T>
auto keptIn(T** kept)
{
    return [kept](auto&&...) {
        auto made = std::make_unique<T>();
        *kept = made.get();
        return made;
    };
}

/**
 * What a main window under test is made with: the open data module, the prompter and the clock (none: the
 * system clock), the offline audio engine, a fake speech engine (kept in *speech when given), no system-wide
 * hotkeys, nothing kept awake and a close command that ends nothing. A fixture sets the fields it needs otherwise.
 */
inline MainWindowServices windowServices(TDM* dataModule, Prompter* prompter, Clock* clock = nullptr,
                                         FakeSpeechEngine** speech = nullptr)
{
    MainWindowServices services;
    services.dataModule = dataModule;
    services.prompter = prompter;
    services.clock = clock;
    services.makeAudio = [] { return createAudioEngine(AudioBackend::Offline); };
    if (speech)
        services.makeSpeech = keptIn(speech);
    else
        services.makeSpeech = [](PcmSink*) { return std::make_unique<FakeSpeechEngine>(); };
    services.makeHotkeys = [](QObject* parent) { return std::make_unique<NoHotkeys>(parent); };
    services.quit = [] {};
    // Nothing asked of the desktop's or the system's power services from a test.
    services.makeInhibitor = [] { return std::make_unique<NoSleepInhibitor>(); };
    return services;
}

} // namespace lumora::test
