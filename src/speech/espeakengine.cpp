#include "espeakengine.h"
#include "speech/texts.h"

#include "common/languagetag.h"
#include "common/pcmsink.h"
#include "common/resampler.h"
#include "speech/cantonesereadings.h"
#include "speech/cantonesetext.h"
#include "speech/chinesetext.h"
#include "speech/espeakruntime.h"
#include "speech/espeakworker.h"
#include "speech/mandarinreadings.h"
#include "speech/speechfilewriter.h"
#include "speech/speechtext.h"

#include <espeak-ng/speak_lib.h>

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace lumora::speech {

namespace {

const QString kBackend = QStringLiteral("espeak-ng");
// The espeak-ng variant that makes a female voice of a base voice.
const QByteArray kFemaleVariant = QByteArrayLiteral("+f3");

// Languages the eight Lumora voices already cover; espeak-ng's own voices for them are not listed again.
const QSet<QString> kCoveredLanguages = {QStringLiteral("cmn"), QStringLiteral("cmn-latn-pinyin"),
                                         QStringLiteral("yue"), QStringLiteral("en-us"), QStringLiteral("en-gb")};

QList<EspeakVoice> buildVoices(EspeakRuntime& runtime)
{
    QList<EspeakVoice> result;
    if (!runtime.available())
        return result;
    runtime.run([&] {
        // espeak-ng reads every voice file on each listing, and selecting a voice by name lists them first unless
        // they are listed already: listed here once, before any voice is selected, they are read once.
        const espeak_VOICE** list = espeak_ListVoices(nullptr);
        // A variant file may be missing from a trimmed installation: the voice then stays without it.
        auto female = [&](const QByteArray& base) {
            const QByteArray withVariant = base + kFemaleVariant;
            return runtime.selectVoice(withVariant) ? withVariant : base;
        };
        const QByteArray mandarin = QByteArrayLiteral("sit/cmn-Latn-pinyin");
        const QByteArray cantonese = QByteArrayLiteral("sit/yue");
        const QByteArray englishUs = QByteArrayLiteral("gmw/en-US");
        const QByteArray englishGb = QByteArrayLiteral("gmw/en");
        const QString f = QStringLiteral("female");
        const QString m = QStringLiteral("male");
        result = {
            {{QStringLiteral("Lumora Mandarin Female"), QStringLiteral("cmn"), f, kBackend}, female(mandarin),
             female(englishUs)},
            {{QStringLiteral("Lumora Mandarin Male"), QStringLiteral("cmn"), m, kBackend}, mandarin, englishUs},
            // English in a Hong Kong announcement is British English.
            {{QStringLiteral("Lumora Cantonese Female"), QStringLiteral("yue"), f, kBackend}, female(cantonese),
             female(englishGb)},
            {{QStringLiteral("Lumora Cantonese Male"), QStringLiteral("yue"), m, kBackend}, cantonese, englishGb},
            {{QStringLiteral("Lumora English (US) Female"), QStringLiteral("en-US"), f, kBackend}, female(englishUs), {}},
            {{QStringLiteral("Lumora English (US) Male"), QStringLiteral("en-US"), m, kBackend}, englishUs, {}},
            {{QStringLiteral("Lumora English (GB) Female"), QStringLiteral("en-GB"), f, kBackend}, female(englishGb), {}},
            {{QStringLiteral("Lumora English (GB) Male"), QStringLiteral("en-GB"), m, kBackend}, englishGb, {}},
        };

        std::map<QString, EspeakVoice> others; // by language tag: one voice each, in a stable order
        // espeak-ng's own language of each Lumora voice, by its identifier without the variant.
        for (EspeakVoice& voice : result) {
            const QByteArray identifier = voice.voice.split('+').constFirst().toLower();
            for (int i = 0; list && list[i]; ++i) {
                if (list[i]->identifier && list[i]->languages && QByteArray(list[i]->identifier).toLower() == identifier) {
                    voice.language = QByteArray(list[i]->languages + 1);
                    break;
                }
            }
        }
        for (int i = 0; list && list[i]; ++i) {
            const espeak_VOICE* voice = list[i];
            if (!voice->languages || !voice->identifier || !voice->name)
                continue;
            const QByteArray identifier(voice->identifier);
            // mbrola voices need a separate program and data; variants are not voices of their own.
            if (identifier.startsWith("mb/") || identifier.startsWith("!v"))
                continue;
            // languages: a priority byte, then a zero-terminated tag, repeated; the first is the main one.
            const QString language = QString::fromLatin1(voice->languages + 1).toLower();
            if (language.isEmpty() || language == QLatin1String("variant") || kCoveredLanguages.contains(language))
                continue;
            const QString tag = bcp47Tag(language);
            if (others.count(tag))
                continue;
            const QString gender = voice->gender == 2   ? f
                                   : voice->gender == 1 ? m
                                                        : QString();
            const QString name = QString::fromUtf8(voice->name).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
            others.emplace(tag, EspeakVoice{{QStringLiteral("espeak-ng ") + name, tag, gender, kBackend}, identifier, {},
                                            language.toLatin1()});
        }
        for (auto& [tag, voice] : others)
            result.append(voice);
    });
    return result;
}

/** Sound of a speech job into the engine's sink; a purge cancels it under the sink lock. */
class SinkTarget final : public SynthTarget {
public:
    SinkTarget(std::mutex& lock, PcmSink& sink, EspeakJob& job) : m_lock(lock), m_sink(sink), m_job(job) {}
    bool samples(const std::int16_t* frames, int count, int) override
    {
        std::lock_guard guard(m_lock);
        // Checked under the lock a purge takes before it flushes, so nothing of a purged text lands after the flush.
        if (m_job.cancelled)
            return false;
        m_sink.write(frames, static_cast<std::size_t>(count));
        return true;
    }

private:
    std::mutex& m_lock;
    PcmSink& m_sink;
    EspeakJob& m_job;
};

/** Hands sound from the espeak-ng thread to the thread that writes the file. */
struct FileChannel {
    static constexpr std::size_t kMaxBlocks = 8;          // keeps memory bounded when the writer is slower
    static constexpr std::size_t kBlockFrames = 1 << 15;  // about 1.5 s of sound: few hand-overs, few wake-ups

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::int16_t>> blocks;
    std::vector<std::vector<std::int16_t>> spare; // written blocks, handed back for reuse
    double fraction = 0;
    bool done = false;
    bool cancelled = false;
};

class ChannelTarget final : public SynthTarget {
public:
    ChannelTarget(FileChannel& channel, double total) : m_channel(channel), m_total(std::max(total, 1.0))
    {
        m_block.reserve(FileChannel::kBlockFrames);
    }
    void startPiece(double offset) { m_offset = offset; }
    bool samples(const std::int16_t* frames, int count, int position) override
    {
        m_block.insert(m_block.end(), frames, frames + count);
        m_fraction = std::clamp((m_offset + position) / m_total, m_fraction, 1.0);
        if (m_block.size() < FileChannel::kBlockFrames)
            return !cancelled();
        return handOver();
    }
    /** Hands over what is gathered; false when the writer has cancelled. */
    bool handOver()
    {
        std::unique_lock lock(m_channel.mutex);
        m_channel.changed.wait(lock, [&] {
            return m_channel.cancelled || m_channel.blocks.size() < FileChannel::kMaxBlocks;
        });
        if (m_channel.cancelled)
            return false;
        if (!m_block.empty()) {
            m_channel.blocks.push_back(std::move(m_block));
            m_channel.fraction = m_fraction;
            if (m_channel.spare.empty()) {
                m_block = {};
                m_block.reserve(FileChannel::kBlockFrames);
            } else {
                m_block = std::move(m_channel.spare.back());
                m_channel.spare.pop_back();
                m_block.clear();
            }
        }
        lock.unlock();
        m_channel.changed.notify_all();
        return true;
    }

private:
    bool cancelled()
    {
        std::lock_guard lock(m_channel.mutex);
        return m_channel.cancelled;
    }

    FileChannel& m_channel;
    double m_total;
    double m_offset = 0;
    double m_fraction = 0;
    std::vector<std::int16_t> m_block;
};

// A file is synthesized in groups of whole sentences of about this many characters, so that speech queued
// meanwhile (on any engine: the espeak-ng thread is shared) gets its turn between two groups, within a few
// tens of milliseconds, instead of after the whole file.
constexpr qsizetype kGroupChars = 120;

bool endsSentence(QChar c)
{
    return c == u'\u3002' || c == u'\uFF01' || c == u'\uFF1F' || c == u'\n'; // 。！？ and line ends
}

/**
 * pieces cut into groups of whole sentences. Plain text is cut anywhere a sentence ends; markup only when it
 * is one speak element holding text alone (what an export sends), each group then in a copy of that
 * element. Every group but a piece's last ends with the sentence pause it has in the running text.
 */
std::vector<SynthPiece> inSentenceGroups(const std::vector<SynthPiece>& pieces)
{
    static const QRegularExpression simpleMarkup(QStringLiteral("^\\s*(<speak\\b[^>]*>)([^<]*)</speak>\\s*$"));
    std::vector<SynthPiece> result;
    for (const SynthPiece& piece : pieces) {
        QString open, close;
        QString body = QString::fromUtf8(piece.utf8);
        if (piece.markup) {
            const QRegularExpressionMatch match = simpleMarkup.match(body);
            if (!match.hasMatch()) {
                result.push_back(piece);
                continue;
            }
            open = match.captured(1);
            close = QStringLiteral("</speak>");
            body = match.captured(2);
        }
        qsizetype begin = 0;
        while (begin < body.size()) {
            qsizetype end = body.size();
            for (qsizetype i = begin + kGroupChars; i + 1 < body.size(); ++i) {
                if (endsSentence(body.at(i))) {
                    end = i + 1;
                    break;
                }
            }
            const bool last = end == body.size();
            result.push_back({(open + body.mid(begin, end - begin) + close).toUtf8(), piece.voice,
                              piece.markup, last ? piece.endPause : true, piece.phonemeInput});
            begin = end;
        }
    }
    return result;
}

enum class ChineseVoice { None, Mandarin, Cantonese };

ChineseVoice chineseVoiceOf(const EspeakVoice& voice)
{
    switch (langtag::spokenOf(voice.info.language)) {
    case langtag::Spoken::Mandarin:
        return ChineseVoice::Mandarin;
    case langtag::Spoken::Cantonese:
        return ChineseVoice::Cantonese;
    default:
        return ChineseVoice::None;
    }
}

/** Text as a Chinese voice is given it: normalised, and for Mandarin with the characters as pinyin. */
QString spokenChinese(const QString& text, ChineseVoice kind)
{
    if (kind == ChineseVoice::Cantonese)
        return normalizeCantonese(text);
    return normalizeChinese(text, ChineseVariant::Mandarin);
}

/**
 * The text of markup that is one speak element holding text alone (what an export sends), its entity
 * references resolved; none for any other markup. Such markup is spoken as that text, on the path a
 * reading takes, so that an export says what the reading says with the same voices.
 */
std::optional<QString> plainTextOfSimpleMarkup(const QString& markup)
{
    QXmlStreamReader reader(markup);
    QString text;
    int depth = 0;
    bool seenSpeak = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth > 0 || seenSpeak || reader.name() != u"speak")
                return std::nullopt;
            seenSpeak = true;
            ++depth;
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                text += reader.text();
            else if (!reader.isWhitespace())
                return std::nullopt;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::DTD: return std::nullopt;
        default: break;
        }
    }
    if (reader.hasError() || !seenSpeak)
        return std::nullopt;
    return text;
}

