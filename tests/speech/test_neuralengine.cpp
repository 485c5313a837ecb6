#include "recordingsink.h"
#include "speechtestutil.h"

#include "speech/neuralengine.h"
#include "speech/onnxruntime.h"
#include "speech/pipervoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace lumora;
using namespace lumora::speech;
using lumora::test::RecordingSink;
using namespace std::chrono_literals;

namespace {

/** A Piper description with ids for each symbol of symbols (besides ^ _ $ and the blank), in order. */
QJsonObject describe(const QString& language, const QString& symbols, const QJsonObject& extra = {})
{
    QJsonObject map{{QStringLiteral("^"), QJsonArray{1}}, {QStringLiteral("_"), QJsonArray{0}},
                    {QStringLiteral("$"), QJsonArray{2}}, {QStringLiteral(" "), QJsonArray{3}}};
    int id = 4;
    for (uint point : symbols.toUcs4())
        map.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1), QJsonArray{id++});
    QJsonObject root{{QStringLiteral("audio"), QJsonObject{{QStringLiteral("sample_rate"), 22050}}},
                     {QStringLiteral("espeak"), QJsonObject{{QStringLiteral("voice"), language == u"zh_CN" ? QStringLiteral("cmn") : QStringLiteral("en-us")}}},
                     {QStringLiteral("language"), QJsonObject{{QStringLiteral("code"), language}}},
                     {QStringLiteral("dataset"), QStringLiteral("fixture")},
                     {QStringLiteral("phoneme_type"), QStringLiteral("espeak")},
                     {QStringLiteral("phoneme_id_map"), map}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        root.insert(it.key(), it.value());
    return root;
}

/** Writes NAME.onnx.json (and an .onnx with model's bytes unless model is null) into folder/NAME. */
QString writeVoice(const QString& folder, const QString& name, const QByteArray& json, const QByteArray* model)
{
    QDir().mkpath(folder + QLatin1Char('/') + name);
    const QString base = folder + QLatin1Char('/') + name + QLatin1Char('/') + name;
    QFile config(base + QStringLiteral(".onnx.json"));
    config.open(QIODevice::WriteOnly);
    config.write(json);
    if (model) {
        QFile onnx(base + QStringLiteral(".onnx"));
        onnx.open(QIODevice::WriteOnly);
        onnx.write(*model);
    }
    return base + QStringLiteral(".onnx.json");
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/** The folder of the real English test voice (scripts/neural-runtime.sh test fetches it), empty when absent. */
QString testVoiceFolder()
{
    QString models = qEnvironmentVariable("LUMORA_TEST_MODELS", QStringLiteral(LUMORA_TEST_MODELS));
    const QString folder = models + QStringLiteral("/en_US-ljspeech-medium");
    return QFile::exists(folder + QStringLiteral("/en_US-ljspeech-medium.onnx")) ? folder : QString();
}

double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size())) / 32768.0;
}

/** Sound collected by speakToStream. */
class CollectingStream final : public SpeechStream {
public:
    bool begin(int sampleRate, QString*) override
    {
        rate = sampleRate;
        return true;
    }
    bool write(const std::int16_t* frames, std::size_t count, QString*) override
    {
        samples.insert(samples.end(), frames, frames + count);
        return true;
    }
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
    int rate = 0;
    std::vector<std::int16_t> samples;
};

