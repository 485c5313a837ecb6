#pragma once

#include <QString>

/** The texts of the speech engines the user is shown, word for word. */
namespace lumora::speechtexts {

/** espeak-ng */
inline QString espeakNotInitialised()
{
    return QStringLiteral("espeak-ng could not be initialised (are its voice data installed?)");
}
inline QString espeakNoVoice(const QString& voice) { return QStringLiteral("espeak-ng has no voice %1").arg(voice); }
inline QString espeakSynthesisFailed(int code)
{
    return QStringLiteral("espeak-ng failed to synthesize (error %1)").arg(code);
}
inline QString noSoundOutputConnected() { return QStringLiteral("No sound output is connected to the speech engine."); }
inline QString noSoundOutput() { return QStringLiteral("No sound output is available."); }
inline QString speechNotPlayedToItsEnd() { return QStringLiteral("The speech was not played to its end."); }
inline QString exportCancelled() { return QStringLiteral("The export was cancelled."); }
inline QString speechWorkerFailed() { return QStringLiteral("A speech worker ended without its sound."); }
inline QString speechWorkerNotStarted(const QString& program, const QString& why)
{
    return QStringLiteral("Cannot start the speech worker %1: %2").arg(program, why);
}
/** A voice whose engine gives no sound back (to be written to a file). */
inline QString noSoundBack() { return QStringLiteral("This voice gives no sound back to write to a file."); }

/** speech-dispatcher */
inline QString speechdNotAnswering() { return QStringLiteral("The speech-dispatcher server does not answer."); }
inline QString speechdNotSpeaking()
{
    return QStringLiteral("The speech-dispatcher server does not speak (has it no sound output?).");
}
inline QString speechdTextRefused() { return QStringLiteral("The speech-dispatcher server did not take the text."); }
inline QString speechdNoAddress(const QString& why)
{
    return QStringLiteral("No speech-dispatcher address: %1").arg(why);
}
inline QString speechdNotRunning(const QString& socket)
{
    return QStringLiteral("No speech-dispatcher server runs at %1").arg(socket);
}
// Ends without a full stop, like the messages that close with an inserted reason.
inline QString speechdTimedOut() { return QStringLiteral("The speech-dispatcher server did not answer in time"); }
inline QString speechdCannotConnect(const QString& why)
{
    return QStringLiteral("Cannot connect to speech-dispatcher: %1").arg(why);
}
inline QString speechdNoVoices() { return QStringLiteral("The speech-dispatcher server has no voices"); }
// Names the voice and tells the user what to choose instead, whereas noSoundBack() serves where no
// voice name is at hand.
inline QString speechdCannotExport(const QString& voice)
{
    return QStringLiteral("The voice \"%1\" speaks through speech-dispatcher, which gives no sound "
                          "back to write to a file. Choose an espeak-ng voice for the export.")
        .arg(voice);
}

/** The natural voices (ONNX Runtime) */
inline QString runtimeMissing()
{
    return QStringLiteral("ONNX Runtime is not installed (scripts/deps.sh installs it): the natural voices are not "
                          "available.");
}
inline QString runtimeNotLoaded(const QString& path, const QString& why)
{
    return QStringLiteral("ONNX Runtime could not be loaded from %1: %2").arg(path, why);
}
inline QString modelNotLoaded(const QString& path, const QString& why)
{
    return QStringLiteral("The voice model %1 could not be loaded: %2").arg(path, why);
}
inline QString noSuchFile() { return QStringLiteral("no such file"); }
inline QString notAVitsModel() { return QStringLiteral("not a VITS voice model (its inputs are not input, input_lengths, scales)"); }
inline QString badVoiceConfig(const QString& path, const QString& why)
{
    return QStringLiteral("The voice description %1 cannot be used: %2").arg(path, why);
}
inline QString naturalVoicesRemoved(const QString& why)
{
    return QStringLiteral("The natural voices were removed: %1").arg(why);
}
inline QString synthesisFailed(const QString& why) { return QStringLiteral("The natural voice failed: %1").arg(why); }

/** The sound file a speech is written to. */
inline QString cannotWrite(const QString& path, const QString& why)
{
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a path containing "%1" or "%2" would have its own characters replaced by the
    // reason.
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}
// The values are named in the order rate, bits, channels, for example "44100 Hz, 24 bit, 2
// channels". Chained arg() calls do no harm here, since numbers bring in no new place markers.
inline QString unsupportedFormat(int sampleRate, int bits, int channels)
{
    return QStringLiteral("Unsupported sound file format: %1 Hz, %2 bit, %3 channels")
        .arg(sampleRate)
        .arg(bits)
        .arg(channels);
}
inline QString notAFileName(const QString& path) { return QStringLiteral("Not a file name: %1").arg(path); }
inline QString cannotWriteInFolder(const QString& folder, const QString& why)
{
    // The folder is the first value and the reason the second; as in cannotWrite(), a single arg()
    // call keeps percent signs in the folder's name intact.
    return QStringLiteral("Cannot write in the folder %1: %2").arg(folder, why);
}
inline QString cannotReplace(const QString& path, const QString& why)
{
    // Used for the last step of an export, when the finished file cannot be moved over path.
    return QStringLiteral("Cannot replace %1: %2").arg(path, why);
}

} // namespace lumora::speechtexts
