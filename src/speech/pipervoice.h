#pragma once

#include "speech/onnxruntime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumora::speech {

/**
 * A Piper voice: a VITS model (NAME.onnx) and its description (NAME.onnx.json) side by side in a folder. The
 * description says the model's rate, its default scales, the espeak-ng voice its phonemes were made with, and
 * the id of each phoneme (an IPA symbol) the model was trained on.
 */
struct PiperVoice {
    QString name;        ///< the file name without ".onnx", e.g. "en_US-ljspeech-medium"
    QString modelPath;   ///< NAME.onnx
    QString configPath;  ///< NAME.onnx.json
    QString language;    ///< the description's language code with a hyphen: "en-US", "zh-CN"
    QString family;      ///< the language alone: "en", "zh"
    QString dataset;     ///< the speaker's data set, e.g. "ljspeech"
    QString quality;     ///< "x_low", "low", "medium" or "high"
    QString espeakVoice; ///< the espeak-ng voice of its phonemes, e.g. "en-us", "cmn"
    int sampleRate = 22050;
    int speakers = 1;
    VitsSession::Scales scales;
    QHash<char32_t, std::vector<std::int64_t>> ids; ///< phoneme → ids
    QHash<char32_t, QString> substitutions;         ///< the description's phoneme_map: phoneme → phonemes

    /**
     * The voice described by the .onnx.json file at configPath (its model beside it); nothing, with the
     * reason in error, when the file cannot be read, is no JSON, lacks the phoneme ids or the rate, uses
     * phonemes other than espeak-ng's, or the model file is missing.
     */
    static std::optional<PiperVoice> read(const QString& configPath, QString* error);

    /** Whether the model speaks Chinese (then Lumora gives it the IPA of its own pinyin). */
    bool chinese() const { return family == QLatin1String("zh"); }

    /** The ids of a phoneme string, as the model was trained: "^", then each phoneme followed by the pad "_", then "$". */
    struct Ids {
        std::vector<std::int64_t> ids;
        QString missing; ///< the phonemes the model has no id for (left out), each once, in order
    };
    Ids phonemeIds(QStringView phonemes) const;
};

/**
 * The Piper voices in folders: each folder's NAME.onnx.json files and those of its subfolders (one level:
 * <models>/<name>/NAME.onnx.json), in folder order and by name within a folder; a name found twice is taken
 * once, from the first folder. Descriptions that cannot be used are left out, their reasons in problems.
 */
QList<PiperVoice> findPiperVoices(const QStringList& folders, QStringList* problems = nullptr);

/**
 * espeak-ng's IPA as a Piper model was trained on it: the language switches espeak-ng writes ("(en)") left
 * out, decomposed into base symbols and combining marks (Unicode NFD), blanks folded to one.
 */
QString piperPhonemes(const QString& espeakIpa);

} // namespace lumora::speech
