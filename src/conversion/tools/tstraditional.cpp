// Writes a Qt translation file whose translations are the sources in Traditional Chinese:
//
//   lumora_tstraditional OPENCC_CONFIG OVERRIDES LANGUAGE IN.ts OUT.ts
//
// OPENCC_CONFIG is an OpenCC configuration (s2twp.json, s2hk.json: phrase by phrase, then the region's
// forms). OVERRIDES is a table of "language<TAB>simplified phrase<TAB>traditional phrase" rows ('#'
// starts a comment) for the words where OpenCC's choice is wrong for a window; a row's phrase is taken
// as it stands and the text around it goes through OpenCC. Sources without a Chinese character (numbers,
// formats) get no translation, so the window shows them as they are.
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <opencc/Exception.hpp>
#include <opencc/SimpleConverter.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

struct Override {
    QString simplified;
    QString traditional;
};

int fail(const QString& message)
{
    std::fprintf(stderr, "lumora_tstraditional: %s\n", qPrintable(message));
    return 1;
}

bool readOverrides(const QString& path, const QString& language, QList<Override>* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3 || fields[1].isEmpty() || fields[2].isEmpty()) {
            *error = QStringLiteral("%1:%2: expected language, simplified and traditional, tab-separated")
                         .arg(path)
                         .arg(lineNumber);
            return false;
        }
        if (fields[0] == language)
            out->append({fields[1], fields[2]});
    }
    // The longest phrase first, so that a phrase inside a longer one does not take its place.
    std::stable_sort(out->begin(), out->end(),
                     [](const Override& a, const Override& b) { return a.simplified.size() > b.simplified.size(); });
    return true;
}

class Converter {
public:
    Converter(const std::string& config, QList<Override> overrides)
        : m_opencc(std::make_unique<opencc::SimpleConverter>(config)), m_overrides(std::move(overrides))
    {
    }

    QString convert(const QString& text) const
    {
        QString out;
        qsizetype from = 0;
        while (from < text.size()) {
            qsizetype at = -1;
            const Override* found = nullptr;
            for (const Override& o : m_overrides) {
                const qsizetype i = text.indexOf(o.simplified, from);
                if (i >= 0 && (at < 0 || i < at)) {
                    at = i;
                    found = &o;
                }
            }
            if (!found) {
                out += opencc(text.mid(from));
                break;
            }
            out += opencc(text.mid(from, at - from)) + found->traditional;
            from = at + found->simplified.size();
        }
        return out;
    }

private:
    QString opencc(const QString& text) const
    {
        if (text.isEmpty())
            return text;
        return QString::fromStdString(m_opencc->Convert(text.toStdString()));
    }

    std::unique_ptr<opencc::SimpleConverter> m_opencc;
    QList<Override> m_overrides;
};

bool hasChinese(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// Copies IN.ts to OUT.ts element by element, the language set and every translation written anew.
bool convertFile(const QString& inPath, const QString& outPath, const QString& language, const Converter& converter,
                 QString* error)
{
    QFile in(inPath);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(inPath, in.errorString());
        return false;
    }
    QByteArray written;
    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&written);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
    QString source;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"translation") {
                reader.skipCurrentElement();
                writer.writeStartElement(QStringLiteral("translation"));
                if (hasChinese(source))
                    writer.writeCharacters(converter.convert(source));
                else
                    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("unfinished"));
                writer.writeEndElement();
                continue;
            }
            if (name == u"source") {
                source = reader.readElementText();
                writer.writeTextElement(QStringLiteral("source"), source);
                continue;
            }
            if (name == u"location") {
                reader.skipCurrentElement();
                continue;
            }
            writer.writeStartElement(name.toString());
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (name == u"TS" && a.name() == u"language")
                    writer.writeAttribute(QStringLiteral("language"), language);
                else
                    writer.writeAttribute(a.name().toString(), a.value().toString());
            }
        } else if (reader.isEndElement()) {
            writer.writeEndElement();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            writer.writeCharacters(reader.text().toString());
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("%1:%2: %3").arg(inPath).arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    writer.writeEndDocument();
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(written) != written.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6)
        return fail(QStringLiteral("usage: lumora_tstraditional OPENCC_CONFIG OVERRIDES LANGUAGE IN.ts OUT.ts"));
    QString error;
    QList<Override> overrides;
    if (!readOverrides(args[2], args[3], &overrides, &error))
        return fail(error);
    try {
        const Converter converter(args[1].toStdString(), overrides);
        if (!convertFile(args[4], args[5], args[3], converter, &error))
            return fail(error);
    } catch (const opencc::Exception& e) {
        return fail(QStringLiteral("OpenCC: %1").arg(QString::fromUtf8(e.what())));
    }
    return 0;
}
