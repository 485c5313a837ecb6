#include "voices/voicecatalogue.h"

#include "settings/settingsfile.h"
#include "common/languagetag.h"
#include "common/text.h"
#include "voices/texts.h"
#include "common/logging.h"

namespace lumora {

const QStringList& voiceNameTable()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList rows = voicestexts::voiceNameRows();
    return rows;
}

QStringList lumoraVoiceRows(const QList<VoiceInfo>& voices)
{
    QStringList rows;
    for (const VoiceInfo& v : voices) {
        if (!v.description.startsWith(u"Lumora "))
            continue;
        QString kind;
        if (v.gender.compare(u"female", Qt::CaseInsensitive) == 0)
            kind = voicestexts::femaleVoice();
        else if (v.gender.compare(u"male", Qt::CaseInsensitive) == 0)
            kind = voicestexts::maleVoice();
        QString word;
        const langtag::LanguageTag tag = langtag::parse(v.language);
        if (tag.spoken == langtag::Spoken::Mandarin)
            word = voicestexts::mandarin();
        else if (tag.spoken == langtag::Spoken::Cantonese)
            word = voicestexts::cantonese();
        else if (tag.spoken == langtag::Spoken::English && tag.region == u"US")
            word = voicestexts::americanEnglish();
        else if (tag.spoken == langtag::Spoken::English && tag.region == u"GB")
            word = voicestexts::britishEnglish();
        if (kind.isEmpty() || word.isEmpty())
            continue;
        rows.append(voicestexts::ownVoiceRow(kind, word, v.description));
    }
    return rows;
}

QStringList voiceNameRows(const QList<VoiceInfo>& voices) { return voiceNameTable() + lumoraVoiceRows(voices); }

QString rowVoiceName(QStringView row)
{
    const qsizetype eq = row.indexOf(u'=');
    if (eq < 0)
        return {};
    // Only the first "=" divides the row: "女声 国语  =VW Lily" gives "VW Lily", and a later "=" would
    // stay in the name.
    return row.mid(eq + 1).trimmed().toString();
}

// In "女声 国语  =VW Lily" each Chinese character takes two bytes and a blank one: 4 + 1 + 4 + 1 = 10,
// so the label ends after the first of the two blanks.
QString rowLabel(QStringView row) { return row.left(text::prefixForBytes(row, 10)).toString(); }

QString displayEntry(const QString& description, const QStringList& rows)
{
    // The first match wins, so row order matters: with voiceNameRows the fixed table takes
    // precedence over the rows of Lumora's own voices.
    for (const QString& row : rows) {
        const QString name = rowVoiceName(row);
        if (!name.isEmpty() && description.contains(name, Qt::CaseSensitive))
            return rowLabel(row) + voicestexts::entrySeparator() + description;
    }
    return description;
}

// Written out because std::atomic cannot be copied; the index is loaded as a plain int instead.
VoiceCatalogue::VoiceCatalogue(const VoiceCatalogue& other)
    : m_voices(other.m_voices),
      m_descriptions(other.m_descriptions),
      m_entries(other.m_entries),
      m_rows(other.m_rows),
      m_current(other.m_current.load())
{
}

VoiceCatalogue& VoiceCatalogue::operator=(const VoiceCatalogue& other)
{
    // Only the index is atomic. The lists are assigned one after another, so no other thread may
    // be reading this object meanwhile.
    m_voices = other.m_voices;
    m_descriptions = other.m_descriptions;
    m_entries = other.m_entries;
    m_rows = other.m_rows;
    m_current = other.m_current.load();
    return *this;
}

void VoiceCatalogue::build(const QList<VoiceInfo>& voices)
{
    m_voices = voices;
    // The rows must be complete before the loop, which looks every description up in them.
    m_rows = voiceNameRows(voices);
    m_descriptions.clear();
    m_entries.clear();
    for (const VoiceInfo& v : voices) {
        m_descriptions.append(v.description);
        m_entries.append(displayEntry(v.description, m_rows));
    }
    // An index kept from the previous list could name a different voice in the new one.
    m_current = -1;
}

