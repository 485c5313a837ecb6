#include "settings/settingsfile.h"

#include "common/folders.h"
#include "common/text.h"
#include "settings/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace lumora {

namespace {

bool isBlankChar(QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); }

// Only ASCII blanks: an ideographic space at the start of a Chinese value belongs to the value.
QStringView trimBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlankChar(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlankChar(s.back()))
        s.chop(1);
    return s;
}

// One line of the file as it stands, with the line end that followed it (empty for a last line without one).
struct RawLine {
    QByteArray bytes;
    QByteArray end;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, blanks dropped
    QString value; // key lines: the value, blanks dropped
};

struct Document {
    bool exists = false;
    text::Encoding encoding = text::Encoding::Utf8;
    QList<RawLine> lines;
    QList<ParsedLine> parsed;
};

QList<RawLine> splitLines(const QByteArray& bytes)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endLength = (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n') ? 2 : 1;
        lines.append({bytes.mid(start, i - start), bytes.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < size)
        lines.append({bytes.mid(start), QByteArray()});
    return lines;
}

// gb is the file's one GB18030 decoder (opening one per line costs more than the line's decoding).
QString decodeLine(QByteArrayView bytes, text::Encoding encoding, QStringDecoder& gb)
{
    if (encoding == text::Encoding::Gb18030) {
        // Line ends never occur inside a GB18030 sequence, so each line decodes on its own.
        if (gb.isValid()) {
            gb.resetState();
            return gb.decode(bytes);
        }
        return QString::fromLatin1(bytes);
    }
    return QString::fromUtf8(bytes);
}

QByteArray encodeLine(const QString& line, text::Encoding encoding)
{
    if (encoding == text::Encoding::Gb18030) {
        QStringEncoder encoder("GB18030");
        if (encoder.isValid())
            return encoder.encode(line);
    }
    return line.toUtf8();
}

ParsedLine parseLine(const QString& line)
{
    ParsedLine parsed;
    const QStringView trimmed = trimBlanks(line);
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = trimBlanks(trimmed.sliced(1, close - 1)).toString();
        }
        return parsed;
    }
    if (trimmed.startsWith(QLatin1Char(';')))
        return parsed;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = trimBlanks(trimmed.first(eq)).toString();
    parsed.value = trimBlanks(trimmed.sliced(eq + 1)).toString();
    return parsed;
}

// No settings file comes near this; a larger one is refused rather than read.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

void parse(const QByteArray& bytes, Document* doc)
{
    doc->exists = true;
    doc->encoding = text::detectEncoding(bytes);
    doc->lines = splitLines(bytes);
    doc->parsed.reserve(doc->lines.size());
    QStringDecoder gb(doc->encoding == text::Encoding::Gb18030 ? "GB18030" : "UTF-8");
    for (qsizetype i = 0; i < doc->lines.size(); ++i) {
        QByteArrayView raw(doc->lines[i].bytes);
        if (i == 0 && doc->encoding == text::Encoding::Utf8Bom)
            raw = raw.sliced(3);
        doc->parsed.append(parseLine(decodeLine(raw, doc->encoding, gb)));
    }
}

// Reads the file; false (with the reason) only when it exists but cannot be read. A name that is not a
// regular file (a FIFO, which would block the read, a device, a folder) or a file beyond kMaxFileBytes
// is refused unread.
bool load(const QString& path, Document* doc, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile()) {
        *error = settingstexts::notRegularFile();
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        *error = settingstexts::fileTooLarge();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // The file may grow between the check and the read: never more than the limit. Read as it comes, so
    // that a small file costs a small buffer, not one of the limit's size.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.size()));
    for (qint64 chunk = info.size() + 1;; chunk = 64 * 1024) {
        const qint64 want = std::min<qint64>(chunk, kMaxFileBytes + 1 - bytes.size());
        const QByteArray part = want > 0 ? file.read(want) : QByteArray();
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        *error = settingstexts::fileTooLarge();
        return false;
    }
    parse(bytes, doc);
    return true;
}

struct Found {
    qsizetype keyLine = -1;      // the key's first line
    qsizetype sectionLine = -1;  // the header of the first section of that name
    qsizetype lastInSection = -1; // that section's last line that is not blank
};