/** markup with fn applied to each stretch of text between its tags; entity references stay as they are. */
QString mapMarkupText(const QString& markup, const std::function<QString(const QString&)>& fn)
{
    QString result;
    qsizetype i = 0;
    while (i < markup.size()) {
        const QChar c = markup.at(i);
        if (c == u'<' || c == u'&') {
            const qsizetype end = markup.indexOf(c == u'<' ? u'>' : u';', i);
            const qsizetype stop = end < 0 ? markup.size() : end + 1;
            result += QStringView(markup).mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype next = i;
        while (next < markup.size() && markup.at(next) != u'<' && markup.at(next) != u'&')
            ++next;
        result += fn(markup.mid(i, next - i));
        i = next;
    }
    return result;
}

qsizetype codePoints(const QByteArray& utf8)
{
    // Continuation bytes are 10xxxxxx; every other byte starts a character.
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

} // namespace

const QList<EspeakVoice>& espeakVoices()
{
    static const QList<EspeakVoice> voices = buildVoices(EspeakRuntime::instance());
    return voices;
}

QString bcp47Tag(const QString& espeakLanguage)
{
    QStringList parts = espeakLanguage.split(QLatin1Char('-'));
    bool privateUse = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        part = part.toLower();
        if (i == 0 || privateUse)
            continue;
        if (part == QLatin1String("x")) {
            privateUse = true;
        } else if (part.size() == 2) {
            part = part.toUpper(); // region
        } else if (part.size() == 4 && part.at(0).isLetter()) {
            part[0] = part.at(0).toUpper(); // script
        }
    }
    return parts.join(QLatin1Char('-'));
}

