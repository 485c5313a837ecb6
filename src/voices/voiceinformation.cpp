#include "voices/voiceinformation.h"

#include "common/languagetag.h"
#include "voices/texts.h"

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

int findServerVoice(const QList<VoiceInfo>& voices, langtag::Spoken spoken)
{
    for (qsizetype i = 0; i < voices.size(); ++i) {
        if (voices[i].backend == kSpeechd && langtag::spokenOf(voices[i].language) == spoken)
            return int(i);
    }
    return -1;
}

} // namespace

QList<VoiceInformationRow> voiceInformationRows(const QList<VoiceInfo>& voices)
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
         QStringLiteral("speechd_mandarin.mp3"), QStringLiteral("cmn"), findServerVoice(voices, langtag::Spoken::Mandarin)},
        {rowCaption(voicestexts::serverCantoneseName()), QStringLiteral("speechd_cantonese"),
         QStringLiteral("speechd_cantonese.mp3"), QStringLiteral("yue"), findServerVoice(voices, langtag::Spoken::Cantonese)},
    };
    return rows;
}

QString sampleSentence(const QString& language)
{
    if (langtag::isCantonese(language))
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
