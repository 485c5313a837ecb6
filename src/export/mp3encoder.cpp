#include "export/mp3encoder.h"

#include "export/texts.h"

#include <QDir>
#include <QFile>

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

namespace {

// The encoder's quality setting: 7 is its fast search, transparent for speech at these bitrates and twice as
// quick as 5 (its slower settings gain nothing audible for a voice at 64 kbit/s).
constexpr int kQuality = 7;
// Frames handed to the encoder at a time; its output buffer is sized for them as its header asks.
constexpr std::size_t kChunkFrames = 8192;
constexpr std::size_t kBufferBytes = kChunkFrames * 5 / 4 + 7200;
// A piece is about this long; shorter pieces would spend more on the frames encoded twice and on setting up
// their encoders, longer ones keep fewer encoders at work in a short export.
constexpr int kPieceMs = 10000;
// MP3 frames encoded before a piece and dropped, so that the encoder's analysis has settled when the piece's
// first kept frame is made; and MP3 frames of sound after the piece that its encoder reads (its look-ahead
// decides how the piece's last frames are windowed) before it is flushed and its frames past the piece dropped.
constexpr std::size_t kWarmUpFrames = 4;
constexpr std::size_t kLookAheadFrames = 4;
// Encoders at work at once; more gain nothing beside one synthesis.
constexpr unsigned kMaxThreads = 4;

lame_global_flags* createEncoder(int sampleRate, int channels, bool infoFrame, QString* error)
{
    lame_global_flags* lame = lame_init();
    if (!lame) {
        if (error)
            *error = exporttexts::encoderNotInitialised();
        return nullptr;
    }
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels >= 2 ? JOINT_STEREO : MONO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, channels >= 2 ? Mp3Encoder::kStereoBitrate : Mp3Encoder::kMonoBitrate);
    lame_set_quality(lame, kQuality);
    // Every frame holds its own bits, so that frames of different encoders can follow one another.
    lame_set_disable_reservoir(lame, 1);
    lame_set_bWriteVbrTag(lame, infoFrame ? 1 : 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        if (error)
            *error = exporttexts::encoderRefusesFormat(sampleRate, channels);
        return nullptr;
    }
    return lame;
}

/** The length of the layer III frame whose header starts at p (4 bytes there); 0 when p holds no such header. */
std::size_t layer3FrameLength(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || ((p[1] >> 1) & 3) != 1)
        return 0;
    static constexpr int kMpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kMpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kMpeg1Rates[4] = {44100, 48000, 32000, 0};
    const int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || rateIndex == 3)
        return 0;
    const int kbps = version == 3 ? kMpeg1Kbps[p[2] >> 4] : kMpeg2Kbps[p[2] >> 4];
    const int rate = kMpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (kbps == 0)
        return 0;
    const int padding = (p[2] >> 1) & 1;
    return static_cast<std::size_t>((version == 3 ? 144000 : 72000) * kbps / rate + padding);
}

