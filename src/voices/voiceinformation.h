#pragma once

#include "speech/speechengine.h"
#include "voices/modeldownload.h"
#include "voices/texts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

/** One row of the voice information window: a recommended Chinese voice and whether it is here. */
struct VoiceInformationRow {
    QString caption;    ///< the row's caption, ending in "是否安装"
    QString name;       ///< the stem of its controls' names: chk_<name>, sb_<name>
    QString sampleFile; ///< the recorded sample looked for in the share folder
    QString language;   ///< "cmn" or "yue": the sample sentence's language
    int voiceIndex = -1; ///< the voice in the engine's list; -1 when Lumora's engines do not offer it
    /** Installed on the computer though Lumora's engines do not offer it now (the server was not running). */
    bool installedElsewhere = false;

    /** Lumora can speak with it: the voice is in the engine's list. */
    bool speakable() const { return voiceIndex >= 0; }
    /** What 是否安装 says: the voice is in the engine's list, or installed with a server that was not running. */
    bool installed() const { return speakable() || installedElsewhere; }
    /** The status label's text: "是" or "否". */
    QString status() const { return voicestexts::installed(installed()); }
};

/**
 * What of speech-dispatcher is installed on the computer, whether or not its server runs: Lumora connects
 * only to a running server (it never starts one), so its voice list can lack voices that are there.
 */
struct ServerInstallation {
    bool mandarin = false;  ///< a module that speaks Mandarin
    bool cantonese = false; ///< a module that speaks Cantonese
};

/**
 * Looks on disk: the speech-dispatcher program with its espeak-ng module (which speaks both Mandarin and
 * Cantonese) in one of modulesFolders (empty: Debian's folders).
 */
ServerInstallation findServerInstallation(const QStringList& modulesFolders = {});

/**
 * The rows of the voice information window for the engine's voices: Lumora's own Mandarin and Cantonese
 * voices, female and male, then the first Mandarin and the first Cantonese voice that speech-dispatcher's
 * modules offer (Mandarin and Cantonese as common/languagetag.h reads the voices' tags). A server row
 * whose voice is not in the list is still "是" when server says it is installed; any other row whose
 * voice is not in the list is "否".
 */
QList<VoiceInformationRow> voiceInformationRows(const QList<VoiceInfo>& voices, ServerInstallation server = {});

/** A natural voice the window offers: its row (installed when the engine lists its model) and its download. */
struct NaturalVoiceRow {
    VoiceInformationRow row;
    DownloadableVoice voice;
};

/** A row for each voice of downloadableVoices(), in that order; the engine's voice of its model when listed. */
QList<NaturalVoiceRow> naturalVoiceRows(const QList<VoiceInfo>& voices);

/** The short sentence a row's sample speaks when no recorded sample is there (Cantonese, English or Mandarin). */
QString sampleSentence(const QString& language);

/** The notice of the window, line by line, the greeting first. */
QStringList voiceNoticeLines();

/** The introduction the about box speaks when there is no "introduce.mp3": female, then male. */
QString introductionFemale();
QString introductionMale();

/** The index of Lumora's own Mandarin voice of a gender ("female", "male"); -1 when there is none. */
int lumoraMandarinVoice(const QList<VoiceInfo>& voices, const QString& gender);

} // namespace lumora
