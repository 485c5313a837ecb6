#pragma once

#include <QString>
#include <QStringList>

/** The texts of the voices and roles the user is shown or hears, word for word. */
namespace lumora::voicestexts {

/**
 * The voice-name table: the label (女声 or 男声, a blank, the language), two blanks, "=" and the name that a
 * voice's description contains.
 */
inline QStringList voiceNameRows()
{
    return {
        QStringLiteral("女声 微软  =Microsoft Lili"),
        QStringLiteral("女声 国语  =VW Lily"),
        QStringLiteral("女声 国语  =Mei-Ling"),
        QStringLiteral("女声 微软  =HuiHui"),
        QStringLiteral("女声 国语  =VW Hui"),
        QStringLiteral("女声 国语  =IQ Cherry"),
        QStringLiteral("女声 国语  =IQ Annie"),
        QStringLiteral("女声 国语  =KiaoKun"),
        QStringLiteral("女声 粤语  =Sin-Ji_Full_22kHz"),
        QStringLiteral("女声 粤语  =HunYee"),
        QStringLiteral("女声 台语  =HanHan"),
        QStringLiteral("男声 国语  =Liang"),
        QStringLiteral("男声 国语  =Wang"),
        QStringLiteral("男声 微软  =Microsoft Simplified Chinese"),
        QStringLiteral("男声 国语  =IQ John"),
        QStringLiteral("女声 美英  =VW Kate"),
        QStringLiteral("女声 美英  =Microsoft Anna"),
        QStringLiteral("女声 美英  =Microsoft Mary"),
        QStringLiteral("女声 美英  =Julie"),
        QStringLiteral("女声 美英  =Kimberly"),
        QStringLiteral("女声 美英  =Kendra"),
        QStringLiteral("女声 美英  =Jennifer"),
        QStringLiteral("女声 英国  =Amy"),
        QStringLiteral("女声 英国  =Emma"),
        QStringLiteral("男声 美英  =Microsoft Mike"),
        QStringLiteral("男声 美英  =Microsoft Sam"),
        QStringLiteral("男声 美英  =Paul"),
        QStringLiteral("男声 美英  =Eric"),
        QStringLiteral("男声 美英  =Joey"),
        QStringLiteral("男声 美英  =Brian"),
        QStringLiteral("男声 韩语  =Junwoo"),
        QStringLiteral("男声 日语  =Show"),
        QStringLiteral("女声 日语  =Misaki"),
        QStringLiteral("女声 日语  =Kyoko"),
    };
}
/** The label words of the program's own voices, and their rows: kind, blank, language, two blanks, "=". */
inline QString femaleVoice() { return QStringLiteral("女声"); }
inline QString maleVoice() { return QStringLiteral("男声"); }
inline QString mandarin() { return QStringLiteral("国语"); }
inline QString cantonese() { return QStringLiteral("粤语"); }
inline QString americanEnglish() { return QStringLiteral("美英"); }
inline QString britishEnglish() { return QStringLiteral("英国"); }
inline QString ownVoiceRow(const QString& kind, const QString& language, const QString& description)
{
    return kind + QStringLiteral(" ") + language + QStringLiteral("  =") + description;
}
/** Between a row's label and the voice description in a display entry. */
inline QString entrySeparator() { return QStringLiteral("- "); }

/** The role menus and the settings dialog's role boxes: "[角色&n]" and the role's voice setting. */
inline QString roleMenuCaption(int n, const QString& setting)
{
    return QStringLiteral("[角色&") + QString::number(n) + u']' + setting;
}

/** The voice information window. */
inline QString windowTitle() { return QStringLiteral("使用须知"); }
inline QStringList noticeLines()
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
/** A row's caption: the voice's name padded to 24 characters, then "是否安装". */
inline QString rowCaption(const QString& name)
{
    return name.leftJustified(24, QLatin1Char(' ')) + QStringLiteral("是否安装");
}
inline QString mandarinFemaleName() { return QStringLiteral("Lumora普通话女声"); }
inline QString mandarinMaleName() { return QStringLiteral("Lumora普通话男声"); }
inline QString cantoneseFemaleName() { return QStringLiteral("Lumora粤语女声"); }
inline QString cantoneseMaleName() { return QStringLiteral("Lumora粤语男声"); }
inline QString serverMandarinName() { return QStringLiteral("speech-dispatcher普通话"); }
inline QString serverCantoneseName() { return QStringLiteral("speech-dispatcher粤语"); }
/** Whether a row's voice is installed. */
inline QString installed(bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); }
inline QString sampleButton() { return QStringLiteral("试听"); }
inline QString sampleHint() { return QStringLiteral("试听效果"); }
inline QString downloadLink1() { return QStringLiteral("语音库下载地址1"); }
inline QString downloadLink2() { return QStringLiteral("语音库下载地址2"); }
inline QString stopButton() { return QStringLiteral("停止"); }
inline QString notAgain() { return QStringLiteral("下次运行时不显示本画面"); }

/** The natural voices' part of the window. */
inline QString naturalVoicesTitle() { return QStringLiteral("自然语音（神经网络语音模型，需要时从模型库下载）："); }
inline QString naturalRowName(const QString& language, const QString& model)
{
    return QStringLiteral("自然语音%1 %2").arg(language, model);
}
inline QString naturalDefault() { return QStringLiteral("（推荐）"); }
inline QString downloadButton() { return QStringLiteral("下载"); }
inline QString downloadHint() { return QStringLiteral("从模型库下载此语音"); }
inline QString sizeLicenceSource(double megabytes, const QString& licence, const QString& source)
{
    return QStringLiteral("约 %1 MB，许可 %2，来源 %3").arg(megabytes, 0, 'f', 1).arg(licence, source);
}
inline QString downloading(double done, double total)
{
    return QStringLiteral("正在下载 %1 / %2 MB").arg(done, 0, 'f', 1).arg(total, 0, 'f', 1);
}
inline QString downloaded() { return QStringLiteral("已下载，重新启动本软件后即可使用。"); }
inline QString noRuntime() { return QStringLiteral("（未安装 ONNX Runtime，自然语音不可用）"); }

/** What a sample says when it has no recording: in Cantonese for a Cantonese voice, else in Mandarin. */
inline QString cantoneseSample() { return QStringLiteral("各位顧客，歡迎光臨，祝你購物愉快。"); }
inline QString mandarinSample() { return QStringLiteral("各位顾客，欢迎光临，祝您购物愉快。"); }
inline QString englishSample() { return QStringLiteral("Dear customers, welcome, and enjoy your shopping."); }
/** The introduction the about box speaks when there is no "introduce.mp3": female, then male. */
inline QString introductionFemale() { return QStringLiteral("您好，欢迎使用Lumora文本朗读软件。我是普通话女声。"); }
inline QString introductionMale() { return QStringLiteral("我是普通话男声，我们为商场、车站和店铺播送通知与广告。"); }

/** The header of the voice lists' second group, the voices of languages other than Chinese and English. */
inline QString otherLanguages() { return QStringLiteral("其他语言"); }

} // namespace lumora::voicestexts
