/*
 * Builds one-line JSON objects by appending text. The adders turn their value into JSON and hand
 * it to raw, which writes the key and the separator; text() puts the braces round the result.
 */
#include "cli/jsonline.h"

namespace lumora::cli {

QString jsonString(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

JsonLine& JsonLine::raw(const char* key, const QString& value)
{
    // An empty body means this is the first member, which takes no comma.
    if (!m_body.isEmpty())
        m_body += QStringLiteral(", ");
    m_body += jsonString(QString::fromLatin1(key)) + QStringLiteral(": ") + value;
    return *this;
}

JsonLine& JsonLine::add(const char* key, qint64 value) { return raw(key, QString::number(value)); }

JsonLine& JsonLine::add(const char* key, const QString& value) { return raw(key, jsonString(value)); }

JsonLine& JsonLine::addNull(const char* key) { return raw(key, QStringLiteral("null")); }

JsonLine& JsonLine::addSeconds(const char* key, double seconds)
{
    // 1.500 becomes 1.5 and 2.000 becomes 2. Testing for the point stops the loop there, so 10.000
    // ends as 10, not 1.
    QString number = QString::number(seconds, 'f', 3);
    while (number.contains(u'.') && (number.endsWith(u'0') || number.endsWith(u'.')))
        number.chop(1);
    return raw(key, number);
}

} // namespace lumora::cli