/** The CRC-16 of the info frame's fields (polynomial 0x8005, reflected, starting at 0). */
std::uint16_t crc16(const unsigned char* data, std::size_t size, std::uint16_t crc)
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void putBigEndian(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

/** One piece of the sound, encoded on a worker. */
struct Piece {
    std::vector<float> samples; ///< interleaved, from its warm-up to the end of its look-ahead
    bool first = false;         ///< the start of the file: no warm-up, and its encoder makes the info frame
    std::size_t skipFrames = 0; ///< MP3 frames made before the piece's own (the warm-up)
    std::size_t keepFrames = 0; ///< the piece's own MP3 frames; the last piece keeps all that come
    bool last = false;
    std::size_t index = 0;      ///< its place in the file, from 0
    // What the worker made.
    bool done = false;
    QString error;
    std::vector<unsigned char> bytes;        ///< the kept frames, one after another
    std::vector<std::uint32_t> frameLengths; ///< their lengths
    std::vector<unsigned char> infoFrame;    ///< the first piece's: its encoder's info frame, to be completed
    int delay = 0;                           ///< the first piece's: the encoder's delay in samples
};

using PiecePtr = std::shared_ptr<Piece>;

void encodePiece(Piece& piece, int sampleRate, int channels, const Mp3Encoder::OutputFault& fault)
{
    lame_global_flags* lame = createEncoder(sampleRate, channels, piece.first, &piece.error);
    if (!lame)
        return;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> buffer(kBufferBytes);
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t count = piece.samples.size() / width;
    int bytes = 0;
    for (std::size_t done = 0; done < count && bytes >= 0; done += kChunkFrames) {
        const float* frames = piece.samples.data() + done * width;
        const int n = static_cast<int>(std::min(kChunkFrames, count - done));
        bytes = channels == 2 ? lame_encode_buffer_interleaved_ieee_float(lame, frames, n, buffer.data(),
                                                                          static_cast<int>(buffer.size()))
                              : lame_encode_buffer_ieee_float(lame, frames, frames, n, buffer.data(),
                                                              static_cast<int>(buffer.size()));
        if (bytes > 0)
            raw.insert(raw.end(), buffer.begin(), buffer.begin() + bytes);
    }
    if (bytes >= 0) {
        bytes = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
        if (bytes > 0)
            raw.insert(raw.end(), buffer.begin(), buffer.begin() + bytes);
    }
    if (bytes < 0) {
        piece.error = exporttexts::encodingFailed(bytes);
        lame_close(lame);
        return;
    }
    if (fault)
        fault(piece.index, raw);
    std::size_t at = 0;
    if (piece.first) {
        // The encoder left its info frame's room at the start of its output; the frame itself comes now.
        piece.infoFrame.resize(buffer.size());
        const std::size_t tag = lame_get_lametag_frame(lame, piece.infoFrame.data(), piece.infoFrame.size());
        piece.infoFrame.resize(tag <= buffer.size() ? tag : 0);
        at = std::min(piece.infoFrame.size(), raw.size());
        piece.delay = lame_get_encoder_delay(lame);
    }
    lame_close(lame);
    piece.samples = {};

    for (std::size_t frame = 0; at + 4 <= raw.size(); ++frame) {
        const std::size_t length = layer3FrameLength(raw.data() + at);
        if (length == 0 || at + length > raw.size()) {
            piece.error = exporttexts::encoderOutputUnframed();
            return;
        }
        if (frame >= piece.skipFrames && (piece.last || frame < piece.skipFrames + piece.keepFrames)) {
            piece.bytes.insert(piece.bytes.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
            piece.frameLengths.push_back(static_cast<std::uint32_t>(length));
        }
        at += length;
    }
}

} // namespace

struct Mp3Encoder::Private {
    int sampleRate = 0;
    int channels = 1;
    std::size_t frameSize = 0; ///< samples per MP3 frame
    std::size_t pieceFrames = 0; ///< MP3 frames of a piece
    QString path;
    std::FILE* file = nullptr;
    QString failure; ///< the first error; the file is then useless

    // The sound not yet handed to a piece: from sample frame pendingStart on. nextStart is where the next
    // piece's own frames begin; the sound from its warm-up on is kept.
    std::vector<float> pending;
    std::uint64_t pendingStart = 0;
    std::uint64_t nextStart = 0;
    std::uint64_t samplesIn = 0;
    bool firstSent = false;
    std::size_t piecesSent = 0;
    Mp3Encoder::OutputFault fault;
    std::array<unsigned char, 3> firstHeader{};
    bool haveHeader = false;

    // The pieces handed out, in file order; the workers take them from todo.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PiecePtr> inFlight;
    std::deque<PiecePtr> todo;
    bool stopping = false;
    std::vector<std::thread> workers;

    // What has gone into the file: the tag, then the info frame and the sound frames, whose offsets count
    // from the info frame on (as the info frame's own figures do).
    std::size_t tagBytes = 0;
    std::vector<unsigned char> infoFrame;
    int delay = 0;
    std::uint64_t bytesOut = 0;
    std::vector<std::uint64_t> frameOffsets; ///< where each sound frame starts in the file
    std::uint16_t musicCrc = 0;

    void startWorkers()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxThreads);
        for (unsigned i = 0; i < count; ++i)
            workers.emplace_back([this] { work(); });
    }

    void work()
    {
        for (;;) {
            PiecePtr piece;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !todo.empty(); });
                if (stopping)
                    return;
                piece = todo.front();
                todo.pop_front();
            }
            encodePiece(*piece, sampleRate, channels, fault);
            {
                std::lock_guard lock(mutex);
                piece->done = true;
            }
            changed.notify_all();
        }
    }

    void stopWorkers()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            todo.clear();
        }
        changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
        inFlight.clear();
    }

    bool fail(const QString& error)
    {
        if (failure.isEmpty())
            failure = error;
        return false;
    }

    bool writeBytes(const unsigned char* data, std::size_t size)
    {
        if (size > 0 && std::fwrite(data, 1, size, file) != size)
            return fail(exporttexts::encoderWriteFailed(QDir::toNativeSeparators(path),
                                                        QString::fromLocal8Bit(std::strerror(errno))));
        bytesOut += size;
        return true;
    }

    /** Writes the finished pieces at the front into the file; with wait, waits until fewer than limit are out. */
    bool collect(std::size_t limit)
    {
        for (;;) {
            PiecePtr piece;
            {
                std::unique_lock lock(mutex);
                if (inFlight.empty())
                    return true;
                if (inFlight.size() > limit)
                    changed.wait(lock, [&] { return inFlight.front()->done; });
                else if (!inFlight.front()->done)
                    return true;
                piece = inFlight.front();
                inFlight.pop_front();
            }
            if (!piece->error.isEmpty())
                return fail(piece->error);
            if (!checkPiece(*piece))
                return false;
            if (piece->first) {
                // Its room now, the frame itself with the whole file's figures at the end.
                infoFrame = piece->infoFrame;
                delay = piece->delay;
                if (!writeBytes(infoFrame.data(), infoFrame.size()))
                    return false;
            }
            const unsigned char* at = piece->bytes.data();
            for (const std::uint32_t length : piece->frameLengths) {
                frameOffsets.push_back(bytesOut + static_cast<std::uint64_t>(at - piece->bytes.data()));
                at += length;
            }
            musicCrc = crc16(piece->bytes.data(), piece->bytes.size(), musicCrc);
            if (!writeBytes(piece->bytes.data(), piece->bytes.size()))
                return false;
        }
    }

    /**
     * Whether a finished piece's frames are the file's: each a frame of this encoder's version, rate, bitrate
     * and channel mode (the first frame of the file tells them), and a piece before the last exactly the
     * frames it stands for, so that no frame is missing or doubled at a join. A piece that is not fails the
     * file.
     */
    bool checkPiece(const Piece& piece)
    {
        if (!piece.last && piece.frameLengths.size() != piece.keepFrames)
            return fail(exporttexts::mp3FramesMissing(piece.keepFrames, piece.frameLengths.size()));
        const unsigned char* at = piece.bytes.data();
        for (const std::uint32_t length : piece.frameLengths) {
            // Padding, private bit and the joint-stereo mode extension change from frame to frame; nothing else.
            const std::array<unsigned char, 3> header{at[1], static_cast<unsigned char>(at[2] & 0xFC),
                                                      static_cast<unsigned char>(at[3] & 0xC0)};
            if (!haveHeader) {
                firstHeader = header;
                haveHeader = true;
            } else if (header != firstHeader) {
                return fail(exporttexts::mp3FrameForeign());
            }
            at += length;
        }
        return true;
    }

    /** Hands the sound from..to (sample frames) to a worker as a piece. */
    void send(std::uint64_t from, std::uint64_t to, std::size_t skip, std::size_t keep, bool last)
    {
        auto piece = std::make_shared<Piece>();
        const auto width = static_cast<std::size_t>(channels);
        const auto begin = pending.begin() + static_cast<std::ptrdiff_t>((from - pendingStart) * width);
        piece->samples.assign(begin, begin + static_cast<std::ptrdiff_t>((to - from) * width));
        piece->first = !firstSent;
        piece->skipFrames = skip;
        piece->keepFrames = keep;
        piece->last = last;
        piece->index = piecesSent++;
        firstSent = true;
        {
            std::lock_guard lock(mutex);
            inFlight.push_back(piece);
            todo.push_back(piece);
        }
        changed.notify_all();
    }

    /** Hands out every piece whose sound and look-ahead have come. */
    bool sendReady()
    {
        const std::uint64_t piece = pieceFrames * frameSize;
        const std::uint64_t warmUp = kWarmUpFrames * frameSize;
        const std::uint64_t lookAhead = kLookAheadFrames * frameSize;
        const std::size_t limit = 2 * workers.size();
        while (samplesIn >= nextStart + piece + lookAhead) {
            const bool first = !firstSent;
            const std::uint64_t from = first ? 0 : nextStart - warmUp;
            send(from, nextStart + piece + lookAhead, first ? 0 : kWarmUpFrames, pieceFrames, false);
            nextStart += piece;
            // Only the next piece's warm-up on is still needed.
            const std::uint64_t keepFrom = nextStart - warmUp;
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>((keepFrom - pendingStart) *
                                                                        static_cast<std::size_t>(channels)));
            pendingStart = keepFrom;
            if (!collect(limit))
                return false;
        }
        return collect(limit);
    }

    /**
     * The info frame with the length, delay, padding, seek table and checksums of the whole file; false when it
     * is not the layout this encoder writes (a decoder would not learn the exact length from it).
     */
    bool completeInfoFrame()
    {
        std::vector<unsigned char>& f = infoFrame;
        std::size_t xing = 0;
        for (std::size_t i = 4; i + 4 <= f.size() && i < 64 && xing == 0; ++i) {
            if (std::memcmp(f.data() + i, "Info", 4) == 0 || std::memcmp(f.data() + i, "Xing", 4) == 0)
                xing = i;
        }
        constexpr std::size_t kFlags = 4, kFrames = 8, kBytes = 12, kToc = 16, kLame = 120;
        if (xing == 0 || xing + kLame + 36 > f.size() || f[xing + kFlags + 3] != 0x0F)
            return false;
        const auto frames = static_cast<std::uint32_t>(frameOffsets.size());
        putBigEndian(f.data() + xing + kFrames, frames);
        putBigEndian(f.data() + xing + kBytes, static_cast<std::uint32_t>(bytesOut));
        for (std::size_t i = 0; i < 100; ++i) {
            const std::size_t frame = frames * i / 100;
            const std::uint64_t offset = frame < frames ? frameOffsets[frame] : bytesOut;
            f[xing + kToc + i] =
                static_cast<unsigned char>(std::min<std::uint64_t>(255, bytesOut ? offset * 256 / bytesOut : 0));
        }
        unsigned char* lameTag = f.data() + xing + kLame;
        if (std::memcmp(lameTag, "LAME", 4) != 0)
            return false;
        const std::uint64_t total = static_cast<std::uint64_t>(frames) * frameSize;
        const std::uint64_t used = static_cast<std::uint64_t>(delay) + samplesIn;
        const std::uint32_t padding =
            total > used ? static_cast<std::uint32_t>(std::min<std::uint64_t>(total - used, 0xFFF)) : 0;
        const auto delay12 = static_cast<std::uint32_t>(std::min(delay, 0xFFF));
        lameTag[21] = static_cast<unsigned char>(delay12 >> 4);
        lameTag[22] = static_cast<unsigned char>(((delay12 & 0xF) << 4) | (padding >> 8));
        lameTag[23] = static_cast<unsigned char>(padding & 0xFF);
        putBigEndian(lameTag + 28, static_cast<std::uint32_t>(bytesOut));
        lameTag[32] = static_cast<unsigned char>(musicCrc >> 8);
        lameTag[33] = static_cast<unsigned char>(musicCrc & 0xFF);
        const std::uint16_t tagCrc = crc16(f.data(), static_cast<std::size_t>(lameTag + 34 - f.data()), 0);
        lameTag[34] = static_cast<unsigned char>(tagCrc >> 8);
        lameTag[35] = static_cast<unsigned char>(tagCrc & 0xFF);
        // Frames enough for the delay and every sample: the last piece's flush made them all.
        return total >= used || samplesIn == 0;
    }

    /**
     * The file as it lies on the disk, read back (not decoded): its size, the info frame where it was put and the
     * checksum of the sound frames the info frame gives. Catches what a write that reported no error still lost.
     */
    bool checkWritten(const std::vector<unsigned char>& tag)
    {
        QFile written(path);
        if (!written.open(QIODevice::ReadOnly))
            return fail(exporttexts::mp3NotAsWritten());
        if (static_cast<std::uint64_t>(written.size()) != tagBytes + bytesOut)
            return fail(exporttexts::mp3NotAsWritten());
        const QByteArray head = written.read(static_cast<qint64>(tagBytes + infoFrame.size()));
        if (head.size() != static_cast<qsizetype>(tagBytes + infoFrame.size()) ||
            !std::equal(tag.begin(), tag.end(), head.constData(),
                        [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }) ||
            !std::equal(infoFrame.begin(), infoFrame.end(), head.constData() + tagBytes,
                        [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
            return fail(exporttexts::mp3NotAsWritten());
        std::uint16_t crc = 0;
        for (;;) {
            const QByteArray block = written.read(1 << 20);
            if (block.isEmpty())
                break;
            crc = crc16(reinterpret_cast<const unsigned char*>(block.constData()), static_cast<std::size_t>(block.size()),
                        crc);
        }
        return crc == musicCrc || fail(exporttexts::mp3NotAsWritten());
    }

    void close()
    {
        stopWorkers();
        if (file)
            std::fclose(file);
        file = nullptr;
        pending = {};
        frameOffsets = {};
        infoFrame.clear();
    }
};

Mp3Encoder::Mp3Encoder() : d(std::make_unique<Private>()) {}

Mp3Encoder::~Mp3Encoder() { d->close(); }

bool Mp3Encoder::available(QString* error)
{
    lame_global_flags* lame = createEncoder(22050, 1, true, error);
    if (!lame)
        return false;
    lame_close(lame);
    return true;
}

bool Mp3Encoder::open(const QString& path, int sampleRate, int channels, QString* error)
{
    d->close();
    d = std::make_unique<Private>();
    if (channels < 1 || channels > 2) {
        if (error)
            *error = exporttexts::encoderRefusesChannels(channels);
        return false;
    }
    lame_global_flags* probe = createEncoder(sampleRate, channels, true, error);
    if (!probe)
        return false;
    d->frameSize = static_cast<std::size_t>(lame_get_framesize(probe));
    lame_close(probe);
    d->sampleRate = sampleRate;
    d->channels = channels;
    const std::size_t length = m_pieceLength > 0 ? m_pieceLength
                                                 : static_cast<std::size_t>(sampleRate) * kPieceMs / 1000;
    d->pieceFrames = std::max<std::size_t>((length + d->frameSize - 1) / d->frameSize, kWarmUpFrames);
    d->path = path;
    d->file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!d->file) {
        if (error)
            *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(path),
                                                     QString::fromLocal8Bit(std::strerror(errno)));
        d->close();
        return false;
    }
    const std::vector<unsigned char> tag = id3v2Tag(m_tags);
    if (!tag.empty() && std::fwrite(tag.data(), 1, tag.size(), d->file) != tag.size()) {
        if (error)
            *error = exporttexts::encoderWriteFailed(QDir::toNativeSeparators(path),
                                                     QString::fromLocal8Bit(std::strerror(errno)));
        d->close();
        return false;
    }
    d->tagBytes = tag.size();
    d->fault = m_fault;
    d->startWorkers();
    return true;
}

