#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>

namespace lumora::colours {

// A colour as the settings file stores it: 0x00BBGGRR, red in the low byte, blue in the high byte of the
// three. The windows convert it to and from QColor with toRgb() and fromRgb().

/** One of the twenty named colours. */
struct NamedColour {
    QLatin1String name;
    quint32 value;
};

/** The twenty named colours, "clBlack" 0x000000 to "clMedGray" 0xA4A0A0. */
std::span<const NamedColour> namedColours();

/**
 * The desktop's system colours by their index: the number a system colour name stands for is
 * 0x80000000 | index ("clWindow" is 0x80000005).
 */
enum class SystemColour : quint8 {
    ScrollBar = 0,
    Background = 1,
    ActiveCaption = 2,
    InactiveCaption = 3,
    Menu = 4,
    Window = 5,
    WindowFrame = 6,
    MenuText = 7,
    WindowText = 8,
    CaptionText = 9,
    ActiveBorder = 10,
    InactiveBorder = 11,
    AppWorkSpace = 12,
    Highlight = 13,
    HighlightText = 14,
    BtnFace = 15,
    BtnShadow = 16,
    GrayText = 17,
    BtnText = 18,
    InactiveCaptionText = 19,
    BtnHighlight = 20,
    DkShadow3D = 21,
    Light3D = 22,
    InfoText = 23,
    InfoBk = 24,
    HotLight = 26,
    GradientActiveCaption = 27,
    GradientInactiveCaption = 28,
    MenuHighlight = 29,
    MenuBar = 30,
};

/** A system colour's name ("clWindow", "clBtnFace", "cl3DDkShadow" ...). */
struct SystemColourName {
    QLatin1String name;
    SystemColour colour;
};

/** Every system colour name that parseColour() accepts. */
std::span<const SystemColourName> systemColourNames();

/**
 * Gives the current desktop colour (0x00BBGGRR) of a system colour, or nullopt when the desktop has
 * none for it. The windows build one from the application palette.
 */
using SystemColourResolver = std::function<std::optional<quint32>(SystemColour)>;

/**
 * The text written for colour: the name of the named colour it equals, else "$" and eight upper-case
 * hexadecimal digits ("$00123456"). Only the low 24 bits are used.
 */
QString colourToText(quint32 colour);

/**
 * The colour text stands for: a named colour or a system colour name (both without regard to case), or
 * a decimal, "$"- or "0x"-hexadecimal number of the 0x00BBGGRR value; blanks around it are ignored. A
 * system colour (by name, or as the number 0x80000000 | index) is asked of resolver. Returns nullopt when
 * text is none of these, the number has bits above 0xFFFFFF (other than a system colour's), or the
 * system colour cannot be resolved (no resolver, or it gives nullopt): the caller keeps its own colour.
 */
std::optional<quint32> parseColour(QStringView text, const SystemColourResolver& resolver = {});

/** 0x00BBGGRR from red, green and blue (0-255 each). */
constexpr quint32 fromRgbComponents(int red, int green, int blue)
{
    return (quint32(blue & 0xFF) << 16) | (quint32(green & 0xFF) << 8) | quint32(red & 0xFF);
}
/** The 0xAARRGGBB value of QColor::rgb()/QRgb, opaque, for colour. */
constexpr quint32 toRgb(quint32 colour)
{
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}
/** 0x00BBGGRR from a QRgb value (0xAARRGGBB); the alpha is dropped. */
constexpr quint32 fromRgb(quint32 rgb)
{
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

} // namespace lumora::colours
