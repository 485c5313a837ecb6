#include "settings/settingkeys.h"

#include "common/folders.h"

#include <algorithm>
#include <array>

namespace lumora {

QString SettingKey::defaultText() const
{
    if (textDefaultKind == TextDefault::ProgramFolder)
        return folders::programFolder();
    return QString(textDefault);
}

namespace keys {

namespace {

// The keys in the order of the file's sections, aligned by hand.
// clang-format off
constexpr std::array kAll{
    Speaker,   Rate,      Volume,    Datetimetype, Prompt_tone, Showgrid,        default_volume,
    default_volume1, Yinping, Readtimes, Intervaltime, Playmode, F7,              F9,
    F11,       F5,        Isdealy,   Delay1,       Delay2,      Mp3bj,           Tts_information, UiLanguage,
    memocolor, fontcolor, fontsize,  fontname,     FontStyle,   Lastposi,        Line,
    reader1,   reader2,   reader3,   reader4,      reader5,     reader6,
    Voice_download1, Voice_download2, Contact_mail, Home_page, ModelFolder, ExportThreads,
    KeepAwake, StartInTray, LateSeconds,
};
// clang-format on

constexpr std::array<const SettingKey*, 6> kReaders{&reader1, &reader2, &reader3, &reader4, &reader5, &reader6};

} // namespace

// Clamping keeps the index inside the array: 0 gives reader1 and 9 gives reader6.
const SettingKey& reader(int n) { return *kReaders[std::size_t(std::clamp(n, 1, 6) - 1)]; }

std::span<const SettingKey> all() { return kAll; }

} // namespace keys
} // namespace lumora
