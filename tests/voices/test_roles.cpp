// The six reading roles: their voice names, captions and storage.
#include "support/tempdatafolder.h"

#include "settings/settingsfile.h"
#include "voices/readingroles.h"
#include "voices/voicecatalogue.h"

#include <gtest/gtest.h>

using namespace lumora;

struct RoleNameCase {
    const char* name;
    QString setting;
    QString voice;
};

class RoleVoiceNameTest : public ::testing::TestWithParam<RoleNameCase> {};

TEST_P(RoleVoiceNameTest, CutsTheLabelPrefix)
{
    // The extra row has the form a catalogue adds for a Lumora voice, and it lets the lumora_label
    // case find its label among the rows.
    QStringList rows = voiceNameTable();
    rows.append(QStringLiteral("男声 粤语  =Lumora Cantonese Male"));
    EXPECT_EQ(roleVoiceName(GetParam().setting, rows), GetParam().voice);
}

// The prefix is cut when its label occurs in the rows and " - " follows it. Without the blank
// after the dash, or with a label the rows lack, the setting is taken whole as the voice name.
// Blanks left around the name after the cut are removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleVoiceNameTest,
    ::testing::Values(
        RoleNameCase{"empty", QString(), QString()},
        RoleNameCase{"labelled", QStringLiteral("女声 国语 - VW Lily"), QStringLiteral("VW Lily")},
        RoleNameCase{"blanks_around_removed", QStringLiteral("男声 美英 -   Paul  "), QStringLiteral("Paul")},
        RoleNameCase{"lumora_label", QStringLiteral("男声 粤语 - Lumora Cantonese Male"),
                     QStringLiteral("Lumora Cantonese Male")},
        RoleNameCase{"bare_description", QStringLiteral("espeak-ng German"), QStringLiteral("espeak-ng German")},
        RoleNameCase{"label_without_dash_blank", QStringLiteral("女声 国语 -VW Lily"), QStringLiteral("女声 国语 -VW Lily")},
        RoleNameCase{"unknown_label", QStringLiteral("男声 火星 - Zork"), QStringLiteral("男声 火星 - Zork")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Roles, GetreaderGivesCaptionsAndVoiceNames)
{
    test::TempDataFolder folder(false);
    SettingsFile settings(folder.settingsPath());
    const RoleSet none = getreader(settings, voiceNameTable());
    // Roles count from 1 in the caption but from 0 in the arrays, so n = 1 checks captions[0]
    // against "[角色&1]".
    for (int n = 1; n <= kRoleCount; ++n) {
        EXPECT_EQ(none.captions[n - 1], QStringLiteral("[角色&%1]").arg(n));
        EXPECT_TRUE(none.voices[n - 1].isEmpty());
    }

    // Two of the texts are filled, one with a label and one bare. The others stay empty and are
    // saved that way.
    RoleTexts texts;
    texts[0] = QStringLiteral("女声 国语 - VW Lily");
    texts[1] = QStringLiteral("Bare Voice");
    ASSERT_TRUE(saveRoles(settings, texts));
    const RoleSet set = getreader(settings, voiceNameTable());
    // The caption keeps the whole stored entry, label included, while the voice name next to it
    // has the label cut off.
    EXPECT_EQ(set.captions[0], QStringLiteral("[角色&1]女声 国语 - VW Lily"));
    EXPECT_EQ(set.voices[0], QStringLiteral("VW Lily"));
    EXPECT_EQ(set.voices[1], QStringLiteral("Bare Voice"));
    EXPECT_EQ(set.captions[2], QStringLiteral("[角色&3]"));
    EXPECT_TRUE(set.voices[2].isEmpty());
    // The third role, index 2 in the arrays. QString compares null and empty as equal, so this
    // holds for an empty stored value as well as for an absent one.
    EXPECT_EQ(settings.readText(keys::reader3), QString());
}

TEST(Roles, RolesTabSelectsTheEqualEntry)
{
    const QStringList entries = {QStringLiteral("女声 国语 - VW Lily"), QStringLiteral("Bare Voice")};
    // Case is ignored, but the entry must match as a whole: the Kate entry shares its label with
    // the Lily entry and is still not found.
    EXPECT_EQ(roleEntryIndex(entries, QStringLiteral("bare voice")), 1);
    EXPECT_EQ(roleEntryIndex(entries, QStringLiteral("女声 国语 - VW Kate")), -1); // uninstalled: no selection
    EXPECT_EQ(roleEntryIndex(entries, QString()), -1);
}
