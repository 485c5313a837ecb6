#pragma once

#include <QString>
#include <QStringView>

namespace lumora::conversion {

/** The part of a voice description that names the Cantonese voice. */
inline constexpr QStringView kCantoneseVoiceName = u"Sin-Ji_Full_22kHz";

/**
 * text in traditional characters as Hong Kong writes them, from OpenCC's Hong Kong configuration
 * (s2hk): phrases first, so that a character takes the form its word needs (干净 → 乾淨, not 幹淨),
 * then single characters, then Hong Kong's forms. A run of Chinese characters without a character
 * that is only a simplified form is traditional already and stays as typed (東涌, 干擾, 宋皇臺: the
 * tables would make them 東湧, 幹擾, 宋皇台). ASCII and punctuation stay as they are, and the
 * result has as many characters as text (should a phrase ever change the count, the text is converted
 * character by character instead). When the tables cannot be loaded the text comes back unchanged
 * (available() then says false). Safe to call from any thread.
 */
QString toTraditional(const QString& text);

/** Whether the tables were loaded; the reason they were not, in error, when they were not. */
bool available(QString* error = nullptr);

/**
 * Whether text spoken by this voice is converted to traditional characters first: the voice's name
 * contains "Sin-Ji_Full_22kHz" (letter case counts), or the engine's language tag for it is Cantonese
 * (langtag::isCantonese: "yue", "zh-yue", "zh-HK", "zh-Hant-HK", ...), as the voice window counts it.
 */
bool isCantoneseVoice(QStringView voiceName, QStringView language = {});

} // namespace lumora::conversion