std::vector<unsigned char> Mp3Encoder::id3v2Tag(const Mp3Tags& tags)
{
    if (tags.title.isEmpty())
        return {};
    lame_global_flags* lame = lame_init();
    if (!lame)
        return {};
    // The encoders of the pieces write no tag; this encoder only makes one, which open puts first in the file.
    lame_set_write_id3tag_automatic(lame, 0);
    id3tag_init(lame);
    id3tag_v2_only(lame);
    auto setText = [lame](const char* frame, const QString& text) {
        if (text.isEmpty())
            return;
        // UTF-16 with its byte-order mark, as the library asks, so that Chinese titles survive.
        std::vector<unsigned short> utf16;
        utf16.push_back(0xFEFF);
        for (const QChar c : text)
            utf16.push_back(c.unicode());
        utf16.push_back(0);
        id3tag_set_textinfo_utf16(lame, frame, utf16.data());
    };
    setText("TIT2", tags.title);
    setText("TPE1", tags.artist);
    if (tags.date.isValid()) {
        id3tag_set_textinfo_latin1(lame, "TYER", tags.date.toString(QStringLiteral("yyyy")).toLatin1().constData());
        id3tag_set_textinfo_latin1(lame, "TDAT", tags.date.toString(QStringLiteral("ddMM")).toLatin1().constData());
    }
    std::vector<unsigned char> bytes(lame_get_id3v2_tag(lame, nullptr, 0));
    if (!bytes.empty())
        bytes.resize(lame_get_id3v2_tag(lame, bytes.data(), bytes.size()));
    lame_close(lame);
    return bytes;
}

