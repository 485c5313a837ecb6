#include "common/languagetag.h"

#include <QList>

namespace lumora::langtag {
namespace {

bool isAlpha(QStringView s)
{
    for (const QChar c : s) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

bool isDigits(QStringView s)
{
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

Script scriptOf(QStringView subtag)
{
    if (subtag.compare(u"hans", Qt::CaseInsensitive) == 0)
        return Script::Simplified;
    if (subtag.compare(u"hant", Qt::CaseInsensitive) == 0)
        return Script::Traditional;
    if (subtag.compare(u"latn", Qt::CaseInsensitive) == 0)
        return Script::Latin;
    return Script::Other;
}

} // namespace

LanguageTag parse(QStringView tag)
{
    LanguageTag result;
    QList<QStringView> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == u'-' || tag[i] == u'_') {
            parts.append(tag.mid(from, i - from));
            from = i + 1;
        }
    }
    if (parts.isEmpty() || parts.first().isEmpty() || !isAlpha(parts.first()))
        return result;
    result.language = parts.first().toString().toLower();
    qsizetype next = 1;
    // An extended language subtag after zh ("zh-yue", "zh-cmn") is the language itself.
    if (result.language == u"zh" && next < parts.size() && parts[next].size() == 3 && isAlpha(parts[next])) {
        result.language = parts[next].toString().toLower();
        ++next;
    }
    bool explicitScript = false;
    if (next < parts.size() && parts[next].size() == 4 && isAlpha(parts[next])) {
        result.script = scriptOf(parts[next]);
        explicitScript = true;
        ++next;
    }
    if (next < parts.size()
        && ((parts[next].size() == 2 && isAlpha(parts[next])) || (parts[next].size() == 3 && isDigits(parts[next]))))
        result.region = parts[next].toString().toUpper();

    const bool chineseOfHongKong = result.region == u"HK" || result.region == u"MO";
    if (result.language == u"yue" || (result.language == u"zh" && chineseOfHongKong))
        result.spoken = Spoken::Cantonese;
    else if (result.language == u"cmn" || result.language == u"zh")
        result.spoken = Spoken::Mandarin;
    else if (result.language == u"en")
        result.spoken = Spoken::English;

    if (!explicitScript) {
        if (result.spoken == Spoken::Cantonese || chineseOfHongKong || result.region == u"TW")
            result.script = Script::Traditional;
        else if (result.spoken == Spoken::Mandarin)
            result.script = Script::Simplified;
        else if (result.spoken == Spoken::English)
            result.script = Script::Latin;
    }
    return result;
}

} // namespace lumora::langtag
