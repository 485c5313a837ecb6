#include "speech/jyutping.h"

#include <QRegularExpression>

namespace lumora::speech::jyutping {

namespace {

// A Jyutping syllable: initial, final (a vowel with its ending, or a syllabic nasal), tone.
const QRegularExpression& syllablePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(gw|kw|ng|[bpmfdtnlgkhwzcsj])?((?:aa|oe|eo|yu|a|e|i|o|u)(?:i|u|ng|m|n|p|t|k)?|m|ng)([1-6])$"));
    return pattern;
}

} // namespace

bool isSyllable(QStringView syllable)
{
    const QRegularExpressionMatch m = syllablePattern().match(syllable);
    // "a" stands only with an ending (ai, am, ...), "eo" only with i, n or t.
    if (!m.hasMatch())
        return false;
    const QStringView final = m.capturedView(2);
    if (final == u"a" || final == u"eo" || final == u"eou")
        return false;
    return true;
}

QString toEspeak(QStringView syllable, bool stressed)
{
    if (!isSyllable(syllable))
        return {};
    const QRegularExpressionMatch m = syllablePattern().match(syllable);
    QString initial = m.captured(1);
    const QString final = m.captured(2);
    const QString tone = m.captured(3);
    const QString stress = stressed ? QStringLiteral("'") : QString();
    if (initial.isEmpty() && final == u"m")
        return stress + QStringLiteral("N") + tone; // the voice's syllabic nasal, as it says 唔
    if (initial == u"ng")
        initial = QStringLiteral("N");
    initial += stress;
    const QChar last = final.back();
    const bool stopOrNasal = final.size() > 1 && !final.endsWith(u"ng")
                             && (last == u'm' || last == u'n' || last == u'p' || last == u't' || last == u'k');
    if (stopOrNasal)
        return initial + final.chopped(1) + tone + last;
    return initial + final + tone;
}

QStringList syllables(QStringView reading)
{
    static const QRegularExpression one(QStringLiteral("[a-z]+[1-6]"));
    QStringList result;
    qsizetype at = 0;
    for (auto it = one.globalMatch(reading); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!reading.mid(at, m.capturedStart() - at).trimmed().isEmpty() || !isSyllable(m.capturedView()))
            return {};
        result.append(m.captured());
        at = m.capturedEnd();
    }
    if (!reading.mid(at).trimmed().isEmpty())
        return {};
    return result;
}

QStringList fromEspeak(QStringView phonemes)
{
    static const QRegularExpression other(QStringLiteral("\\((?!yue\\))[a-z-]+\\).*?(?:\\(yue\\)|$)"));
    static const QRegularExpression marks(QStringLiteral("[',]"));
    static const QRegularExpression syllable(QStringLiteral(
        "(gw|kw|N(?![1-7])|[bpmfdtnlgkhwzcsj])?((?:[aeiouy]+(?:ng)?)|ng|N)([1-7])([mptk](?![aeiouy1-7])|n(?!g[1-7])(?![aeiouy1-7]))?"));
    QString text = phonemes.toString();
    text.remove(other).remove(marks);
    QStringList result;
    for (auto it = syllable.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString initial = m.captured(1);
        if (initial == u"N")
            initial = QStringLiteral("ng");
        QString final = m.captured(2) == u"N" ? QStringLiteral("ng") : m.captured(2);
        QString tone = m.captured(3) == u"7" ? QStringLiteral("1") : m.captured(3);
        result.append(initial + final + m.captured(4) + tone);
    }
    return result;
}

} // namespace lumora::speech::jyutping
