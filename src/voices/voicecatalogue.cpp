#include "voices/voicecatalogue.h"

#include "settings/settingsfile.h"
#include "common/text.h"

namespace lumora {

const QStringList& voiceNameTable()
{
    static const QStringList rows = {
        QStringLiteral("女声 微软  =Microsoft Lili"),
        QStringLiteral("女声 国语  =VW Lily"),
        QStringLiteral("女声 国语  =Mei-Ling"),
        QStringLiteral("女声 微软  =HuiHui"),
        QStringLiteral("女声 国语  =VW Hui"),
        QStringLiteral("女声 国语  =IQ Cherry"),
        QStringLiteral("女声 国语  =IQ Annie"),
        QStringLiteral("女声 国语  =KiaoKun"),
        QStringLiteral("女声 粤语  =Sin-Ji_Full_22kHz"),
        QStringLiteral("女声 粤语  =HunYee"),
        QStringLiteral("女声 台语  =HanHan"),
        QStringLiteral("男声 国语  =Liang"),
        QStringLiteral("男声 国语  =Wang"),
        QStringLiteral("男声 微软  =Microsoft Simplified Chinese"),
        QStringLiteral("男声 国语  =IQ John"),
        QStringLiteral("女声 美英  =VW Kate"),
        QStringLiteral("女声 美英  =Microsoft Anna"),
        QStringLiteral("女声 美英  =Microsoft Mary"),
        QStringLiteral("女声 美英  =Julie"),
        QStringLiteral("女声 美英  =Kimberly"),
        QStringLiteral("女声 美英  =Kendra"),
        QStringLiteral("女声 美英  =Jennifer"),
        QStringLiteral("女声 英国  =Amy"),
        QStringLiteral("女声 英国  =Emma"),
        QStringLiteral("男声 美英  =Microsoft Mike"),
        QStringLiteral("男声 美英  =Microsoft Sam"),
        QStringLiteral("男声 美英  =Paul"),
        QStringLiteral("男声 美英  =Eric"),
        QStringLiteral("男声 美英  =Joey"),
        QStringLiteral("男声 美英  =Brian"),
        QStringLiteral("男声 韩语  =Junwoo"),
        QStringLiteral("男声 日语  =Show"),
        QStringLiteral("女声 日语  =Misaki"),
        QStringLiteral("女声 日语  =Kyoko"),
    };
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
            kind = QStringLiteral("女声");
        else if (v.gender.compare(u"male", Qt::CaseInsensitive) == 0)
            kind = QStringLiteral("男声");
        QString word;
        const QString lang = v.language.toLower();
        if (lang == u"cmn" || lang.startsWith(u"cmn-") || lang == u"zh" || lang == u"zh-cn")
            word = QStringLiteral("国语");
        else if (lang == u"yue" || lang.startsWith(u"yue-") || lang == u"zh-yue")
            word = QStringLiteral("粤语");
        else if (lang == u"en-us")
            word = QStringLiteral("美英");
        else if (lang == u"en-gb")
            word = QStringLiteral("英国");
        if (kind.isEmpty() || word.isEmpty())
            continue;
        rows.append(kind + QStringLiteral(" ") + word + QStringLiteral("  =") + v.description);
    }
    return rows;
}

QStringList voiceNameRows(const QList<VoiceInfo>& voices) { return voiceNameTable() + lumoraVoiceRows(voices); }

QString rowVoiceName(QStringView row)
{
    const qsizetype eq = row.indexOf(u'=');
    if (eq < 0)
        return {};
    return row.mid(eq + 1).trimmed().toString();
}

QString rowLabel(QStringView row) { return row.left(text::prefixForBytes(row, 10)).toString(); }

QString displayEntry(const QString& description, const QStringList& rows)
{
    for (const QString& row : rows) {
        const QString name = rowVoiceName(row);
        if (!name.isEmpty() && description.contains(name, Qt::CaseSensitive))
            return rowLabel(row) + QStringLiteral("- ") + description;
    }
    return description;
}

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
    m_rows = voiceNameRows(voices);
    m_descriptions.clear();
    m_entries.clear();
    for (const VoiceInfo& v : voices) {
        m_descriptions.append(v.description);
        m_entries.append(displayEntry(v.description, m_rows));
    }
    m_current = -1;
}

QString VoiceCatalogue::description(int i) const { return m_descriptions.value(i); }

QString VoiceCatalogue::entry(int i) const { return m_entries.value(i); }

QString VoiceCatalogue::language(int i) const { return i >= 0 && i < m_voices.size() ? m_voices[i].language : QString(); }

int VoiceCatalogue::findByDescription(QStringView text) const
{
    for (qsizetype i = 0; i < m_descriptions.size(); ++i) {
        if (m_descriptions[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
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

void VoiceCatalogue::setCurrentIndex(int i) { m_current = (i >= 0 && i < count()) ? i : -1; }

int VoiceCatalogue::restoredIndex(const SettingsFile& settings) const
{
    const int index = settings.readInt(keys::Speaker);
    return index >= 0 && index < count() ? index : -1;
}

bool VoiceCatalogue::saveIndex(SettingsFile& settings, int index) { return settings.write(keys::Speaker, index); }

} // namespace lumora
