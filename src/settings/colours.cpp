/*
 * Translates colours between settings text and 24-bit numbers. Writing looks for an equal named
 * colour first and falls back to hexadecimal; reading tries the named colours, then the system
 * colour names, then a number. A system colour has no value of its own here: it is found in the
 * table and then asked of the caller's resolver, whether it was written as a name or a number. The
 * tables are constant, so no state is kept between calls.
 */
#include "settings/colours.h"

#include "settings/settingsfile.h"

#include <array>

namespace lumora::colours {

namespace {

// The size is fixed, so removing an entry without lowering it still compiles and leaves an empty
// name with value 0, which blank text would then match as black.
constexpr std::array<NamedColour, 20> kNamed{{
    {QLatin1String("clBlack"), 0x000000},      {QLatin1String("clMaroon"), 0x000080},
    {QLatin1String("clGreen"), 0x008000},      {QLatin1String("clOlive"), 0x008080},
    {QLatin1String("clNavy"), 0x800000},       {QLatin1String("clPurple"), 0x800080},
    {QLatin1String("clTeal"), 0x808000},       {QLatin1String("clGray"), 0x808080},
    {QLatin1String("clSilver"), 0xC0C0C0},     {QLatin1String("clRed"), 0x0000FF},
    {QLatin1String("clLime"), 0x00FF00},       {QLatin1String("clYellow"), 0x00FFFF},
    {QLatin1String("clBlue"), 0xFF0000},       {QLatin1String("clFuchsia"), 0xFF00FF},
    {QLatin1String("clAqua"), 0xFFFF00},       {QLatin1String("clWhite"), 0xFFFFFF},
    {QLatin1String("clMoneyGreen"), 0xC0DCC0}, {QLatin1String("clSkyBlue"), 0xF0CAA6},
    {QLatin1String("clCream"), 0xF0FBFF},      {QLatin1String("clMedGray"), 0xA4A0A0},
}};

using S = SystemColour;
constexpr std::array<SystemColourName, 30> kSystem{{
    {QLatin1String("clScrollBar"), S::ScrollBar},
    {QLatin1String("clBackground"), S::Background},
    {QLatin1String("clActiveCaption"), S::ActiveCaption},
    {QLatin1String("clInactiveCaption"), S::InactiveCaption},
    {QLatin1String("clMenu"), S::Menu},
    {QLatin1String("clWindow"), S::Window},
    {QLatin1String("clWindowFrame"), S::WindowFrame},
    {QLatin1String("clMenuText"), S::MenuText},
    {QLatin1String("clWindowText"), S::WindowText},
    {QLatin1String("clCaptionText"), S::CaptionText},
    {QLatin1String("clActiveBorder"), S::ActiveBorder},
    {QLatin1String("clInactiveBorder"), S::InactiveBorder},
    {QLatin1String("clAppWorkSpace"), S::AppWorkSpace},
    {QLatin1String("clHighlight"), S::Highlight},
    {QLatin1String("clHighlightText"), S::HighlightText},
    {QLatin1String("clBtnFace"), S::BtnFace},
    {QLatin1String("clBtnShadow"), S::BtnShadow},
    {QLatin1String("clGrayText"), S::GrayText},
    {QLatin1String("clBtnText"), S::BtnText},
    {QLatin1String("clInactiveCaptionText"), S::InactiveCaptionText},
    {QLatin1String("clBtnHighlight"), S::BtnHighlight},
    {QLatin1String("cl3DDkShadow"), S::DkShadow3D},
    {QLatin1String("cl3DLight"), S::Light3D},
    {QLatin1String("clInfoText"), S::InfoText},
    {QLatin1String("clInfoBk"), S::InfoBk},
    {QLatin1String("clHotLight"), S::HotLight},
    {QLatin1String("clGradientActiveCaption"), S::GradientActiveCaption},
    {QLatin1String("clGradientInactiveCaption"), S::GradientInactiveCaption},
    {QLatin1String("clMenuHighlight"), S::MenuHighlight},
    {QLatin1String("clMenuBar"), S::MenuBar},
}};

constexpr quint32 kSystemBit = 0x80000000u;

std::optional<quint32> resolve(SystemColour colour, const SystemColourResolver& resolver)
{
    // Calling an empty std::function throws, so a missing resolver is answered here.
    if (!resolver)
        return std::nullopt;
    const std::optional<quint32> value = resolver(colour);
    if (!value)
        return std::nullopt;
    // Drops anything above the three colour bytes: an answer of 0xFF123456 becomes 0x123456.
    return *value & 0xFFFFFFu;
}

// The range from tab to carriage return takes in line feed, vertical tab and form feed. Other
// Unicode spaces are not blanks here.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); }

QStringView trimBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

} // namespace

std::span<const NamedColour> namedColours() { return kNamed; }

std::span<const SystemColourName> systemColourNames() { return kSystem; }

QString colourToText(quint32 colour)
{
    // Masked before the comparison, so 0xFF0000FF still finds clRed.
    colour &= 0xFFFFFFu;
    for (const NamedColour& named : kNamed) {
        if (named.value == colour)
            return QString(named.name);
    }
    return QLatin1Char('$') + QStringLiteral("%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<quint32> parseColour(QStringView text, const SystemColourResolver& resolver)
{
    text = trimBlanks(text);
    for (const NamedColour& named : kNamed) {
        if (text.compare(named.name, Qt::CaseInsensitive) == 0)
            return named.value;
    }
    for (const SystemColourName& system : kSystem) {
        // A known name ends the search even when it cannot be resolved; it is not tried as a
        // number afterwards.
        if (text.compare(system.name, Qt::CaseInsensitive) == 0)
            return resolve(system.colour, resolver);
    }
    const std::optional<int> number = parseIniInteger(text);
    if (!number)
        return std::nullopt;
    // Hexadecimal text with the top bit set arrives as a negative int, and the cast restores its
    // bits: "$80000005" is parsed as -2147483643 and becomes 0x80000005. A plain -1 becomes
    // 0xFFFFFFFF and fits neither case below.
    const auto value = quint32(*number);
    if (value <= 0xFFFFFFu)
        return value;
    // A system colour written as its number, 0x80000000 | index.
    if ((value & 0xFFFFFF00u) == kSystemBit) {
        // Only listed indexes count: 0x80000019 is index 25, matches nothing and ends as nullopt.
        for (const SystemColourName& system : kSystem) {
            if (quint32(system.colour) == (value & 0xFFu))
                return resolve(system.colour, resolver);
        }
    }
    return std::nullopt;
}

} // namespace lumora::colours
