#include "voices/voiceinformation.h"

#include "voices/texts.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace lumora {

namespace {

const QString kSpeechd = QStringLiteral("speech-dispatcher");

int findDescription(const QList<VoiceInfo>& voices, const QString& description)
{
    for (qsizetype i = 0; i < voices.size(); ++i) {
        if (voices[i].description == description)
            return int(i);
    }
    return -1;
}

int findServerVoice(const QList<VoiceInfo>& voices, bool (*matches)(const QString&))
{
    for (qsizetype i = 0; i < voices.size(); ++i) {
        if (voices[i].backend == kSpeechd && matches(voices[i].language))
            return int(i);
    }
    return -1;
}

} // namespace

bool isCantoneseTag(const QString& tag)
{
    const QString t = tag.toLower();
    return t == QLatin1String("yue") || t.startsWith(QLatin1String("yue-")) || t == QLatin1String("zh-yue")
           || t.startsWith(QLatin1String("zh-yue-")) || t == QLatin1String("zh-hk")
           || t.startsWith(QLatin1String("zh-hant-hk"));
}

bool isMandarinTag(const QString& tag)
{
    const QString t = tag.toLower();
    if (isCantoneseTag(t))
        return false;
    return t == QLatin1String("cmn") || t.startsWith(QLatin1String("cmn-")) || t == QLatin1String("zh")
           || t.startsWith(QLatin1String("zh-"));
}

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
         QStringLiteral("speechd_mandarin.mp3"), QStringLiteral("cmn"), findServerVoice(voices, &isMandarinTag)},
        {rowCaption(voicestexts::serverCantoneseName()), QStringLiteral("speechd_cantonese"),
         QStringLiteral("speechd_cantonese.mp3"), QStringLiteral("yue"), findServerVoice(voices, &isCantoneseTag)},
    };
    rows[4].installedElsewhere = server.mandarin;
    rows[5].installedElsewhere = server.cantonese;
    return rows;
}

QString sampleSentence(const QString& language)
{
    if (isCantoneseTag(language))
        return voicestexts::cantoneseSample();
    return voicestexts::mandarinSample();
}

QStringList voiceNoticeLines() { return voicestexts::noticeLines(); }

QString introductionFemale() { return voicestexts::introductionFemale(); }

QString introductionMale() { return voicestexts::introductionMale(); }

int lumoraMandarinVoice(const QList<VoiceInfo>& voices, const QString& gender)
{
    return findDescription(voices, gender == QLatin1String("male") ? QStringLiteral("Lumora Mandarin Male")
                                                                  : QStringLiteral("Lumora Mandarin Female"));
}

} // namespace lumora