TEST(PiperVoice, DescriptionsThatCannotBeUsedSayWhy)
{
    QTemporaryDir dir;
    const QByteArray model("model");
    const QJsonObject good = describe(QStringLiteral("en_US"), QStringLiteral("abc"));
    QJsonObject noMap = good;
    noMap.remove(QStringLiteral("phoneme_id_map"));
    QJsonObject noRate = good;
    noRate.remove(QStringLiteral("audio"));
    QJsonObject textPhonemes = good;
    textPhonemes.insert(QStringLiteral("phoneme_type"), QStringLiteral("text"));
    const struct {
        const char* name;
        QByteArray json;
        bool withModel;
        const char* reason; // empty: usable
    } rows[] = {
        {"usable", json(good), true, ""},
        {"no_model_beside_it", json(good), false, "no model"},
        {"not_json", QByteArrayLiteral("{\"audio\":"), true, ""},
        {"no_phoneme_ids", json(noMap), true, "phoneme_id_map"},
        {"no_rate", json(noRate), true, "sample_rate"},
        {"other_phonemes", json(textPhonemes), true, "\"text\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeVoice(dir.path(), QString::fromLatin1(row.name), row.json, row.withModel ? &model : nullptr);
        QString error;
        const std::optional<PiperVoice> voice = PiperVoice::read(path, &error);
        if (qstrcmp(row.name, "usable") == 0) {
            ASSERT_TRUE(voice) << qPrintable(error);
            EXPECT_EQ(voice->name, QStringLiteral("usable"));
            EXPECT_EQ(voice->language, QStringLiteral("en-US"));
            EXPECT_EQ(voice->sampleRate, 22050);
            continue;
        }
        EXPECT_FALSE(voice);
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromLatin1(row.reason))) << qPrintable(error);
    }
    // The folder search takes the usable one and names the others.
    QStringList problems;
    const QList<PiperVoice> found = findPiperVoices({dir.path(), dir.path() + QStringLiteral("/missing")}, &problems);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.constFirst().name, QStringLiteral("usable"));
    EXPECT_EQ(problems.size(), 5);
}

TEST(PiperVoice, PhonemeIdsAreFramedAndPaddedAndUnknownSymbolsNamed)
{
    QTemporaryDir dir;
    const QByteArray model("model");
    // "g" is written as "ab" by the description's phoneme_map.
    const QJsonObject extra{{QStringLiteral("phoneme_map"), QJsonObject{{QStringLiteral("g"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}}}}};
    const QString path = writeVoice(dir.path(), QStringLiteral("v"), json(describe(QStringLiteral("en_US"), QStringLiteral("ab"), extra)), &model);
    const std::optional<PiperVoice> voice = PiperVoice::read(path, nullptr);
    ASSERT_TRUE(voice);
    const PiperVoice::Ids ids = voice->phonemeIds(u"ax b g xy");
    // ^ _ a _ b _ (x, y unknown) ... $: a = 4, b = 5, blank = 3.
    const std::vector<std::int64_t> expected{1, 0, 4, 0, 3, 0, 5, 0, 3, 0, 4, 0, 5, 0, 3, 0, 2};
    EXPECT_EQ(ids.ids, expected);
    EXPECT_EQ(ids.missing, QStringLiteral("xy"));

    // espeak-ng's language switches go, stress marks stay, accents are decomposed as the models were trained.
    EXPECT_EQ(piperPhonemes(QStringLiteral("(en)hˈɛloʊ(cmn)   ã")), QStringLiteral("hˈɛloʊ a\u0303"));
}