bool Mp3Encoder::write(const float* frames, std::size_t count, QString* error)
{
    if (!d->file) {
        if (error)
            *error = exporttexts::mp3NotOpen();
        return false;
    }
    if (d->failure.isEmpty()) {
        d->pending.insert(d->pending.end(), frames, frames + count * static_cast<std::size_t>(d->channels));
        d->samplesIn += count;
        d->sendReady();
    }
    if (!d->failure.isEmpty()) {
        if (error)
            *error = d->failure;
        return false;
    }
    return true;
}

bool Mp3Encoder::finish(QString* error)
{
    if (!d->file) {
        if (error)
            *error = exporttexts::mp3NotOpen();
        return false;
    }
    if (d->failure.isEmpty()) {
        // The rest of the sound is the last piece, which keeps every frame its encoder makes.
        const bool first = !d->firstSent;
        const std::uint64_t from = first ? 0 : d->nextStart - kWarmUpFrames * d->frameSize;
        d->send(from, d->samplesIn, first ? 0 : kWarmUpFrames, 0, true);
        d->collect(0);
    }
    std::vector<unsigned char> written;
    if (d->failure.isEmpty()) {
        if (!d->completeInfoFrame())
            d->fail(exporttexts::mp3InfoFrameUnusable());
        written = d->infoFrame;
        if (d->fault)
            d->fault(kInfoFrame, written);
    }
    if (d->failure.isEmpty() && !written.empty() &&
        (std::fseek(d->file, static_cast<long>(d->tagBytes), SEEK_SET) != 0 ||
         std::fwrite(written.data(), 1, written.size(), d->file) != written.size()))
        d->fail(exporttexts::encoderWriteFailed(QDir::toNativeSeparators(d->path)));
    d->stopWorkers();
    const bool closed = std::fclose(d->file) == 0;
    d->file = nullptr;
    if (!closed)
        d->fail(exporttexts::encoderWriteFailed(QDir::toNativeSeparators(d->path),
                                                QString::fromLocal8Bit(std::strerror(errno))));
    if (d->failure.isEmpty())
        d->checkWritten(id3v2Tag(m_tags));
    if (!d->failure.isEmpty()) {
        if (error)
            *error = d->failure;
        return false;
    }
    return true;
}

void Mp3Encoder::abandon() { d->close(); }

} // namespace lumora
