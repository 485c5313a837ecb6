// The translators of each language: Qt's own texts (the standard buttons of a message box and a button box)
// and Lumora's .ui texts, chosen from the locale variables as the program chooses them at start-up.
#include "app/translations.h"
#include "settings/settingsfile.h"
#include "support/tempdatafolder.h"
#include "support/widgetaudit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct LanguageCase {
    const char* name;
    const char* lang; // LANG, LANGUAGE and the other locale variables unset
    const char* setting;
    UiLanguage language;
    const char* cancel;    // Qt's Cancel button
    const char* fileMenu;  // the main window's File menu
    const char* closeText; // the drafts window's close button
};

const LanguageCase kLanguages[] = {
    {"SimplifiedFromTheLocale", "zh_CN.UTF-8", "auto", UiLanguage::SimplifiedChinese, "取消", "文件(&F)", "关闭"},
    {"EnglishFromTheLocale", "en_US.UTF-8", "auto", UiLanguage::English, "Cancel", "&File", "Close"},
    {"TaiwanFromTheLocale", "zh_TW.UTF-8", "", UiLanguage::TraditionalTaiwan, "取消", "檔案(&F)", "關閉"},
    {"HongKongFromTheLocale", "zh_HK.UTF-8", "auto", UiLanguage::TraditionalHongKong, "取消", "文件(&F)", "關閉"},
    {"EnglishFromTheSetting", "zh_CN.UTF-8", "en", UiLanguage::English, "Cancel", "&File", "Close"},
    {"HongKongFromTheSetting", "en_US.UTF-8", "zh_HK", UiLanguage::TraditionalHongKong, "取消", "文件(&F)", "關閉"},
};

class Translations : public ::testing::TestWithParam<LanguageCase> {
protected:
    void TearDown() override { removeUiTranslations(*QCoreApplication::instance()); }
};

TEST_P(Translations, QtAndLumoraSpeakTheChosenLanguage)
{
    const LanguageCase& c = GetParam();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    qputenv("LANG", c.lang);
    test::TempDataFolder folder;
    folder.writeSettings(QByteArray("[System]\r\nUiLanguage=") + c.setting + "\r\n");
    // As the program's start does it.
    const UiLanguage language =
        chooseUiLanguage(SettingsFile(folder.settingsPath()).readText(keys::UiLanguage), desktopUiLanguage());
    ASSERT_EQ(language, c.language);
    ASSERT_TRUE(installUiTranslations(*QCoreApplication::instance(), language))
        << "qt6-translations-l10n installed, the .qm files in the resources?";

    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("文章已被修改，要保存吗？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    const bool english = language == UiLanguage::English;
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().contains(QLatin1String("Yes")), english);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().contains(QLatin1String("OK")), english);

    EXPECT_EQ(QCoreApplication::translate("Tf_speaker", "文件(&F)"), QString::fromUtf8(c.fileMenu));
    EXPECT_EQ(QCoreApplication::translate("TFadddraft", "关闭"), QString::fromUtf8(c.closeText));
}