TEST(NaturalFrontEnd, ChineseIsReadAsLumorasPinyinAndEnglishGoesToTheEnglishVoice)
{
    QTemporaryDir dir;
    const QByteArray model("model");
    // Every symbol espeak-ng's pinyin and English voices write for the text below, so nothing is missing but
    // what is new to the fixture.
    const QString symbols = QStringLiteral("abcdefghijklmnopqrstuvwxyzɐɑɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→↗↘'̩'ᵻ012345,.?!;:");
    writeVoice(dir.path(), QStringLiteral("zh_CN-fixture-medium"), json(describe(QStringLiteral("zh_CN"), symbols)), &model);
    writeVoice(dir.path(), QStringLiteral("en_US-fixture-medium"), json(describe(QStringLiteral("en_US"), symbols)), &model);
    const QList<PiperVoice> voices = findPiperVoices({dir.path()});
    ASSERT_EQ(voices.size(), 2);
    ASSERT_EQ(voices.at(1).name, QStringLiteral("zh_CN-fixture-medium"));
    const NaturalFrontEnd frontEnd(voices);

    const QList<NaturalUtterance> said = frontEnd.utterances(QStringLiteral("银行营业时间9:30。请连接WiFi，谢谢！"), 1);
    QStringList texts;
    for (const NaturalUtterance& utterance : said) {
        texts.append(QString::number(utterance.voice) + QLatin1Char(':') + utterance.text);
        // espeak-ng is never given a Chinese character, and writes no language switch for the model.
        EXPECT_FALSE(utterance.text.contains(QRegularExpression(QStringLiteral("[\\x{3400}-\\x{9FFF}]")))) << qPrintable(utterance.text);
        EXPECT_FALSE(utterance.phonemes.contains(u'(')) << qPrintable(utterance.phonemes);
        ASSERT_GE(utterance.ids.size(), 3u);
        EXPECT_EQ(utterance.ids.front(), 1);
        EXPECT_EQ(utterance.ids.back(), 2);
    }
    const QString all = texts.join(QLatin1Char('|'));
    // Lumora's readings (银行 yin2 hang2, the time in words) reach the Mandarin model; WiFi goes to the English one.
    EXPECT_TRUE(all.contains(QStringLiteral("1:yin2 hang2"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("jiu3 dian3 san1 shi2 fen1"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("0:wifi"), Qt::CaseInsensitive)) << qPrintable(all);
    // Tones reach the model as espeak-ng writes them for the pinyin voice; clause marks stay.
    const NaturalUtterance& first = said.constFirst();
    EXPECT_TRUE(first.phonemes.contains(QRegularExpression(QStringLiteral("[1-5]")))) << qPrintable(first.phonemes);
    EXPECT_TRUE(first.phonemes.endsWith(u'.')) << qPrintable(first.phonemes);

    // An English voice is given the text's sentences as they stand; a mark inside a number ends no clause.
    const QList<NaturalUtterance> english = frontEnd.utterances(QStringLiteral("Platform 3 at 9:30. Mind the gap!"), 0);
    ASSERT_EQ(english.size(), 2);
    EXPECT_EQ(english.at(0).text, QStringLiteral("Platform 3 at 9:30."));
    EXPECT_FALSE(english.at(0).phonemes.contains(u':')) << qPrintable(english.at(0).phonemes);
    EXPECT_TRUE(english.at(1).phonemes.endsWith(u'!'));
    EXPECT_TRUE(frontEnd.utterances(QStringLiteral("x"), 2).isEmpty());
}

TEST(NeuralEngine, AMissingRuntimeRemovesTheVoicesWithOneMessage)
{
    QTemporaryDir dir;
    const QByteArray model("model");
    writeVoice(dir.path(), QStringLiteral("en_US-a-medium"), json(describe(QStringLiteral("en_US"), QStringLiteral("a"))), &model);
    writeVoice(dir.path(), QStringLiteral("en_US-b-medium"), json(describe(QStringLiteral("en_US"), QStringLiteral("a"))), &model);
    int asked = 0;
    const RuntimeProvider missing = [&](QString* error) -> std::shared_ptr<OnnxRuntime> {
        ++asked;
        *error = QStringLiteral("no runtime here");
        return nullptr;
    };
    RecordingSink sink;
    QString message;
    EXPECT_EQ(NeuralEngine::create(&sink, {dir.path()}, &message, missing), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(message.count(QStringLiteral("no runtime here")), 1) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("natural voices were removed"))) << qPrintable(message);

    // Without voices the runtime is not even looked for, and nothing is said.
    QTemporaryDir empty;
    EXPECT_EQ(NeuralEngine::create(&sink, {empty.path()}, &message, missing), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(message.isEmpty()) << qPrintable(message);
}

TEST(OnnxRuntime, ALibraryThatIsNotTheRuntimeIsRefusedWithItsName)
{
    const struct {
        QString path;
        QString says;
    } rows[] = {
        {QStringLiteral("/nonexistent/libonnxruntime.so"), QStringLiteral("/nonexistent/libonnxruntime.so")},
        {QStringLiteral("libsndfile.so.1"), QStringLiteral("OrtGetApiBase")},
    };
    for (const auto& row : rows) {
        QString error;
        EXPECT_EQ(OnnxRuntime::load(row.path, &error), nullptr);
        EXPECT_TRUE(error.contains(row.says)) << qPrintable(error);
        EXPECT_TRUE(error.contains(QStringLiteral("ONNX Runtime could not be loaded"))) << qPrintable(error);
    }
}

/** The real runtime with the real English test voice; skipped where either is not installed. */
class RealNaturalVoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!OnnxRuntime::shared(&why))
            GTEST_SKIP() << "ONNX Runtime is not installed: " << qPrintable(why);
        m_folder = testVoiceFolder();
        if (m_folder.isEmpty())
            GTEST_SKIP() << "the test voice is not there (scripts/neural-runtime.sh test fetches it)";
        // The test voice in a folder of its own, beside which a test can put a broken one.
        ASSERT_TRUE(m_models.isValid());
        const QString voice = m_models.filePath(QStringLiteral("en_US-ljspeech-medium"));
        QDir().mkpath(voice);
        for (const QString& file : {QStringLiteral("en_US-ljspeech-medium.onnx"), QStringLiteral("en_US-ljspeech-medium.onnx.json")})
            ASSERT_TRUE(QFile::link(QFileInfo(m_folder + QLatin1Char('/') + file).canonicalFilePath(), voice + QLatin1Char('/') + file));
    }

    std::unique_ptr<NeuralEngine> engine(PcmSink* sink, QString* message = nullptr)
    {
        QString said;
        auto result = NeuralEngine::create(sink, {m_models.path()}, &said, {}, 2);
        if (message)
            *message = said;
        return result;
    }

    QString m_folder;
    QTemporaryDir m_models;
};

