// The windows' language: from the desktop's locale variables, or from the setting that overrides them.
#include "app/translations.h"
#include "settings/settingsfile.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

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

TEST(UiLanguage, TakesTheLocaleVariablesInTheCLibrarysOrder)
{
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "zh_HK.UTF-8", "zh_HK.UTF-8"},
        {nullptr, "zh_TW.UTF-8", "en_US.UTF-8", "zh_TW.UTF-8"},
        {"en_US.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8"},
        // An empty variable counts as not set.
        {"", "", "zh_CN.UTF-8", "zh_CN.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("fr_FR")); // gettext's list, not the locale
        if (c.lcAll)
            env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.lcAll));
        if (c.lcMessages)
            env.insert(QStringLiteral("LC_MESSAGES"), QString::fromLatin1(c.lcMessages));
        if (c.lang)
            env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        EXPECT_EQ(desktopLocaleName(env), QString::fromLatin1(c.expected)) << c.expected;
    }
}

TEST(UiLanguage, TheSettingOverridesTheLocaleUnlessItIsAutoOrUnknown)
{
    const struct {
        const char* setting;
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"zh_CN", "en_US.UTF-8", UiLanguage::SimplifiedChinese},
        {"zh_TW", "zh_CN.UTF-8", UiLanguage::TraditionalTaiwan},
        {"zh_HK", "zh_TW.UTF-8", UiLanguage::TraditionalHongKong},
        {"en", "zh_CN.UTF-8", UiLanguage::English},
        {"EN", "zh_CN.UTF-8", UiLanguage::English},
        {"auto", "zh_HK.UTF-8", UiLanguage::TraditionalHongKong},
        {"", "zh_TW.UTF-8", UiLanguage::TraditionalTaiwan},
        {"klingon", "zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
        {"klingon", "C.UTF-8", UiLanguage::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseUiLanguage(QString::fromLatin1(c.setting), QString::fromLatin1(c.locale)), c.language)
            << c.setting << " " << c.locale;
}

TEST(UiLanguage, IsReadFromTheSystemSectionAndIsAutoWhenMissing)
{
    test::TempDataFolder folder;
    SettingsFile settings(folder.settingsPath());
    EXPECT_EQ(settings.readText(keys::UiLanguage), QStringLiteral("auto"));
    folder.writeSettings("[System]\r\nUiLanguage=zh_HK\r\n");
    EXPECT_EQ(chooseUiLanguage(settings.readText(keys::UiLanguage), QStringLiteral("en_US.UTF-8")),
              UiLanguage::TraditionalHongKong);
    ASSERT_TRUE(settings.write(keys::UiLanguage, uiLanguageCode(UiLanguage::English)));
    EXPECT_EQ(SettingsFile(folder.settingsPath()).readText(keys::UiLanguage), QStringLiteral("en"));
}

} // namespace
