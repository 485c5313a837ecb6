#include "voices/voiceinformation.h"

#include "common/languagetag.h"
#include "voices/texts.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace lumora {

namespace {

const QString kSpeechd = QStringLiteral("speech-dispatcher");

// The comparison is exact and case-sensitive, so a description that differs in one letter counts
// as not installed.
int findDescription(const QList<VoiceInfo>& voices, const QString& description)
{
    for (qsizetype i = 0; i < voices.size(); ++i) {
        if (voices[i].description == description)
            return int(i);
    }
    return -1;
}

int findServerVoice(const QList<VoiceInfo>& voices, langtag::Spoken spoken)
{
    for (qsizetype i = 0; i < voices.size(); ++i) {
        if (voices[i].backend == kSpeechd && langtag::spokenOf(voices[i].language) == spoken)
            return int(i);
    }
    return -1;
}

} // namespace

ServerInstallation findServerInstallation(const QStringList& modulesFolders)
{
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty())
        return {};
    const QStringList folders = modulesFolders.isEmpty()
                                    ? QStringList{QStringLiteral("/usr/lib/speech-dispatcher-modules"),
                                                  QStringLiteral("/usr/lib/x86_64-linux-gnu/speech-dispatcher-modules"),
                                                  QStringLiteral("/usr/local/lib/speech-dispatcher-modules")}
                                    : modulesFolders;
    for (const QString& folder : folders) {
        for (const char* module : {"sd_espeak-ng", "sd_espeak-ng-mbrola"}) {
            if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(module)).isExecutable())
                return {true, true};
        }
    }
    return {};
}

QList<VoiceInformationRow> voiceInformationRows(const QList<VoiceInfo>& voices, ServerInstallation server)
{
    using voicestexts::rowCaption;
    QList<VoiceInformationRow> rows{
        {rowCaption(voicestexts::mandarinFemaleName()), QStringLiteral("mandarin_female"),
         QStringLiteral("mandarin_female.mp3"), QStringLiteral("cmn"),
         findDescription(voices, QStringLiteral("Lumora Mandarin Female"))},
        {rowCaption(voicestexts::mandarinMaleName()), QStringLiteral("mandarin_male"),
         QStringLiteral("mandarin_male.mp3"), QStringLiteral("cmn"),
         findDescription(voices, QStringLiteral("Lumora Mandarin Male"))},
        {rowCaption(voicestexts::cantoneseFemaleName()), QStringLiteral("cantonese_female"),
         QStringLiteral("cantonese_female.mp3"), QStringLiteral("yue"),
         findDescription(voices, QStringLiteral("Lumora Cantonese Female"))},
        {rowCaption(voicestexts::cantoneseMaleName()), QStringLiteral("cantonese_male"),
         QStringLiteral("cantonese_male.mp3"), QStringLiteral("yue"),
         findDescription(voices, QStringLiteral("Lumora Cantonese Male"))},
        {rowCaption(voicestexts::serverMandarinName()), QStringLiteral("speechd_mandarin"),
         QStringLiteral("speechd_mandarin.mp3"), QStringLiteral("cmn"),
         findServerVoice(voices, langtag::Spoken::Mandarin)},
        {rowCaption(voicestexts::serverCantoneseName()), QStringLiteral("speechd_cantonese"),
         QStringLiteral("speechd_cantonese.mp3"), QStringLiteral("yue"),
         findServerVoice(voices, langtag::Spoken::Cantonese)},
    };
    rows[4].installedElsewhere = server.mandarin;
    rows[5].installedElsewhere = server.cantonese;
    return rows;
}

QList<NaturalVoiceRow> naturalVoiceRows(const QList<VoiceInfo>& voices)
{
    QList<NaturalVoiceRow> rows;
    for (const DownloadableVoice& voice : downloadableVoices()) {
        int index = -1;
        for (qsizetype i = 0; i < voices.size() && index < 0; ++i) {
            if (voices[i].model.compare(voice.name, Qt::CaseInsensitive) == 0)
                index = int(i);
        }
        QString stem = voice.name;
        stem.replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString language = voice.name.section(QLatin1Char('-'), 0, 0).replace(QLatin1Char('_'), QLatin1Char('-'));
        const QString name = voicestexts::naturalRowName(voice.language, voice.name)
                             + (voice.isDefault ? voicestexts::naturalDefault() : QString());
        rows.append({{voicestexts::rowCaption(name), QStringLiteral("natural_") + stem, stem + QStringLiteral(".mp3"),
                      language.startsWith(QLatin1String("zh")) ? QStringLiteral("cmn") : language, index},
                     voice});
    }
    return rows;
}

QString sampleSentence(const QString& language)
{
    if (langtag::isCantonese(language))
        return voicestexts::cantoneseSample();
    if (language.startsWith(QLatin1String("en"), Qt::CaseInsensitive))
        return voicestexts::englishSample();
    return voicestexts::mandarinSample();
}

QStringList voiceNoticeLines() { return voicestexts::noticeLines(); }

QString introductionFemale() { return voicestexts::introductionFemale(); }

QString introductionMale() { return voicestexts::introductionMale(); }

int lumoraMandarinVoice(const QList<VoiceInfo>& voices, const QString& gender)
{
    // Only the exact lower-case "male" selects the male voice; any other value, "Male" included,
    // looks for the female one.
    return findDescription(voices, gender == QLatin1String("male") ? QStringLiteral("Lumora Mandarin Male")
                                                                  : QStringLiteral("Lumora Mandarin Female"));
}

} // namespace lumora