QString keepVoiceInMarkup(const QString& markup, const QString& voiceTag, const QString& espeakLanguage)
{
    if (voiceTag.isEmpty() || espeakLanguage.isEmpty() || voiceTag.compare(espeakLanguage, Qt::CaseInsensitive) == 0)
        return markup;
    // Only inside start tags: text between the elements stays as it is, even when it reads like an attribute.
    static const QRegularExpression startTag(QStringLiteral("<[A-Za-z_][^>]*>"));
    static const QRegularExpression lang(QStringLiteral("(\\bxml:lang\\s*=\\s*)([\"'])([^\"']*)\\2"));
    QString result;
    qsizetype done = 0;
    for (auto tags = startTag.globalMatch(markup); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        QString element = tag.captured();
        qsizetype from = 0;
        for (auto m = lang.match(element); m.hasMatch(); m = lang.match(element, from)) {
            from = m.capturedEnd();
            if (m.captured(3).trimmed().compare(voiceTag, Qt::CaseInsensitive) != 0)
                continue;
            const QString replacement = m.captured(1) + m.captured(2) + espeakLanguage + m.captured(2);
            element.replace(m.capturedStart(), m.capturedLength(), replacement);
            from = m.capturedStart() + replacement.size();
        }
        result += QStringView(markup).mid(done, tag.capturedStart() - done);
        result += element;
        done = tag.capturedEnd();
    }
    result += QStringView(markup).mid(done);
    return result;
}

