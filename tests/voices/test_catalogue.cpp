// The voice lists: labels from the voice-name table, the three lists in the engine's order, the stored choice.
#include "support/tempdatafolder.h"

#include "settings/settingsfile.h"
#include "common/text.h"
#include "voices/voicecatalogue.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {
// Leaves language and gender empty unless they are given, so a case can show that a label comes
// from the voice name alone, as "Kyoko Premium" does further down.
VoiceInfo voice(const char* description, const char* language = "", const char* gender = "")
{
    return {QString::fromUtf8(description), QString::fromUtf8(language), QString::fromUtf8(gender),
            QStringLiteral("espeak-ng")};
}
} // namespace

TEST(VoiceNameTable, HasItsThirtyFourRowsInOrder)
{
    const QStringList& rows = voiceNameTable();
    // Asserted rather than expected, because the lookups below index into the list.
    ASSERT_EQ(rows.size(), 34);
    EXPECT_EQ(rows.first(), QStringLiteral("女声 微软  =Microsoft Lili"));
    EXPECT_EQ(rows[8], QStringLiteral("女声 粤语  =Sin-Ji_Full_22kHz"));
    EXPECT_EQ(rows.last(), QStringLiteral("女声 日语  =Kyoko"));
    // A label measures ten in GB length: two Chinese characters count four, the blank one, two
    // more characters four, and one blank before the equals sign makes the last. The second blank
    // of the row is not part of it.
    for (const QString& row : rows) {
        EXPECT_EQ(text::gbLength(rowLabel(row)), 10) << row.toStdString();
        EXPECT_FALSE(rowVoiceName(row).isEmpty()) << row.toStdString();
    }
}

struct EntryCase {
    const char* name;
    QString description;
    QString entry;
};

class DisplayEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DisplayEntryTest, FirstMatchingRowGivesTheLabel)
{
    const EntryCase& c = GetParam();
    const QString entry = displayEntry(c.description, voiceNameTable());
    EXPECT_EQ(entry, c.entry);
    // A description without a matching row comes back unchanged and has no prefix to measure. With
    // a match, "女声 国语 - " is 8 characters but 12 in GB length, since its four Chinese characters
    // count double: 4 + 1 + 4 + 3.
    if (entry != c.description) {
        EXPECT_EQ(text::gbLength(entry.left(8)), 12); // the label prefix the roles and the export rely on
    }
}

