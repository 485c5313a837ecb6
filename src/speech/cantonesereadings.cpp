#include "speech/cantonesereadings.h"

#include "speech/jyutping.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>

#include <vector>

Q_LOGGING_CATEGORY(lcCantonese, "lumora.speech.cantonese")

namespace lumora::speech {

namespace {

struct Entry {
    QString word;
    QStringList syllables;
    QStringList before; ///< one of these must stand just before the word; empty: anything
    QStringList after;  ///< one of these must follow it; empty: anything
};

/** A line's key=value column: "before=一|二" → {"一", "二"}. */
bool contextColumn(const QString& column, QStringList& before, QStringList& after)
{
    const qsizetype eq = column.indexOf(u'=');
    if (eq < 0)
        return false;
    const QString key = column.left(eq).trimmed();
    const QStringList values = column.mid(eq + 1).split(u'|', Qt::SkipEmptyParts);
    if (values.isEmpty())
        return false;
    if (key == u"before")
        before = values;
    else if (key == u"after")
        after = values;
    else
        return false;
    return true;
}

qsizetype codePointCount(QStringView s) { return static_cast<qsizetype>(s.toUcs4().size()); }

} // namespace

struct CantoneseReadings::Data {
    QHash<QChar, std::vector<Entry>> byFirst; // longest first, then with neighbours first
    qsizetype count = 0;
    QStringList problems;

    const Entry* match(QStringView text, qsizetype at) const
    {
        const auto it = byFirst.constFind(text.at(at));
        if (it == byFirst.constEnd())
            return nullptr;
        const QStringView before = text.left(at);
        for (const Entry& e : *it) {
            if (!text.mid(at).startsWith(e.word))
                continue;
            const QStringView rest = text.mid(at + e.word.size());
            const auto endsWith = [&](const QString& w) { return before.endsWith(w); };
            const auto startsWith = [&](const QString& w) { return rest.startsWith(w); };
            if (!e.before.isEmpty() && std::none_of(e.before.begin(), e.before.end(), endsWith))
                continue;
            if (!e.after.isEmpty() && std::none_of(e.after.begin(), e.after.end(), startsWith))
                continue;
            return &e;
        }
        return nullptr;
    }

    template <typename Emit>
    QString convert(QStringView text, Emit emitReading) const
    {
        QString out;
        out.reserve(text.size() * 2);
        qsizetype i = 0;
        while (i < text.size()) {
            if (const Entry* e = match(text, i)) {
                out += emitReading(*e);
                i += e->word.size();
                continue;
            }
            out += text.at(i);
            ++i;
        }
        return out;
    }
};

CantoneseReadings::CantoneseReadings() : d(new Data)
{
    QFile file(QStringLiteral(":/jyutping/yue_readings.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        d->problems.append(QStringLiteral("the readings table is missing"));
        qCWarning(lcCantonese, "no Cantonese readings table");
        return;
    }
    int lineNumber = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++lineNumber;
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList columns = line.split(u'\t');
        Entry e;
        e.word = columns.value(0).trimmed();
        e.syllables = jyutping::syllables(columns.value(1));
        bool ok = !e.word.isEmpty() && !e.syllables.isEmpty() && e.syllables.size() == codePointCount(e.word);
        for (qsizetype c = 2; ok && c < columns.size(); ++c)
            ok = columns.at(c).trimmed().isEmpty() || contextColumn(columns.at(c), e.before, e.after);
        if (!ok) {
            d->problems.append(QStringLiteral("line %1: %2").arg(lineNumber).arg(line));
            continue;
        }
        d->byFirst[e.word.at(0)].push_back(std::move(e));
        ++d->count;
    }
    for (auto& entries : d->byFirst) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.word.size() != b.word.size())
                return a.word.size() > b.word.size();
            const bool aContext = !a.before.isEmpty() || !a.after.isEmpty();
            const bool bContext = !b.before.isEmpty() || !b.after.isEmpty();
            return aContext && !bContext;
        });
    }
    for (const QString& p : std::as_const(d->problems))
        qCWarning(lcCantonese, "Cantonese readings: %s", qPrintable(p));
}

CantoneseReadings::~CantoneseReadings() { delete d; }

const CantoneseReadings& CantoneseReadings::instance()
{
    static const CantoneseReadings* readings = new CantoneseReadings;
    return *readings;
}

QString CantoneseReadings::toSpoken(QStringView text) const
{
    QString plain = text.toString();
    plain.replace(QStringLiteral("[["), QStringLiteral("［［")).replace(QStringLiteral("]]"), QStringLiteral("］］"));
    return d->convert(plain, [](const Entry& e) {
        QStringList names;
        for (const QString& s : e.syllables)
            names.append(jyutping::toEspeak(s, true));
        return QStringLiteral("[[") + names.join(u' ') + QStringLiteral("]]");
    });
}

QString CantoneseReadings::toJyutping(QStringView text) const
{
    return d->convert(text, [](const Entry& e) {
        return QStringLiteral("[") + e.syllables.join(u' ') + QStringLiteral("]");
    });
}

qsizetype CantoneseReadings::entryCount() const { return d->count; }

QStringList CantoneseReadings::problems() const { return d->problems; }

QStringList CantoneseReadings::words() const
{
    QStringList result;
    for (const auto& entries : std::as_const(d->byFirst)) {
        for (const Entry& e : entries) {
            if (!result.contains(e.word))
                result.append(e.word);
        }
    }
    return result;
}

} // namespace lumora::speech