struct EspeakEngine::Private {
    explicit Private(PcmSink* s) : sink(s), runtime(EspeakRuntime::instance()) {}

    PcmSink* sink;
    EspeakRuntime& runtime;

    mutable std::mutex mutex; // the settings and the last error
    int voice = 0;
    int rate = 0;
    int volume = 100;
    QString lastError;

    std::mutex sinkLock; // orders the writes of the espeak-ng thread against a purge's flush
    std::atomic<std::uint64_t> purges{0};
    std::atomic<bool> sinkOpen{false};

    void setError(const QString& error)
    {
        std::lock_guard lock(mutex);
        lastError = error;
    }

    std::vector<SynthPiece> pieces(const QString& text, SpeakOptions options, int index) const
    {
        std::vector<SynthPiece> result;
        const QList<EspeakVoice>& all = espeakVoices();
        if (text.isEmpty() || index < 0 || index >= all.size())
            return result;
        const EspeakVoice& voice = all.at(index);
        const ChineseVoice chinese = chineseVoiceOf(voice);
        // Mandarin characters go to the pinyin voice as pinyin: its own dictionary lets single characters
        // win over words and misreads many; the readings here look words up first.
        // Cantonese words of Lumora's own table go to the voice as its phonemes, in [[ ]].
        auto forVoice = [chinese](const QString& part) {
            if (chinese == ChineseVoice::Mandarin)
                return MandarinReadings::instance().toPinyin(part);
            if (chinese == ChineseVoice::Cantonese)
                return CantoneseReadings::instance().toSpoken(part);
            return part;
        };
        const bool phonemeInput = chinese == ChineseVoice::Cantonese;
        std::optional<QString> simple;
        if (options.markup)
            simple = plainTextOfSimpleMarkup(text);
        if (options.markup && !simple) {
            if (const std::optional<QString> markup = wellFormedMarkup(text)) {
                QString kept = keepVoiceInMarkup(*markup, voice.info.language, QString::fromLatin1(voice.language));
                if (chinese != ChineseVoice::None)
                    kept = mapMarkupText(kept, [&](const QString& part) { return forVoice(spokenChinese(part, chinese)); });
                result.push_back({kept.toUtf8(), voice.voice, true, true, phonemeInput});
                return result;
            }
            // Malformed markup is read as the text it is.
        }
        const QString& plain = simple ? *simple : text;
        if (plain.isEmpty())
            return result;
        const QString spoken = chinese == ChineseVoice::None ? plain : spokenChinese(plain, chinese);
        if (voice.latinVoice.isEmpty()) {
            result.push_back({spoken.toUtf8(), voice.voice, false, true});
            return result;
        }
        const QList<TextRun> runs = splitLatinRuns(spoken);
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const TextRun& run = runs.at(i);
            const QString part = run.latin ? run.text : forVoice(run.text);
            // Only the last piece ends with a sentence pause, so the switch of voice makes no gap.
            result.push_back({part.toUtf8(), run.latin ? voice.latinVoice : voice.voice, false, i + 1 == runs.size(),
                              phonemeInput && !run.latin});
        }
        return result;
    }

    EspeakJobPtr speechJob(const QString& text, SpeakOptions options, const std::shared_ptr<Private>& self)
    {
        int index, wpm, level;
        {
            std::lock_guard lock(mutex);
            index = voice;
            wpm = espeakWordsPerMinute(rate);
            level = volume;
        }
        auto job = std::make_shared<EspeakJob>();
        job->owner = this;
        job->purgeable = true;
        job->work = [self, pieces = pieces(text, options, index), wpm, level](EspeakJob& j) {
            Private& d = *self;
            if (!d.sink) {
                j.ok = false;
                j.error = speechtexts::noSoundOutputConnected();
            } else if (!d.sinkOpen) {
                d.sinkOpen = d.sink->open(d.runtime.sampleRate(), 1);
                if (!d.sinkOpen) {
                    j.ok = false;
                    j.error = d.sink->failure();
                    if (j.error.isEmpty())
                        j.error = speechtexts::noSoundOutput();
                }
            }
            if (j.ok) {
                SinkTarget target(d.sinkLock, *d.sink, j);
                for (const SynthPiece& piece : pieces) {
                    if (j.cancelled)
                        break;
                    if (!d.runtime.synthesize(piece, wpm, level, target, &j.error)) {
                        j.ok = false;
                        break;
                    }
                }
            }
            if (!j.ok)
                d.setError(j.error);
        };
        return job;
    }

    /** Discards this engine's queued and sounding speech and queues job (if any), as one step. */
    std::uint64_t purgeAndPost(const EspeakJobPtr& job)
    {
        std::lock_guard lock(sinkLock);
        const std::uint64_t purge = ++purges;
        runtime.purge(this);
        if (sink && sinkOpen)
            sink->flush();
        if (job)
            runtime.post(job);
        return purge;
    }
};