// With two table names in one description the order of the rows decides, not the position in the
// text: Mei-Ling stands first in the description, yet Microsoft Lili wins because it is the first
// row.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayEntryTest,
    ::testing::Values(
        EntryCase{"table_name", QStringLiteral("VW Lily"), QStringLiteral("女声 国语 - VW Lily")},
        EntryCase{"no_table_name", QStringLiteral("Some Other Voice"), QStringLiteral("Some Other Voice")},
        EntryCase{"two_names_first_row_wins", QStringLiteral("Mei-Ling and Microsoft Lili"),
                  QStringLiteral("女声 微软 - Mei-Ling and Microsoft Lili")},
        EntryCase{"case_sensitive", QStringLiteral("Microsoft Huihui Desktop"), QStringLiteral("Microsoft Huihui Desktop")},
        EntryCase{"substring", QStringLiteral("ScanSoft Sin-Ji_Full_22kHz"),
                  QStringLiteral("女声 粤语 - ScanSoft Sin-Ji_Full_22kHz")},
        EntryCase{"empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceCatalogue, LabelsLumoraVoicesFromWhatTheEngineReports)
{
    // Covers both sources of a label. The five Lumora voices get theirs from language and gender,
    // Kyoko from the name table, and the German voice fits neither, so it stays bare.
    const QList<VoiceInfo> voices = {
        voice("Lumora Mandarin Female", "cmn", "female"), voice("Lumora Mandarin Male", "cmn", "male"),
        voice("Lumora Cantonese Male", "yue", "male"),    voice("Lumora English (US) Female", "en-US", "female"),
        voice("Lumora English (GB) Male", "en-GB", "male"), voice("espeak-ng German", "de", ""),
        voice("Kyoko Premium"),
    };
    const VoiceCatalogue c(voices);
    EXPECT_EQ(c.displayEntries(),
              (QStringList{QStringLiteral("女声 国语 - Lumora Mandarin Female"),
                           QStringLiteral("男声 国语 - Lumora Mandarin Male"),
                           QStringLiteral("男声 粤语 - Lumora Cantonese Male"),
                           QStringLiteral("女声 美英 - Lumora English (US) Female"),
                           QStringLiteral("男声 英国 - Lumora English (GB) Male"), QStringLiteral("espeak-ng German"),
                           QStringLiteral("女声 日语 - Kyoko Premium")}));
    EXPECT_EQ(c.descriptions().size(), voices.size());
    EXPECT_EQ(c.description(2), QStringLiteral("Lumora Cantonese Male"));
    // Each of the five Lumora voices adds a row behind the fixed 34, so index 34 is the first
    // added one. The German voice and Kyoko add none.
    EXPECT_EQ(c.rows().size(), 34 + 5);
    EXPECT_EQ(c.rows()[34], QStringLiteral("女声 国语  =Lumora Mandarin Female"));
    // Building the catalogue selects nothing; a choice has to be set or restored separately.
    EXPECT_EQ(c.currentIndex(), -1);
}

TEST(VoiceCatalogue, ListsChineseAndEnglishVoicesFirstAndKeepsTheEnginesIndices)
{
    // As the engines enumerate them: another language first, Chinese and English voices among the rest.
    const QList<VoiceInfo> voices = {
        voice("espeak-ng Afrikaans", "af", ""),         voice("Lumora Mandarin Female", "cmn", "female"),
        voice("espeak-ng Japanese", "ja", ""),          voice("espeak-ng English (Caribbean)", "en-029", ""),
        voice("espeak-ng Hakka Chinese", "hak", ""),    voice("Desktop Chinese (Taiwan)", "zh-TW", ""),
        voice("espeak-ng Enga", "enq", ""),             voice("Unknown language voice"),
    };
    const VoiceCatalogue c(voices);
    EXPECT_EQ(c.listedOrder(), (QList<int>{1, 3, 4, 5, 0, 2, 6, 7}));
    EXPECT_EQ(c.firstGroupSize(), 4);
    EXPECT_EQ(c.listedEntries(),
              (QStringList{c.entry(1), c.entry(3), c.entry(4), c.entry(5), QStringLiteral("其他语言"), c.entry(0),
                           c.entry(2), c.entry(6), c.entry(7)}));
    EXPECT_EQ(c.description(0), QStringLiteral("espeak-ng Afrikaans")) << "the indices stay the engine's";

    // Only one group: no header.
    EXPECT_FALSE(VoiceCatalogue({voice("Lumora Mandarin Male", "cmn", "male")}).listedEntries().contains(
        QStringLiteral("其他语言")));
    EXPECT_FALSE(VoiceCatalogue({voice("espeak-ng German", "de", "")}).listedEntries().contains(
        QStringLiteral("其他语言")));
}

TEST(VoiceCatalogue, FindsDescriptionsWithoutRegardToCase)
{
    // The last two differ only in case, so a lookup that ignores case has two candidates and must
    // give the lower index.
    VoiceCatalogue c({voice("VW Lily"), voice("VW Kate"), voice("vw kate")});
    EXPECT_EQ(c.findByDescription(u"vw KATE"), 1); // the first equal one
    // The whole description is compared: "VW" begins all three voices and still finds none.
    EXPECT_EQ(c.findByDescription(u"VW"), -1);
    EXPECT_EQ(c.findByDescription(u""), -1);
    EXPECT_EQ(c.findByEntry(u"女声 国语 - vw lily"), 0);
    c.setCurrentIndex(1);
    EXPECT_EQ(c.currentDescription(), QStringLiteral("VW Kate"));
    // Three voices have the indexes 0 to 2. Setting 3 clears the selection instead of keeping the
    // earlier 1, and the current description becomes empty with it.
    c.setCurrentIndex(3);
    EXPECT_EQ(c.currentIndex(), -1);
    EXPECT_TRUE(c.currentDescription().isEmpty());
}

TEST(VoiceCatalogue, RestoresAndSavesTheChosenVoice)
{
    test::TempDataFolder folder(false);
    SettingsFile settings(folder.settingsPath());
    const VoiceCatalogue c({voice("A"), voice("B"), voice("C")});
    // Nothing is stored yet, so the index falls back to the first voice.
    EXPECT_EQ(c.restoredIndex(settings), 0); // default
    // The file is rewritten past the settings object, so the next result depends on the value
    // being read from the file as it is now.
    folder.writeSettings("[Speaker]\r\nSpeaker=2\r\n");
    EXPECT_EQ(c.restoredIndex(settings), 2);
    folder.writeSettings("[Speaker]\r\nSpeaker=3\r\n");
    EXPECT_EQ(c.restoredIndex(settings), -1); // beyond the last voice: none selected
    ASSERT_TRUE(VoiceCatalogue::saveIndex(settings, 0));
    EXPECT_EQ(settings.readInt(keys::Speaker), 0);
    // The stored index is 0 at this point, which is already out of range for a catalogue without
    // voices.
    EXPECT_EQ(VoiceCatalogue().restoredIndex(settings), -1); // no voice installed
}

TEST(VoiceCatalogue, ARoleWhoseNaturalVoiceIsGoneSpeaksWithTheEspeakVoiceOfItsLanguage)
{
    VoiceInfo natural = voice("Lumora Natural English (US) ljspeech", "en-US");
    natural.backend = QStringLiteral("natural");
    VoiceInfo desktop = voice("Mandarin desktop voice", "cmn");
    desktop.backend = QStringLiteral("speech-dispatcher");
    const VoiceCatalogue catalogue({voice("Lumora Mandarin Female", "cmn", "female"), desktop,
                                    voice("Lumora English (US) Female", "en-US", "female"),
                                    voice("Lumora English (GB) Female", "en-GB", "female"), natural});
    const struct {
        const char* role;
        int index;
    } rows[] = {
        {"Lumora Natural English (US) ljspeech", 4},  // installed: itself
        {"lumora natural english (us) LJSPEECH", 4},  // found without regard to case, as before
        {"Lumora Natural Mandarin huayan", 0},        // gone: espeak-ng's Mandarin, not the desktop's
        {"Lumora Natural English (GB) cori", 3},
        {"Lumora Natural de-DE thorsten", -1},        // no espeak-ng voice of that language in the list
        {"Some removed desktop voice", -1},           // not a natural voice: no fallback, as before
    };
    for (const auto& row : rows)
        EXPECT_EQ(catalogue.findForRole(QString::fromUtf8(row.role)), row.index) << row.role;
}
