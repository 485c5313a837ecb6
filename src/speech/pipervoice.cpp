#include "pipervoice.h"

#include "speech/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace lumora::speech {

namespace {

const QString kConfigSuffix = QStringLiteral(".onnx.json");

/** The single code point of a map key; nothing for an empty key or one of several characters. */
std::optional<char32_t> singleCodePoint(const QString& key)
{
    const QList<uint> points = key.toUcs4();
    if (points.size() != 1)
        return std::nullopt;
    return static_cast<char32_t>(points.constFirst());
}

} // namespace

std::optional<PiperVoice> PiperVoice::read(const QString& configPath, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<PiperVoice> {
        if (error)
            *error = speechtexts::badVoiceConfig(configPath, why);
        return std::nullopt;
    };
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return fail(parseError.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                  : parseError.errorString());
    const QJsonObject root = document.object();

    PiperVoice voice;
    voice.configPath = configPath;
    const QString fileName = QFileInfo(configPath).fileName();
    voice.name = fileName.endsWith(kConfigSuffix) ? fileName.chopped(kConfigSuffix.size()) : fileName;
    voice.modelPath = QFileInfo(configPath).dir().filePath(voice.name + QStringLiteral(".onnx"));
    if (!QFileInfo(voice.modelPath).isFile())
        return fail(QStringLiteral("no model %1 beside it").arg(QFileInfo(voice.modelPath).fileName()));

    const QString phonemeType = root.value(QStringLiteral("phoneme_type")).toString(QStringLiteral("espeak"));
    if (phonemeType != QLatin1String("espeak"))
        return fail(QStringLiteral("phonemes of type \"%1\" (only espeak-ng's are made here)").arg(phonemeType));

    voice.sampleRate = root.value(QStringLiteral("audio")).toObject().value(QStringLiteral("sample_rate")).toInt(0);
    if (voice.sampleRate < 8000 || voice.sampleRate > 96000)
        return fail(QStringLiteral("no usable audio.sample_rate"));
    voice.quality = root.value(QStringLiteral("audio")).toObject().value(QStringLiteral("quality")).toString();
    voice.espeakVoice = root.value(QStringLiteral("espeak")).toObject().value(QStringLiteral("voice")).toString();
    const QJsonObject language = root.value(QStringLiteral("language")).toObject();
    voice.language = language.value(QStringLiteral("code")).toString().replace(QLatin1Char('_'), QLatin1Char('-'));
    voice.family = language.value(QStringLiteral("family")).toString();
    if (voice.family.isEmpty())
        voice.family = voice.language.section(QLatin1Char('-'), 0, 0);
    if (voice.family.isEmpty())
        voice.family = voice.espeakVoice.section(QLatin1Char('-'), 0, 0);
    if (voice.family == QLatin1String("cmn"))
        voice.family = QStringLiteral("zh");
    if (voice.family.isEmpty())
        return fail(QStringLiteral("no language"));
    voice.dataset = root.value(QStringLiteral("dataset")).toString();
    voice.speakers = std::max(1, root.value(QStringLiteral("num_speakers")).toInt(1));
    const QJsonObject inference = root.value(QStringLiteral("inference")).toObject();
    voice.scales.noise = static_cast<float>(inference.value(QStringLiteral("noise_scale")).toDouble(0.667));
    voice.scales.length = static_cast<float>(inference.value(QStringLiteral("length_scale")).toDouble(1.0));
    voice.scales.noiseW = static_cast<float>(inference.value(QStringLiteral("noise_w")).toDouble(0.8));
    if (voice.scales.length <= 0)
        voice.scales.length = 1.0f;

    const QJsonObject map = root.value(QStringLiteral("phoneme_id_map")).toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::optional<char32_t> point = singleCodePoint(it.key());
        if (!point)
            continue;
        std::vector<std::int64_t> ids;
        for (const QJsonValue& id : it.value().toArray()) {
            if (id.isDouble() && id.toInteger(-1) >= 0)
                ids.push_back(id.toInteger());
        }
        if (!ids.empty())
            voice.ids.insert(*point, std::move(ids));
    }
    for (char32_t needed : {U'^', U'_', U'$'}) {
        if (!voice.ids.contains(needed))
            return fail(QStringLiteral("no phoneme_id_map with the symbols ^ _ $"));
    }
    const QJsonObject substitutions = root.value(QStringLiteral("phoneme_map")).toObject();
    for (auto it = substitutions.begin(); it != substitutions.end(); ++it) {
        const std::optional<char32_t> point = singleCodePoint(it.key());
        if (!point)
            continue;
        QString to;
        for (const QJsonValue& value : it.value().toArray())
            to += value.toString();
        voice.substitutions.insert(*point, to);
    }
    return voice;
}

PiperVoice::Ids PiperVoice::phonemeIds(QStringView phonemes) const
{
    Ids result;
    const std::vector<std::int64_t>& pad = ids.value(U'_');
    auto append = [&](char32_t point) {
        const auto found = ids.constFind(point);
        if (found == ids.constEnd()) {
            const QString symbol = QString::fromUcs4(&point, 1);
            if (!result.missing.contains(symbol))
                result.missing += symbol;
            return;
        }
        result.ids.insert(result.ids.end(), found->begin(), found->end());
        result.ids.insert(result.ids.end(), pad.begin(), pad.end());
    };
    append(U'^');
    for (char32_t point : phonemes.toUcs4()) {
        const auto substitution = substitutions.constFind(point);
        if (substitution == substitutions.constEnd()) {
            append(point);
            continue;
        }
        for (char32_t to : substitution->toUcs4())
            append(to);
    }
    const std::vector<std::int64_t>& end = ids.value(U'$');
    result.ids.insert(result.ids.end(), end.begin(), end.end());
    return result;
}

QList<PiperVoice> findPiperVoices(const QStringList& folders, QStringList* problems)
{
    QList<PiperVoice> result;
    QSet<QString> names;
    auto consider = [&](const QDir& dir) {
        const QStringList configs = dir.entryList({QStringLiteral("*") + kConfigSuffix}, QDir::Files, QDir::Name);
        for (const QString& config : configs) {
            QString why;
            std::optional<PiperVoice> voice = PiperVoice::read(dir.filePath(config), &why);
            if (!voice) {
                if (problems)
                    problems->append(why);
                continue;
            }
            if (names.contains(voice->name))
                continue;
            names.insert(voice->name);
            result.append(std::move(*voice));
        }
    };
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        consider(dir);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            consider(QDir(dir.filePath(sub)));
    }
    return result;
}

QString piperPhonemes(const QString& espeakIpa)
{
    static const QRegularExpression languageSwitch(QStringLiteral("\\([a-z][a-z-]*\\)"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = espeakIpa;
    text.remove(languageSwitch);
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed().normalized(QString::NormalizationForm_D);
}

} // namespace lumora::speech