// QList::value gives an empty string for an index outside the list, which is how
// currentDescription() copes with -1.
QString VoiceCatalogue::description(int i) const { return m_descriptions.value(i); }

QString VoiceCatalogue::entry(int i) const { return m_entries.value(i); }

QString VoiceCatalogue::language(int i) const { return i >= 0 && i < m_voices.size() ? m_voices[i].language : QString(); }

int VoiceCatalogue::findByDescription(QStringView text) const
{
    // Of several equal descriptions the first is found.
    for (qsizetype i = 0; i < m_descriptions.size(); ++i) {
        if (m_descriptions[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int VoiceCatalogue::findForRole(QStringView description) const
{
    const int found = findByDescription(description);
    static const QLatin1String natural("Lumora Natural ");
    if (found >= 0 || !description.startsWith(natural, Qt::CaseInsensitive))
        return found;
    // The language is the word after "Lumora Natural " as naturalVoiceDescription writes it.
    const QStringView rest = description.mid(natural.size());
    const QString language = rest.startsWith(u"Mandarin")       ? QStringLiteral("cmn")
                             : rest.startsWith(u"English (US)") ? QStringLiteral("en-US")
                             : rest.startsWith(u"English (GB)") ? QStringLiteral("en-GB")
                                                                : rest.toString().section(QLatin1Char(' '), 0, 0);
    for (qsizetype i = 0; i < m_voices.size(); ++i) {
        if (m_voices[i].backend == u"espeak-ng" && m_voices[i].language.compare(language, Qt::CaseInsensitive) == 0) {
            qCWarning(lcSpeech).noquote() << "the natural voice" << description.toString()
                                          << "is not installed; its role speaks with" << m_descriptions[i];
            return static_cast<int>(i);
        }
    }
    return -1;
}

int VoiceCatalogue::findByEntry(QStringView text) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool isChineseOrEnglish(QStringView languageTag)
{
    // Chinese macrolanguage members that the engines name by their own codes, and English.
    static const char* const kFirst[] = {"zh", "cmn", "yue", "hak", "nan", "wuu", "gan", "hsn", "cdo", "cjy", "en"};
    const qsizetype dash = languageTag.indexOf(u'-');
    const QStringView primary = dash < 0 ? languageTag : languageTag.left(dash);
    for (const char* code : kFirst) {
        if (primary.compare(QLatin1String(code), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<int> VoiceCatalogue::listedOrder() const
{
    QList<int> first;
    QList<int> others;
    for (int i = 0; i < count(); ++i)
        (isChineseOrEnglish(m_voices[i].language) ? first : others).append(i);
    return first + others;
}

int VoiceCatalogue::firstGroupSize() const
{
    int n = 0;
    for (const VoiceInfo& voice : m_voices)
        n += isChineseOrEnglish(voice.language) ? 1 : 0;
    return n;
}

QStringList VoiceCatalogue::listedEntries() const
{
    QStringList result;
    const QList<int> order = listedOrder();
    const int first = firstGroupSize();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i == first && first > 0)
            result.append(voicestexts::otherLanguages());
        result.append(m_entries[order[i]]);
    }
    return result;
}

void VoiceCatalogue::setCurrentIndex(int i) { m_current = (i >= 0 && i < count()) ? i : -1; }

int VoiceCatalogue::restoredIndex(const SettingsFile& settings) const
{
    // With five voices a stored 4 is returned and a stored 5 becomes -1. The current index is left
    // alone; the caller has to set it.
    const int index = settings.readInt(keys::Speaker);
    return index >= 0 && index < count() ? index : -1;
}

bool VoiceCatalogue::saveIndex(SettingsFile& settings, int index) { return settings.write(keys::Speaker, index); }

} // namespace lumora
