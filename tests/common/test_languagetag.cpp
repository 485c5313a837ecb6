// The one reading of a voice's language tag that the voice window, the reading's switch to traditional
// characters and the voice catalogue share.
#include "common/languagetag.h"

#include <gtest/gtest.h>

using namespace lumora;
using langtag::Script;
using langtag::Spoken;

TEST(LanguageTag, SpokenLanguageScriptAndRegion)
{
    const struct {
        const char* tag;
        Spoken spoken;
        Script script;
        const char* language;
        const char* region;
    } cases[] = {
        // Cantonese in all its spellings: the desktop's zh-HK voice is Cantonese and reads traditional text.
        {"yue", Spoken::Cantonese, Script::Traditional, "yue", ""},
        {"zh-yue", Spoken::Cantonese, Script::Traditional, "yue", ""},
        {"zh-yue-hk", Spoken::Cantonese, Script::Traditional, "yue", "HK"},
        {"zh-HK", Spoken::Cantonese, Script::Traditional, "zh", "HK"},
        {"zh_hk", Spoken::Cantonese, Script::Traditional, "zh", "HK"},
        {"zh-Hant-HK", Spoken::Cantonese, Script::Traditional, "zh", "HK"},
        {"zh-MO", Spoken::Cantonese, Script::Traditional, "zh", "MO"},
        {"yue-Hans", Spoken::Cantonese, Script::Simplified, "yue", ""},
        // Mandarin: simplified unless the tag says otherwise.
        {"cmn", Spoken::Mandarin, Script::Simplified, "cmn", ""},
        {"cmn-latn-pinyin", Spoken::Mandarin, Script::Latin, "cmn", ""},
        {"zh", Spoken::Mandarin, Script::Simplified, "zh", ""},
        {"ZH-cn", Spoken::Mandarin, Script::Simplified, "zh", "CN"},
        {"zh-cmn-Hans-CN", Spoken::Mandarin, Script::Simplified, "cmn", "CN"},
        {"zh-TW", Spoken::Mandarin, Script::Traditional, "zh", "TW"},
        {"zh-Hant", Spoken::Mandarin, Script::Traditional, "zh", ""},
        // English and the rest.
        {"en-GB", Spoken::English, Script::Latin, "en", "GB"},
        {"en-us", Spoken::English, Script::Latin, "en", "US"},
        {"en", Spoken::English, Script::Latin, "en", ""},
        {"es-419", Spoken::Other, Script::Unknown, "es", "419"},
        {"ja-Jpan", Spoken::Other, Script::Other, "ja", ""},
        {"", Spoken::Other, Script::Unknown, "", ""},
        {"-hk", Spoken::Other, Script::Unknown, "", ""},
        {"variant", Spoken::Other, Script::Unknown, "variant", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const langtag::LanguageTag tag = langtag::parse(QString::fromUtf8(c.tag));
        EXPECT_EQ(tag.spoken, c.spoken);
        EXPECT_EQ(tag.script, c.script);
        EXPECT_EQ(tag.language, QString::fromUtf8(c.language));
        EXPECT_EQ(tag.region, QString::fromUtf8(c.region));
    }
}