INSTANTIATE_TEST_SUITE_P(Languages, Translations, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every text of every .ui file has a translation in each language, English without a Chinese character left.
// A new window's texts come into lumora_en.ts with the target lumora_update_translations; this lists the
// ones still to translate.
TEST(Translations, EveryUiTextHasATranslationInEachLanguage)
{
    const QList<test::UiText> texts = test::uiTexts();
    ASSERT_FALSE(texts.isEmpty()) << "the build collects the .ui texts into translations/lumora_source.ts";
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const char* code : {"en", "zh_TW", "zh_HK"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/lumora_%1.qm").arg(QLatin1String(code)))) << code;
        QStringList missing;
        for (const test::UiText& t : texts) {
            const QString translation =
                translator.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData(),
                                     t.comment.isEmpty() ? nullptr : t.comment.toUtf8().constData());
            if (translation.isEmpty() || (QLatin1String(code) == QLatin1String("en") && translation.contains(han)))
                missing.append(t.context + QStringLiteral(" | ") + t.source);
        }
        EXPECT_TRUE(missing.isEmpty()) << code << ": .ui texts without a translation:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
}

// The generated Traditional texts: OpenCC's phrases and region forms, with the reviewed corrections.
TEST(Translations, TraditionalTextsComeFromOpenCCWithTheReviewedCorrections)
{
    const struct {
        const char* context;
        const char* source;
        const char* taiwan;
        const char* hongKong;
    } cases[] = {
        {"Tf_speaker", "关闭", "關閉", "關閉"},
        // the region's words: Taiwan saves (儲存) files (檔案), Hong Kong keeps 保存 and 文件
        {"Tf_speaker", "保存当前文件", nullptr, nullptr},
        {"TFadddraft", "保存当前文件", "儲存當前檔案", "保存當前文件"},
        {"TFadddraft", "粘贴(V) CTRL+V", "貼上(V) CTRL+V", "粘貼(V) CTRL+V"},
        // corrected: 表格 is not 錶格 (a watch), a repeated reading not a program's 迴圈, Find not a query
        {"Tf_speaker", "显示表格", "顯示表格", "顯示表格"},
        {"Tf_speaker", "全文循环朗读", "全文循環朗讀", "全文循環朗讀"},
        {"Tf_speaker", "查找内容", "尋找內容", "查找內容"},
        {"Tf_speaker", "撤销 (&Z)  Ctrl+Z", "復原 (&Z)  Ctrl+Z", "撤銷 (&Z)  Ctrl+Z"},
        // the text around a corrected phrase still goes through OpenCC
        {"TFdelaytime",
         "注意：句中出现表格中的符号，便会停顿。可以设置停顿毫秒数。符号\"."
         "\"没有在表格中会读\"点\"，在表格中则会停顿。可在表格中点右键新增或删除。",
         "注意：句中出現表格中的符號，便會停頓。可以設定停頓毫秒數。符號\"."
         "\"沒有在表格中會讀\"點\"，在表格中則會停頓。可在表格中點右鍵新增或刪除。",
         "注意：句中出現表格中的符號，便會停頓。可以設置停頓毫秒數。符號\"."
         "\"沒有在表格中會讀\"點\"，在表格中則會停頓。可在表格中點右鍵新增或刪除。"},
    };
    QTranslator taiwan;
    QTranslator hongKong;
    ASSERT_TRUE(taiwan.load(QStringLiteral(":/i18n/lumora_zh_TW.qm")));
    ASSERT_TRUE(hongKong.load(QStringLiteral(":/i18n/lumora_zh_HK.qm")));
    for (const auto& c : cases) {
        EXPECT_EQ(taiwan.translate(c.context, c.source), QString::fromUtf8(c.taiwan ? c.taiwan : "")) << c.source;
        EXPECT_EQ(hongKong.translate(c.context, c.source), QString::fromUtf8(c.hongKong ? c.hongKong : "")) << c.source;
    }
    // Numbers and formats are no text to translate: the window shows them as they are.
    EXPECT_TRUE(taiwan.translate("Tf_sch", "HH:mm").isEmpty());
}

TEST(Translations, RemovingThemBringsBackQtsEnglishAndTheSource)
{
    QCoreApplication& app = *QCoreApplication::instance();
    ASSERT_TRUE(installUiTranslations(app, UiLanguage::TraditionalTaiwan));
    EXPECT_EQ(QCoreApplication::translate("Tf_speaker", "关闭"), QStringLiteral("關閉"));
    removeUiTranslations(app);
    EXPECT_EQ(QCoreApplication::translate("Tf_speaker", "关闭"), QStringLiteral("关闭"));
    EXPECT_TRUE(
        QDialogButtonBox(QDialogButtonBox::Ok).button(QDialogButtonBox::Ok)->text().contains(QLatin1String("OK")));
    EXPECT_TRUE(app.findChildren<QTranslator*>().isEmpty());
}

} // namespace