TEST_F(RealNaturalVoice, SpeaksWithRateAsLengthAndVolumeAsGain)
{
    RecordingSink sink;
    const auto voice = engine(&sink);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->voices().size(), 1);
    EXPECT_EQ(voice->voices().constFirst().description, QStringLiteral("Lumora Natural English (US) ljspeech"));
    EXPECT_EQ(voice->voices().constFirst().backend, QStringLiteral("natural"));

    const QString text = QStringLiteral("The train to Shanghai leaves from platform three at nine thirty.");
    auto say = [&](int rate, int volume) {
        voice->setRate(rate);
        voice->setVolume(volume);
        CollectingStream stream;
        QString error;
        EXPECT_TRUE(voice->speakToStream(text, stream, {}, {}, &error)) << qPrintable(error);
        EXPECT_EQ(stream.rate, NeuralEngine::kSampleRate);
        return stream;
    };
    const CollectingStream normal = say(0, 100);
    EXPECT_GT(normal.seconds(), 2.0);
    EXPECT_LT(normal.seconds(), 8.0);
    EXPECT_GT(rms(normal.samples), 0.03);
    // Rate 10 divides the length scale by three. The model rounds each phoneme's length up to whole frames, so
    // the speech gets a little less than three times shorter; its noise makes each run a little different.
    const CollectingStream fast = say(10, 100);
    EXPECT_GT(fast.seconds() / normal.seconds(), 0.28);
    EXPECT_LT(fast.seconds() / normal.seconds(), 0.6);
    const CollectingStream slow = say(-10, 100);
    EXPECT_GT(slow.seconds() / normal.seconds(), 2.4);
    EXPECT_LT(slow.seconds() / normal.seconds(), 3.4);
    const CollectingStream quiet = say(0, 40);
    EXPECT_NEAR(rms(quiet.samples) / rms(normal.samples), 0.4, 0.12);

    // Played speech goes to the sink at the same rate, and speakPurge returns once it has been played.
    voice->setVolume(100);
    EXPECT_TRUE(voice->speakPurge(QStringLiteral("Welcome.")));
    EXPECT_EQ(sink.rate(), NeuralEngine::kSampleRate);
    EXPECT_GT(sink.frameCount(), 5000u);
}