Found find(const Document& doc, const QString& section, const QString& key)
{
    Found found;
    bool inSection = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < doc.parsed.size(); ++i) {
        const ParsedLine& line = doc.parsed[i];
        if (line.kind == LineKind::Section) {
            inSection = line.name.compare(section, Qt::CaseInsensitive) == 0;
            inFirstSection = inSection && found.sectionLine < 0;
            if (inFirstSection) {
                found.sectionLine = i;
                found.lastInSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (inFirstSection && !trimBlanks(QString::fromLatin1(doc.lines[i].bytes)).isEmpty())
            found.lastInSection = i;
        if (line.kind == LineKind::Key && line.name.compare(key, Qt::CaseInsensitive) == 0) {
            found.keyLine = i;
            return found;
        }
    }
    return found;
}

// The bytes of doc with key in section set to value: the key's first line changed, or the key added to
// the section, or the section and the key added at the end; every other byte kept.
QByteArray changed(Document doc, const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QByteArray lineEnd = "\r\n";
    for (const RawLine& line : std::as_const(doc.lines)) {
        if (!line.end.isEmpty()) {
            lineEnd = line.end;
            break;
        }
    }

    const Found found = find(doc, section, key);
    if (found.keyLine >= 0) {
        // Keep the key as it is spelled there; '=' never occurs inside a multi-byte character of either
        // encoding, so the first '=' byte is the separator.
        RawLine& line = doc.lines[found.keyLine];
        const qsizetype eq = line.bytes.indexOf('=');
        line.bytes = line.bytes.left(eq + 1) + encodeLine(clean, doc.encoding);
    } else {
        const QByteArray keyLine = encodeLine(key + QLatin1Char('=') + clean, doc.encoding);
        if (found.sectionLine >= 0) {
            const qsizetype after = found.lastInSection;
            if (doc.lines[after].end.isEmpty())
                doc.lines[after].end = lineEnd;
            doc.lines.insert(after + 1, {keyLine, lineEnd});
        } else {
            // A file of nothing but a byte-order mark gets no empty first line.
            const bool onlyBom = doc.lines.size() == 1 && doc.encoding == text::Encoding::Utf8Bom
                && doc.lines.front().bytes.size() == 3;
            if (!doc.lines.isEmpty() && doc.lines.back().end.isEmpty() && !onlyBom)
                doc.lines.back().end = lineEnd;
            doc.lines.append({encodeLine(QLatin1Char('[') + section + QLatin1Char(']'), doc.encoding), lineEnd});
            doc.lines.append({keyLine, lineEnd});
        }
    }

    QByteArray bytes;
    for (const RawLine& line : std::as_const(doc.lines))
        bytes += line.bytes + line.end;
    if (doc.encoding == text::Encoding::Gb18030 && text::detectEncoding(bytes) != text::Encoding::Gb18030) {
        // The change took out the last bytes that made the file GB18030 (the rest is ASCII or GBK that is
        // valid UTF-8 by chance, 乾隆): read again it would be UTF-8 and its values other text. Written in
        // UTF-8 instead, every value reads as it did.
        QStringDecoder gb("GB18030");
        bytes.clear();
        for (const RawLine& line : std::as_const(doc.lines))
            bytes += decodeLine(line.bytes, doc.encoding, gb).toUtf8() + line.end;
    }
    return bytes;
}

// What identifies one state of the file: a change to it changes one of these.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, quint64(st.st_ino)};
}

} // namespace

// The file as last read, kept while its stamp stays the same.
struct SettingsFile::Cache {
    FileStamp stamp;
    bool readable = false;
    Document doc;
};

namespace {

// The parsed file at path, read again only when its stamp changed since cache was filled.
const Document* cachedDocument(const QString& path, std::shared_ptr<SettingsFile::Cache>& cache)
{
    const FileStamp stamp = stampOf(path);
    if (!cache || !(cache->stamp == stamp)) {
        auto fresh = std::make_shared<SettingsFile::Cache>();
        QString error;
        fresh->readable = load(path, &fresh->doc, &error);
        // A stamp taken before the read: a change during it shows as a new stamp next time.
        fresh->stamp = stamp;
        cache = std::move(fresh);
    }
    return cache->readable && cache->doc.exists ? &cache->doc : nullptr;
}

} // namespace

