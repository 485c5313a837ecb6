// The windows' language: from the desktop's locale variables, or from the setting that overrides them.
#include "app/translations.h"
#include "settings/settingsfile.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

#include <utility>

using namespace lumora;

namespace {

TEST(UiLanguage, FollowsTheLocaleName)
{
    const struct {
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
        {"zh_CN.GB18030", UiLanguage::SimplifiedChinese},
        {"zh_SG.UTF-8", UiLanguage::SimplifiedChinese},
        {"zh", UiLanguage::SimplifiedChinese},
        {"zh_Hans_CN", UiLanguage::SimplifiedChinese},
        {"zh_TW.UTF-8", UiLanguage::TraditionalTaiwan},
        {"zh_TW", UiLanguage::TraditionalTaiwan},
        {"zh_Hant", UiLanguage::TraditionalTaiwan},
        {"zh_HK.UTF-8", UiLanguage::TraditionalHongKong},
        {"zh_HK.BIG5-HKSCS", UiLanguage::TraditionalHongKong},
        {"zh_MO.UTF-8", UiLanguage::TraditionalHongKong},
        // Hong Kong in simplified characters asks for simplified ones.
        {"zh_Hans_HK", UiLanguage::SimplifiedChinese},
        {"en_US.UTF-8", UiLanguage::English},
        {"en_GB.UTF-8@euro", UiLanguage::English},
        {"de_DE.UTF-8", UiLanguage::English},
        {"ja_JP.UTF-8", UiLanguage::English},
        {"C.UTF-8", UiLanguage::English},
        {"C", UiLanguage::English},
        {"POSIX", UiLanguage::English},
        {"", UiLanguage::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uiLanguageForLocale(QString::fromLatin1(c.locale)), c.language) << c.locale;
}

TEST(UiLanguage, TakesTheDesktopsLanguageListThenTheLocaleVariablesInTheCLibrarysOrder)
{
    const struct {
        const char* language; // LANGUAGE
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* locale; // desktopLocaleName
        UiLanguage chosen;  // desktopUiLanguage
    } cases[] = {
        {nullptr, nullptr, nullptr, "zh_HK.UTF-8", "zh_HK.UTF-8", UiLanguage::TraditionalHongKong},
        {nullptr, nullptr, "zh_TW.UTF-8", "en_US.UTF-8", "zh_TW.UTF-8", UiLanguage::TraditionalTaiwan},
        {nullptr, "en_US.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", UiLanguage::English},
        // An empty variable counts as not set.
        {"", "", "", "zh_CN.UTF-8", "zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
        {nullptr, nullptr, nullptr, nullptr, "", UiLanguage::English},
        // The list's first Chinese or English entry, before the locale; other languages are passed over.
        {"zh_TW:zh_CN:en", nullptr, nullptr, "C.UTF-8", "C.UTF-8", UiLanguage::TraditionalTaiwan},
        {"fr:de:en_GB", nullptr, nullptr, "zh_CN.UTF-8", "zh_CN.UTF-8", UiLanguage::English},
        {"fr", "zh_HK.UTF-8", nullptr, nullptr, "zh_HK.UTF-8", UiLanguage::TraditionalHongKong},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        const std::pair<const char*, const char*> variables[] = {
            {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        for (const auto& [name, value] : variables) {
            if (value)
                env.insert(QLatin1String(name), QString::fromLatin1(value));
        }
        EXPECT_EQ(desktopLocaleName(env), QString::fromLatin1(c.locale)) << c.locale;
        EXPECT_EQ(desktopUiLanguage(env), c.chosen) << (c.language ? c.language : "") << " " << c.locale;
    }
}

TEST(UiLanguage, TheSettingOverridesTheDesktopUnlessItIsAutoOrUnknown)
{
    const struct {
        const char* setting;
        UiLanguage desktop;
        UiLanguage language;
    } cases[] = {
        {"zh_CN", UiLanguage::English, UiLanguage::SimplifiedChinese},
        {"zh_TW", UiLanguage::SimplifiedChinese, UiLanguage::TraditionalTaiwan},
        {"zh_HK", UiLanguage::TraditionalTaiwan, UiLanguage::TraditionalHongKong},
        {"en", UiLanguage::SimplifiedChinese, UiLanguage::English},
        {"EN", UiLanguage::SimplifiedChinese, UiLanguage::English},
        {"auto", UiLanguage::TraditionalHongKong, UiLanguage::TraditionalHongKong},
        {"", UiLanguage::TraditionalTaiwan, UiLanguage::TraditionalTaiwan},
        {"klingon", UiLanguage::SimplifiedChinese, UiLanguage::SimplifiedChinese},
        {"klingon", UiLanguage::English, UiLanguage::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseUiLanguage(QString::fromLatin1(c.setting), c.desktop), c.language) << c.setting;
}

TEST(UiLanguage, IsReadFromTheSystemSectionAndIsAutoWhenMissing)
{
    test::TempDataFolder folder;
    SettingsFile settings(folder.settingsPath());
    EXPECT_EQ(settings.readText(keys::UiLanguage), QStringLiteral("auto"));
    folder.writeSettings("[System]\r\nUiLanguage=zh_HK\r\n");
    EXPECT_EQ(chooseUiLanguage(settings.readText(keys::UiLanguage), UiLanguage::English),
              UiLanguage::TraditionalHongKong);
    ASSERT_TRUE(settings.write(keys::UiLanguage, uiLanguageCode(UiLanguage::English)));
    EXPECT_EQ(SettingsFile(folder.settingsPath()).readText(keys::UiLanguage), QStringLiteral("en"));
}

} // namespace
