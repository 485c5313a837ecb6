#pragma once

#include <QString>

namespace lumora::cli {

/** s as a JSON string literal, quotes included (UTF-8 characters as they are, controls escaped). */
QString jsonString(const QString& s);

/**
 * Builds one JSON object with its members in the order they are added, written as
 * {"key": value, "key": value}.
 */
class JsonLine {
public:
    JsonLine& add(const char* key, qint64 value);
    JsonLine& add(const char* key, const QString& value);
    JsonLine& addNull(const char* key);
    /** A value that is JSON already (an array or object). */
    JsonLine& addJson(const char* key, const QString& json) { return raw(key, json); }
    /** A number with up to three decimals. */
    JsonLine& addSeconds(const char* key, double seconds);
    QString text() const { return QStringLiteral("{") + m_body + QStringLiteral("}"); }

private:
    JsonLine& raw(const char* key, const QString& value);
    QString m_body;
};

} // namespace lumora::cli