std::optional<QString> SettingsFile::readValue(const QString& section, const QString& key) const
{
    const Document* doc = cachedDocument(m_path, m_cache);
    if (!doc)
        return std::nullopt;
    const Found found = find(*doc, section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    return doc->parsed[found.keyLine].value;
}


struct SettingsText::Parsed {
    Document doc;
};

SettingsText::SettingsText(const QByteArray& bytes) : m_parsed(std::make_shared<Parsed>())
{
    parse(bytes, &m_parsed->doc);
}

std::optional<QString> SettingsText::value(const QString& section, const QString& key) const
{
    const Found found = find(m_parsed->doc, section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    return m_parsed->doc.parsed[found.keyLine].value;
}

QByteArray SettingsText::withValue(const QString& section, const QString& key, const QString& value) const
{
    return changed(m_parsed->doc, section, key, value);
}

QString writeFailureMessage(const QString& path) { return settingstexts::unableToWrite(path); }

std::optional<int> parseIniInteger(QStringView text)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Eight hexadecimal digits are the 32-bit pattern: $FFFFFFFF is -1.
        const auto bits = qint32(quint32(value));
        return negative ? qint32(0u - quint32(bits)) : bits;
    }
    const qint64 signedValue = negative ? -qint64(value) : qint64(value);
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(signedValue);
}

SettingsFile::SettingsFile(QString path)
    : m_path(path.isEmpty() ? folders::settingsPath() : std::move(path))
{
}

SettingsFile::~SettingsFile() = default;

// A copy reads the file for itself: the cache is never shared between objects (and threads).
SettingsFile::SettingsFile(const SettingsFile& other) : m_path(other.m_path), m_lastError(other.m_lastError) {}

SettingsFile& SettingsFile::operator=(const SettingsFile& other)
{
    m_path = other.m_path;
    m_lastError = other.m_lastError;
    m_cache.reset();
    return *this;
}

QString SettingsFile::readText(const QString& section, const QString& key, const QString& defaultValue) const
{
    const std::optional<QString> value = readValue(section, key);
    if (!value)
        return defaultValue;
    if (value->size() <= kMaxTextLength)
        return *value;
    qsizetype length = kMaxTextLength;
    if (value->at(length - 1).isHighSurrogate() && value->at(length).isLowSurrogate())
        --length;
    return value->left(length);
}

int SettingsFile::readInt(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QString> value = readValue(section, key);
    if (!value)
        return defaultValue;
    return parseIniInteger(*value).value_or(defaultValue);
}

bool SettingsFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInt(section, key, defaultValue ? 1 : 0) != 0;
}

bool SettingsFile::writeText(const QString& section, const QString& key, const QString& value)
{
    m_lastError.clear();
    Document doc;
    if (!load(m_path, &doc, &m_lastError))
        return false;
    if (doc.exists && !QFileInfo(m_path).isWritable()) {
        // The rename would replace a file the user made read-only; keep it as the system would.
        m_lastError = settingstexts::permissionDenied();
        return false;
    }

    return text::writeFileAtomically(m_path, changed(std::move(doc), section, key, value), &m_lastError);
}

bool SettingsFile::writeInt(const QString& section, const QString& key, int value)
{
    return writeText(section, key, QString::number(value));
}

bool SettingsFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SettingsFile::readText(const SettingKey& key) const
{
    return readText(key.section, key.key, key.defaultText());
}

int SettingsFile::readInt(const SettingKey& key) const { return readInt(key.section, key.key, key.intDefault); }

bool SettingsFile::readBool(const SettingKey& key) const
{
    return readBool(key.section, key.key, key.intDefault != 0);
}

bool SettingsFile::write(const SettingKey& key, int value) { return writeInt(key.section, key.key, value); }

bool SettingsFile::write(const SettingKey& key, bool value) { return writeBool(key.section, key.key, value); }

bool SettingsFile::write(const SettingKey& key, const QString& value)
{
    return writeText(key.section, key.key, value);
}

QString SettingsFile::writeFailureMessage() const { return lumora::writeFailureMessage(m_path); }

} // namespace lumora
