#include "voices/voiceinformation.h"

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
    // Captions padded as the window lines them up: name, blanks, "是否安装".
    auto caption = [](const QString& name) { return name.leftJustified(24, QLatin1Char(' ')) + QStringLiteral("是否安装"); };
    QList<VoiceInformationRow> rows{
        {caption(QStringLiteral("Lumora普通话女声")), QStringLiteral("mandarin_female"),
         QStringLiteral("mandarin_female.mp3"), QStringLiteral("cmn"),
         findDescription(voices, QStringLiteral("Lumora Mandarin Female"))},
        {caption(QStringLiteral("Lumora普通话男声")), QStringLiteral("mandarin_male"),
         QStringLiteral("mandarin_male.mp3"), QStringLiteral("cmn"),
         findDescription(voices, QStringLiteral("Lumora Mandarin Male"))},
        {caption(QStringLiteral("Lumora粤语女声")), QStringLiteral("cantonese_female"),
         QStringLiteral("cantonese_female.mp3"), QStringLiteral("yue"),
         findDescription(voices, QStringLiteral("Lumora Cantonese Female"))},
        {caption(QStringLiteral("Lumora粤语男声")), QStringLiteral("cantonese_male"),
         QStringLiteral("cantonese_male.mp3"), QStringLiteral("yue"),
         findDescription(voices, QStringLiteral("Lumora Cantonese Male"))},
        {caption(QStringLiteral("speech-dispatcher普通话")), QStringLiteral("speechd_mandarin"),
         QStringLiteral("speechd_mandarin.mp3"), QStringLiteral("cmn"), findServerVoice(voices, &isMandarinTag)},
        {caption(QStringLiteral("speech-dispatcher粤语")), QStringLiteral("speechd_cantonese"),
         QStringLiteral("speechd_cantonese.mp3"), QStringLiteral("yue"), findServerVoice(voices, &isCantoneseTag)},
    };
    return rows;
}

QString sampleSentence(const QString& language)
{
    if (isCantoneseTag(language))
        return QStringLiteral("各位顧客，歡迎光臨，祝你購物愉快。");
    return QStringLiteral("各位顾客，欢迎光临，祝您购物愉快。");
}

QStringList voiceNoticeLines()
{
    return {
        QStringLiteral("尊敬的用户，您好！"),
        QStringLiteral("       本软件使用这台电脑上已安装的语音朗读文本。本软件自带普通话和粤语语音，"),
        QStringLiteral("随时可用；下表列出推荐的中文语音及其是否已安装。"),
        QStringLiteral("如需更多语音，在 Debian、Ubuntu 等系统上可安装以下软件包："),
        QStringLiteral("speech-dispatcher、speech-dispatcher-espeak-ng、espeak-ng-data，"),
        QStringLiteral("例如：sudo apt install speech-dispatcher speech-dispatcher-espeak-ng"),
        QStringLiteral("安装后重新启动本软件，新的语音即出现在语音列表中。"),
    };
}

QString introductionFemale()
{
    return QStringLiteral("您好，欢迎使用Lumora文本朗读软件。我是普通话女声。");
}

QString introductionMale()
{
    return QStringLiteral("我是普通话男声，我们为商场、车站和店铺播送通知与广告。");
}

int lumoraMandarinVoice(const QList<VoiceInfo>& voices, const QString& gender)
{
    return findDescription(voices, gender == QLatin1String("male") ? QStringLiteral("Lumora Mandarin Male")
                                                                  : QStringLiteral("Lumora Mandarin Female"));
}

} // namespace lumora