EspeakEngine::EspeakEngine(PcmSink* sink) : d(std::make_shared<Private>(sink))
{
    espeakVoices(); // builds the list on first use, so that no later call waits for it
    // The Mandarin readings are built at the first Mandarin speech (about a fifth of a second), not here: a thread
    // of their own could still be reading them when a short-lived process exits.
}

EspeakEngine::~EspeakEngine()
{
    d->purgeAndPost(nullptr);
    // Jobs hold the private part; waiting here means none of them still uses the sink afterwards.
    d->runtime.waitIdle(d.get());
}

QList<VoiceInfo> EspeakEngine::voices() const
{
    QList<VoiceInfo> result;
    for (const EspeakVoice& voice : espeakVoices())
        result.append(voice.info);
    return result;
}

bool EspeakEngine::selectVoice(int index)
{
    if (index < 0 || index >= espeakVoices().size())
        return false;
    std::lock_guard lock(d->mutex);
    d->voice = index;
    return true;
}

int EspeakEngine::currentVoice() const
{
    std::lock_guard lock(d->mutex);
    return d->voice;
}

void EspeakEngine::setRate(int rate)
{
    std::lock_guard lock(d->mutex);
    d->rate = clampRate(rate);
}

int EspeakEngine::rate() const
{
    std::lock_guard lock(d->mutex);
    return d->rate;
}

void EspeakEngine::setVolume(int volume)
{
    std::lock_guard lock(d->mutex);
    d->volume = clampVolume(volume);
}

int EspeakEngine::volume() const
{
    std::lock_guard lock(d->mutex);
    return d->volume;
}

void EspeakEngine::speakAsync(const QString& text, SpeakOptions options)
{
    if (text.isEmpty())
        return;
    d->runtime.post(d->speechJob(text, options, d));
}

