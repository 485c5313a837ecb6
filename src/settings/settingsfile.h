#pragma once

#include "settings/settingkeys.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace lumora {

/**
 * The message for a settings write that failed: "Unable to write to " followed by path, exactly as the
 * user is shown it.
 */
QString writeFailureMessage(const QString& path);

/**
 * Parses an integer value of the settings file: an optional sign, then decimal digits, or "$" or "0x"
 * and hexadecimal digits; blanks around it are ignored. Eight hexadecimal digits give the 32-bit
 * pattern ("$FFFFFFFF" is -1). Returns nullopt for anything else: empty text, other characters, a value
 * that does not fit 32 bits.
 */
std::optional<int> parseIniInteger(QStringView text);

/**
 * The bytes of a settings file, parsed as SettingsFile reads them: a read and a write of the file without
 * the file (the file's checks, its size limit and its cache aside).
 */
class SettingsText {
public:
    explicit SettingsText(const QByteArray& bytes);

    /** The value of key in section, blanks around it dropped and not cut; nullopt when it is missing. */
    std::optional<QString> value(const QString& section, const QString& key) const;
    /** The bytes with key in section set to value, exactly as SettingsFile::writeText() writes the file. */
    QByteArray withValue(const QString& section, const QString& key, const QString& value) const;

    struct Parsed;

private:
    std::shared_ptr<Parsed> m_parsed;
};

/**
 * The settings file setinfo.ini, read and written key by key. Every call is complete in itself: it
 * opens the file, reads or changes the one key and closes it, so a write reaches the file at once.
 *
 * The format: a line "[name]" starts a section; "key=value" lines hold the settings; section and key
 * names match without regard to case; blanks around a value are dropped; lines starting with ';' are
 * comments. A file with a UTF-8 byte-order mark or of valid UTF-8 is read as UTF-8, any other as
 * GB18030. A write keeps every other line byte for byte and writes the changed line in the encoding the
 * file was read in (a new file is UTF-8 without a mark), through a temporary file that replaces the old
 * one only once it is complete. A GB18030 file that the change would leave valid UTF-8 (and so read as
 * UTF-8 next time) is written whole in UTF-8 instead, every value as it was read.
 *
 * Reading parses the file once per change: an object keeps the parsed file while the file's size,
 * times and inode stay the same. A name that is not a regular file (a FIFO, a device) or a file over
 * 4 MB is not read: reads give their defaults and writes fail, the file left alone.
 *
 * Only one thread uses an object; a copy keeps no cache of the original's.
 */
class SettingsFile {
public:
    /** The longest text readText() gives, in UTF-16 units (a surrogate pair is never cut). */
    static constexpr int kMaxTextLength = 2047;

    /** The file at path; the default is the data folder's setinfo.ini. */
    explicit SettingsFile(QString path = QString());
    ~SettingsFile();
    SettingsFile(const SettingsFile& other);
    SettingsFile& operator=(const SettingsFile& other);

    QString path() const { return m_path; }

    /**
     * The value of key in section, blanks around it dropped and cut to kMaxTextLength; a key present with
     * an empty value gives the empty text. defaultValue when the file, the section or the key is missing
     * or the file cannot be read.
     */
    QString readText(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    /** The value as parseIniInteger() reads it; defaultValue when it is missing, empty or not an integer. */
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    /** The value read as an integer, 0 false and any other true; defaultValue when it is not an integer. */
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    /**
     * Sets key in section to value: replaces the value of the key's first line (keeping the key as it is
     * spelled there), or adds "key=value" after the last setting of the section, or adds the section with
     * the key at the end of the file. Line breaks in value become blanks. Creates the file when it does not
     * exist. Returns false, the file left as it was and lastError() set, when the file cannot be read or
     * written (a read-only folder, a read-only file, a full disk).
     */
    [[nodiscard]] bool writeText(const QString& section, const QString& key, const QString& value);
    /** writeText() of the decimal value. */
    [[nodiscard]] bool writeInt(const QString& section, const QString& key, int value);
    /** writeText() of "1" or "0". */
    [[nodiscard]] bool writeBool(const QString& section, const QString& key, bool value);

    /** readText() with the key's section, name and default. */
    QString readText(const SettingKey& key) const;
    /** readInt() with the key's section, name and default. */
    int readInt(const SettingKey& key) const;
    /** readBool() with the key's section, name and default. */
    bool readBool(const SettingKey& key) const;
    /** writeInt() to the key. */
    [[nodiscard]] bool write(const SettingKey& key, int value);
    /** writeBool() to the key. */
    [[nodiscard]] bool write(const SettingKey& key, bool value);
    /** writeText() to the key. */
    [[nodiscard]] bool write(const SettingKey& key, const QString& value);
    // A string literal would otherwise become a bool.
    bool write(const SettingKey& key, const char* value) = delete;

    /** The reason the last write failed (the system's words); empty after a write that succeeded. */
    QString lastError() const { return m_lastError; }
    /** writeFailureMessage() of this file's path. */
    QString writeFailureMessage() const;

    /** The file as last read (the implementation's own). */
    struct Cache;

private:
    std::optional<QString> readValue(const QString& section, const QString& key) const;

    QString m_path;
    QString m_lastError;
    mutable std::shared_ptr<Cache> m_cache;
};

} // namespace lumora