TEST_F(RealNaturalVoice, APurgeSilencesTheVoiceWithin50Milliseconds)
{
    RecordingSink sink(1.0); // plays in real time
    const auto voice = engine(&sink);
    ASSERT_NE(voice, nullptr);
    QString longText;
    for (int i = 0; i < 20; ++i)
        longText += QStringLiteral("Passengers for the express service please wait behind the yellow line. ");
    voice->speakAsync(longText);
    for (int i = 0; i < 400 && sink.frameCount() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(sink.frameCount(), 0u);

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(voice->speakPurge(QString()));
    EXPECT_LT(timer.elapsed(), 50);
    // Nothing of the purged text is written after the flush, though its sentences were still being made.
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(sink.samplesSinceFlush().empty());
    // The engine speaks again at once after a purge.
    EXPECT_TRUE(voice->speakPurge(QStringLiteral("Thank you.")));
    EXPECT_FALSE(sink.samplesSinceFlush().empty());
}

TEST_F(RealNaturalVoice, AModelThatDoesNotLoadIsRemovedAndTheOthersStay)
{
    const QByteArray json = [&] {
        QFile file(m_folder + QStringLiteral("/en_US-ljspeech-medium.onnx.json"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QByteArray garbage(4096, 'x');
    writeVoice(m_models.path(), QStringLiteral("en_GB-broken-medium"), json, &garbage);
    RecordingSink sink;
    QString message;
    const auto voice = engine(&sink, &message);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->voices().size(), 1);
    EXPECT_EQ(voice->piperVoice(0).name, QStringLiteral("en_US-ljspeech-medium"));
    EXPECT_TRUE(message.contains(QStringLiteral("en_GB-broken-medium.onnx"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("natural voices were removed"))) << qPrintable(message);

    // What plan --phonemes shows is what the model is given.
    const QList<SpokenRun> runs = voice->spokenRuns(QStringLiteral("Gate 12."));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.constFirst().voice, QStringLiteral("piper/en_US-ljspeech-medium"));
    const QList<NaturalUtterance> utterances = voice->utterances(QStringLiteral("Gate 12."), 0);
    ASSERT_EQ(utterances.size(), 1);
    EXPECT_EQ(runs.constFirst().ids.size(), qsizetype(utterances.constFirst().ids.size()));
    EXPECT_TRUE(utterances.constFirst().missing.isEmpty()) << qPrintable(utterances.constFirst().missing);
}

TEST_F(RealNaturalVoice, AMandarinVoiceFromAFolderSpeaksLumorasReadingsAndItsEnglishGoesToTheEnglishVoice)
{
    // No Mandarin model is served here: the English model under a Mandarin description stands in for one, which
    // is enough to run Lumora's Mandarin front end into a real model, beside a real English voice.
    QFile english(m_folder + QStringLiteral("/en_US-ljspeech-medium.onnx.json"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QJsonObject description = QJsonDocument::fromJson(english.readAll()).object();
    description.insert(QStringLiteral("language"), QJsonObject{{QStringLiteral("code"), QStringLiteral("zh_CN")}, {QStringLiteral("family"), QStringLiteral("zh")}});
    description.insert(QStringLiteral("espeak"), QJsonObject{{QStringLiteral("voice"), QStringLiteral("cmn")}});
    description.insert(QStringLiteral("dataset"), QStringLiteral("standin"));
    const QString folder = m_models.filePath(QStringLiteral("zh_CN-standin-medium"));
    QDir().mkpath(folder);
    QFile config(folder + QStringLiteral("/zh_CN-standin-medium.onnx.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QJsonDocument(description).toJson());
    config.close();
    ASSERT_TRUE(QFile::link(QFileInfo(m_folder + QStringLiteral("/en_US-ljspeech-medium.onnx")).canonicalFilePath(),
                            folder + QStringLiteral("/zh_CN-standin-medium.onnx")));

    RecordingSink sink;
    const auto voice = engine(&sink);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->voices().size(), 2);
    const int mandarin = voice->voices().at(0).language == u"cmn" ? 0 : 1;
    EXPECT_EQ(voice->voices().at(mandarin).description, QStringLiteral("Lumora Natural Mandarin standin"));
    ASSERT_TRUE(voice->selectVoice(mandarin));

    const QString text = QStringLiteral("欢迎光临，本店营业时间为上午9:30。请连接WiFi。");
    const QList<SpokenRun> runs = voice->spokenRuns(text);
    QStringList voices;
    for (const SpokenRun& run : runs)
        voices.append(run.voice);
    // Two Mandarin sentences; the second's English word (with the mark after it) goes to the English voice.
    EXPECT_EQ(voices.join(u' '), QStringLiteral("piper/zh_CN-standin-medium piper/zh_CN-standin-medium piper/en_US-ljspeech-medium"));
    const QList<NaturalUtterance> said = voice->utterances(text, mandarin);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.constFirst().text.startsWith(QStringLiteral("huan1 ying2 guang1 lin2"))) << qPrintable(said.constFirst().text);

    CollectingStream stream;
    QString error;
    ASSERT_TRUE(voice->speakToStream(text, stream, {}, {}, &error)) << qPrintable(error);
    EXPECT_GT(stream.seconds(), 2.0);
    EXPECT_GT(rms(stream.samples), 0.03);
}

} // namespace
