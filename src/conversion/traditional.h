#pragma once

#include <QString>
#include <QStringView>

namespace lumora::conversion {

/** The part of a voice description that names the Cantonese voice. */
inline constexpr QStringView kCantoneseVoiceName = u"Sin-Ji_Full_22kHz";

/**
 * text with every simplified Chinese character that has a traditional form replaced by it, one
 * character for one, from OpenCC's character table (no phrase table: it would change characters):
 * ASCII, punctuation, traditional characters and characters without a traditional form stay as they
 * are, so the result has as many characters as text. When the character table cannot be loaded the
 * text comes back unchanged (available() then says false). Safe to call from any thread.
 */
QString toTraditional(const QString& text);

/** Whether the character table was loaded; the reason it was not, in error, when it was not. */
bool available(QString* error = nullptr);

/**
 * Whether text spoken by this voice is converted to traditional characters first: the voice's name
 * contains "Sin-Ji_Full_22kHz" (letter case counts), or the engine's language tag for it is Cantonese
 * (langtag::isCantonese: "yue", "zh-yue", "zh-HK", "zh-Hant-HK", ...), as the voice window counts it.
 */
bool isCantoneseVoice(QStringView voiceName, QStringView language = {});

} // namespace lumora::conversion
