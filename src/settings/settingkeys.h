#pragma once

#include <QLatin1String>
#include <QString>

#include <span>

namespace lumora {

/** Every setting of setinfo.ini: its section, key, type, default and (for integers) range. */
struct SettingKey {
    enum class Type {
        Integer,
        Boolean,
        Text,
        Colour,    ///< text: a colour name or a $-hexadecimal 0x00BBGGRR value (colours.h)
        FontStyle, ///< text: a bracketed list of style names (fontstyle.h)
    };
    enum class TextDefault {
        Fixed,         ///< textDefault
        ProgramFolder, ///< folders::programFolder()
    };

    QLatin1String section;
    QLatin1String key;
    Type type = Type::Integer;
    int intDefault = 0; ///< integers; booleans as 0 or 1
    QLatin1String textDefault{""};
    TextDefault textDefaultKind = TextDefault::Fixed;
    // The range the users clamp to; min > max when the key has none. The reader never clamps.
    int minValue = 1;
    int maxValue = 0;

    bool hasRange() const { return minValue <= maxValue; }
    /** The default of a text, colour or font-style key, the program folder resolved. */
    QString defaultText() const;
};

namespace keys {

using T = SettingKey::Type;

// Section Speaker
inline constexpr SettingKey Speaker{QLatin1String("Speaker"), QLatin1String("Speaker"), T::Integer, 0};
inline constexpr SettingKey Rate{QLatin1String("Speaker"), QLatin1String("Rate"), T::Integer, 2, QLatin1String(""),
                                 SettingKey::TextDefault::Fixed, -10, 15};
// The stored default is 120; the volume slider clamps it to 100.
inline constexpr SettingKey Volume{QLatin1String("Speaker"), QLatin1String("Volume"), T::Integer, 120,
                                   QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 100};
inline constexpr SettingKey Datetimetype{QLatin1String("Speaker"), QLatin1String("Datetimetype"), T::Integer, 1,
                                         QLatin1String(""), SettingKey::TextDefault::Fixed, 1, 8};

// Section System
inline constexpr SettingKey Prompt_tone{QLatin1String("System"), QLatin1String("Prompt_tone"), T::Boolean, 1};
inline constexpr SettingKey Showgrid{QLatin1String("System"), QLatin1String("Showgrid"), T::Boolean, 1};
inline constexpr SettingKey default_volume{QLatin1String("System"), QLatin1String("default_volume"), T::Integer, 40,
                                           QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 100};
inline constexpr SettingKey default_volume1{QLatin1String("System"), QLatin1String("default_volume1"), T::Integer,
                                            10, QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 100};
inline constexpr SettingKey Yinping{QLatin1String("System"), QLatin1String("Yinping"), T::Integer, 24,
                                    QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 35};
/** The most synthesizers an export speaks on at once; 0: one per hardware thread, 1: one after another. */
inline constexpr SettingKey ExportThreads{QLatin1String("System"), QLatin1String("ExportThreads"), T::Integer, 0,
                                          QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 1024};
inline constexpr SettingKey Readtimes{QLatin1String("System"), QLatin1String("Readtimes"), T::Integer, 2,
                                      QLatin1String(""), SettingKey::TextDefault::Fixed, 1, 1000000};
inline constexpr SettingKey Intervaltime{QLatin1String("System"), QLatin1String("Intervaltime"), T::Integer, 60,
                                         QLatin1String(""), SettingKey::TextDefault::Fixed, 1, 10000000};
inline constexpr SettingKey Playmode{QLatin1String("System"), QLatin1String("Playmode"), T::Integer, 0,
                                     QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 1};
inline constexpr SettingKey F7{QLatin1String("System"), QLatin1String("F7"), T::Boolean, 1};
inline constexpr SettingKey F9{QLatin1String("System"), QLatin1String("F9"), T::Boolean, 1};
inline constexpr SettingKey F11{QLatin1String("System"), QLatin1String("F11"), T::Boolean, 1};
inline constexpr SettingKey F5{QLatin1String("System"), QLatin1String("F5"), T::Boolean, 1};
inline constexpr SettingKey Isdealy{QLatin1String("System"), QLatin1String("Isdealy"), T::Boolean, 0};
inline constexpr SettingKey Delay1{QLatin1String("System"), QLatin1String("Delay1"), T::Integer, 300};
inline constexpr SettingKey Delay2{QLatin1String("System"), QLatin1String("Delay2"), T::Integer, 800,
                                   QLatin1String(""), SettingKey::TextDefault::Fixed, 1, 1000000};
inline constexpr SettingKey Mp3bj{QLatin1String("System"), QLatin1String("Mp3bj"), T::Text, 0, QLatin1String(""),
                                  SettingKey::TextDefault::ProgramFolder};
inline constexpr SettingKey Tts_information{QLatin1String("System"), QLatin1String("Tts_information"), T::Boolean,
                                            0};
// The windows' language: "auto" (the desktop's locale), "zh_CN", "zh_TW", "zh_HK" or "en"; read at start-up.
inline constexpr SettingKey UiLanguage{QLatin1String("System"), QLatin1String("UiLanguage"), T::Text, 0,
                                       QLatin1String("auto")};

// Section Memo: the editor's appearance
inline constexpr SettingKey memocolor{QLatin1String("Memo"), QLatin1String("memocolor"), T::Colour, 0,
                                      QLatin1String("clTeal")};
inline constexpr SettingKey fontcolor{QLatin1String("Memo"), QLatin1String("fontcolor"), T::Colour, 0,
                                      QLatin1String("clWhite")};
inline constexpr SettingKey fontsize{QLatin1String("Memo"), QLatin1String("fontsize"), T::Integer, 12};
// Empty: the editor keeps its own font.
inline constexpr SettingKey fontname{QLatin1String("Memo"), QLatin1String("fontname"), T::Text, 0};
inline constexpr SettingKey FontStyle{QLatin1String("Memo"), QLatin1String("FontStyle"), T::FontStyle, 0,
                                      QLatin1String("[]")};

// Section Position: the bookmark. Lastposi counts GB18030 bytes before the caret; 0 means no bookmark.
inline constexpr SettingKey Lastposi{QLatin1String("Position"), QLatin1String("Lastposi"), T::Integer, 0};
// Written only, never read.
inline constexpr SettingKey Line{QLatin1String("Position"), QLatin1String("Line"), T::Integer, 0};

// Section character: the voices of the six reading roles, empty when a role has none.
inline constexpr SettingKey reader1{QLatin1String("character"), QLatin1String("reader1"), T::Text, 0};
inline constexpr SettingKey reader2{QLatin1String("character"), QLatin1String("reader2"), T::Text, 0};
inline constexpr SettingKey reader3{QLatin1String("character"), QLatin1String("reader3"), T::Text, 0};
inline constexpr SettingKey reader4{QLatin1String("character"), QLatin1String("reader4"), T::Text, 0};
inline constexpr SettingKey reader5{QLatin1String("character"), QLatin1String("reader5"), T::Text, 0};
inline constexpr SettingKey reader6{QLatin1String("character"), QLatin1String("reader6"), T::Text, 0};

// Section Links: the addresses of the installation, empty by default (an empty link is shown disabled).
inline constexpr SettingKey Voice_download1{QLatin1String("Links"), QLatin1String("Voice_download1"), T::Text, 0};
inline constexpr SettingKey Voice_download2{QLatin1String("Links"), QLatin1String("Voice_download2"), T::Text, 0};
inline constexpr SettingKey Contact_mail{QLatin1String("Links"), QLatin1String("Contact_mail"), T::Text, 0};
inline constexpr SettingKey Home_page{QLatin1String("Links"), QLatin1String("Home_page"), T::Text, 0};

// Section Voices: a folder of natural voice models the user chose, beside the data folder's models/.
inline constexpr SettingKey ModelFolder{QLatin1String("Voices"), QLatin1String("ModelFolder"), T::Text, 0};

// Section Schedule: a day without anyone at the desk. KeepAwake asks the desktop not to suspend or blank
// while Lumora plays or has a time still due today; a time found later than LateSeconds is logged missed.
inline constexpr SettingKey KeepAwake{QLatin1String("Schedule"), QLatin1String("KeepAwake"), T::Boolean, 1};
inline constexpr SettingKey StartInTray{QLatin1String("Schedule"), QLatin1String("StartInTray"), T::Boolean, 0};
inline constexpr SettingKey LateSeconds{QLatin1String("Schedule"), QLatin1String("LateSeconds"), T::Integer, 60,
                                        QLatin1String(""), SettingKey::TextDefault::Fixed, 0, 3600};

/** The key of reading role n (1 to 6); n outside that range is clamped into it. */
const SettingKey& reader(int n);

/** Every key above, section by section in the order of the tables. */
std::span<const SettingKey> all();

} // namespace keys
} // namespace lumora