bool EspeakEngine::speakPurge(const QString& text, SpeakOptions options)
{
    if (!d->runtime.available()) {
        d->setError(d->runtime.initError());
        return false;
    }
    const EspeakJobPtr job = text.isEmpty() ? nullptr : d->speechJob(text, options, d);
    const std::uint64_t purge = d->purgeAndPost(job);
    if (!job)
        return true;
    d->runtime.wait(job);
    if (job->discarded || job->cancelled || !job->ok || d->purges != purge)
        return false;
    const bool played = d->sink->drain();
    if (d->purges != purge)
        return false;
    if (!played) {
        // Not a purge: the output failed under the speech (the sound server went away).
        const QString why = d->sink->failure();
        d->setError(why.isEmpty() ? speechtexts::speechNotPlayedToItsEnd() : why);
    }
    return played;
}

void EspeakEngine::waitUntilDone()
{
    d->runtime.waitIdle(d.get());
    if (d->sink && d->sinkOpen)
        d->sink->drain();
}

bool EspeakEngine::speakToFile(const QString& text, const AudioFormat& format, const QString& path,
                               SpeakOptions options, const std::function<bool(double)>& progress, QString* error)
{
    QString failure;
    if (!speakIntoFile(path, format, &failure, [&](SpeechStream& stream, QString* why) {
            return speakToStream(text, stream, options, progress, why);
        })) {
        d->setError(failure);
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool EspeakEngine::speakToStream(const QString& text, SpeechStream& stream, SpeakOptions options,
                                 const std::function<bool(double)>& progress, QString* error)
{
    auto failWith = [&](const QString& message) {
        d->setError(message);
        if (error)
            *error = message;
        return false;
    };
    if (!d->runtime.available())
        return failWith(d->runtime.initError());
    int index, wpm, level;
    {
        std::lock_guard lock(d->mutex);
        index = d->voice;
        wpm = espeakWordsPerMinute(d->rate);
        level = d->volume;
    }
    QString failure;
    const std::vector<SynthPiece> pieces = inSentenceGroups(d->pieces(text, options, index));
    // Even one group goes to the pool: drafts exported side by side then speak on every worker at once.
    SynthPool* pool = options.workers > 1 && !pieces.empty() ? espeakworker::pool(options.workers) : nullptr;
    // Over the workers each group is resampled where it was synthesized, the file then written at its own rate:
    // the groups end in their sentence pauses, so apart they resample as they would in one.
    const int engineRate = d->runtime.sampleRate();
    const int rate = pool && stream.outputRate() > 0 ? stream.outputRate() : engineRate;
    if (!stream.begin(rate, &failure))
        return failWith(failure);
    std::vector<double> offsets;
    double total = 0;
    for (const SynthPiece& piece : pieces) {
        offsets.push_back(total);
        total += static_cast<double>(codePoints(piece.utf8));
    }
    if (pool) {
        {
            // The groups go to the worker processes and come back in order; the file is written here as they come.
            std::vector<SpeechTask> tasks;
            tasks.reserve(pieces.size());
            for (const SynthPiece& piece : pieces)
                tasks.push_back({piece.utf8, piece.voice, piece.markup, piece.endPause, wpm, level, piece.phonemeInput});
            using Clock = std::chrono::steady_clock;
            double fraction = 0;
            auto lastProgress = Clock::now() - std::chrono::seconds(1);
            auto keepGoing = [&] {
                if (!progress || Clock::now() - lastProgress < std::chrono::milliseconds(20))
                    return true;
                lastProgress = Clock::now();
                return progress(fraction);
            };
            SynthPool::Prepare resample;
            if (rate != engineRate) {
                resample = [engineRate, rate](std::vector<std::int16_t>& pcm, QString* why) {
                    std::unique_ptr<Resampler> resampler = Resampler::create(
                        engineRate, rate, 1, Resampler::Input::Int16, Resampler::Quality::Medium, why);
                    std::vector<float> out, tail;
                    if (!resampler || !resampler->process(pcm.data(), pcm.size(), out, why) ||
                        !resampler->flush(tail, why))
                        return false;
                    out.insert(out.end(), tail.begin(), tail.end());
                    pcm.resize(out.size());
                    for (std::size_t i = 0; i < out.size(); ++i)
                        pcm[i] = static_cast<std::int16_t>(std::lrint(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f)));
                    return true;
                };
            }
            bool cancelled = progress && !progress(0.0);
            const bool spoken =
                !cancelled &&
                pool->run(
                    tasks, resample,
                    [&](std::size_t i, std::vector<std::int16_t>& pcm, QString* why) {
                        fraction = std::min(1.0, (offsets[i] + static_cast<double>(codePoints(pieces[i].utf8))) /
                                                     std::max(total, 1.0));
                        return pcm.empty() || stream.write(pcm.data(), pcm.size(), why);
                    },
                    keepGoing, &failure, &cancelled);
            if (spoken && progress)
                cancelled = !progress(1.0);
            if (cancelled)
                return failWith(speechtexts::exportCancelled());
            if (!spoken)
                return failWith(failure);
            return true;
        }
    }
    auto channel = std::make_shared<FileChannel>();
    auto job = std::make_shared<EspeakJob>();
    job->owner = d.get();
    job->work = [self = d, channel, pieces, offsets, total, wpm, level](EspeakJob& j) {
        ChannelTarget target(*channel, total);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                self->runtime.yieldToSpeech();
            target.startPiece(offsets[i]);
            if (!self->runtime.synthesize(pieces[i], wpm, level, target, &j.error)) {
                j.ok = false;
                break;
            }
        }
        if (j.ok)
            target.handOver();
        {
            std::lock_guard lock(channel->mutex);
            channel->done = true;
        }
        channel->changed.notify_all();
    };
    d->runtime.post(job);

    // The file is written here, on the caller's thread, while espeak-ng goes on synthesizing; progress is
    // reported on this thread too, so a window can update itself from it.
    using Clock = std::chrono::steady_clock;
    constexpr auto kProgressInterval = std::chrono::milliseconds(20);
    bool cancelled = progress && !progress(0.0);
    auto lastProgress = Clock::now();
    while (!cancelled && failure.isEmpty()) {
        std::vector<std::int16_t> block;
        double fraction;
        {
            std::unique_lock lock(channel->mutex);
            channel->changed.wait(lock, [&] { return !channel->blocks.empty() || channel->done; });
            if (channel->blocks.empty())
                break;
            block = std::move(channel->blocks.front());
            channel->blocks.pop_front();
            fraction = channel->fraction;
        }
        channel->changed.notify_all();
        const bool written = stream.write(block.data(), block.size(), &failure);
        {
            std::lock_guard lock(channel->mutex);
            channel->spare.push_back(std::move(block));
        }
        if (!written)
            break;
        if (progress && Clock::now() - lastProgress >= kProgressInterval) {
            lastProgress = Clock::now();
            cancelled = !progress(fraction);
        }
    }
    if (cancelled || !failure.isEmpty()) {
        {
            std::lock_guard lock(channel->mutex);
            channel->cancelled = true;
        }
        channel->changed.notify_all();
    }
    d->runtime.wait(job);
    if (failure.isEmpty() && !job->ok)
        failure = job->error;
    if (!cancelled && failure.isEmpty() && progress)
        cancelled = !progress(1.0);
    if (cancelled)
        return failWith(speechtexts::exportCancelled());
    if (!failure.isEmpty())
        return failWith(failure);
    return true;
}

void EspeakEngine::reset()
{
    d->purgeAndPost(nullptr);
    std::lock_guard lock(d->mutex);
    d->voice = 0;
    d->rate = 0;
    d->volume = 100;
}

int EspeakEngine::outputLatencyMs() const
{
    return d->sink && d->sinkOpen ? d->sink->latencyMs() : 0;
}

QString EspeakEngine::lastError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

QList<SpokenRun> EspeakEngine::spokenRuns(const QString& text) const
{
    QList<SpokenRun> result;
    for (const PhonemeRun& run : phonemeRuns(text, currentVoice()))
        result.append({QString::fromLatin1(run.voice), run.phonemes});
    return result;
}

QList<EspeakEngine::PhonemeRun> EspeakEngine::phonemeRuns(const QString& text, int index) const
{
    QList<PhonemeRun> result;
    for (const SynthPiece& piece : d->pieces(text, {}, index)) {
        PhonemeRun run{QString::fromUtf8(piece.utf8), piece.voice, {}};
        d->runtime.run([&] { run.phonemes = d->runtime.phonemes(piece.voice, run.text, piece.phonemeInput); });
        result.append(run);
    }
    return result;
}

} // namespace lumora::speech
