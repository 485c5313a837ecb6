#include "voices/voiceinformation.h"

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
         QStringLiteral("speechd_mandarin.mp3"), QStringLiteral("cmn"), findServerVoice(voices, &isMandarinTag)},
        {rowCaption(voicestexts::serverCantoneseName()), QStringLiteral("speechd_cantonese"),
         QStringLiteral("speechd_cantonese.mp3"), QStringLiteral("yue"), findServerVoice(voices, &isCantoneseTag)},
    };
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
    if (isCantoneseTag(language))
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
    return findDescription(voices, gender == QLatin1String("male") ? QStringLiteral("Lumora Mandarin Male")
                                                                  : QStringLiteral("Lumora Mandarin Female"));
}

} // namespace lumora
