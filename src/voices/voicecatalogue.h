#pragma once

#include "speech/speechengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>

namespace lumora {

class SettingsFile;

/**
 * The voice-name table Memo_yyk: its 34 fixed rows ("女声 国语  =VW Lily" and so on), each a label, an
 * equals sign and a voice name.
 */
const QStringList& voiceNameTable();

/**
 * The rows that label Lumora's own voices, made from what the engine reports: for each voice whose
 * description starts with "Lumora " and whose gender and language are known, "女声"/"男声", a blank, the
 * language word ("国语" Mandarin, "粤语" Cantonese, "美英" American English, "英国" British English) and two
 * blanks, "=" and the description.
 */
QStringList lumoraVoiceRows(const QList<VoiceInfo>& voices);

/** The 34 rows of voiceNameTable() followed by lumoraVoiceRows(voices). */
QStringList voiceNameRows(const QList<VoiceInfo>& voices);

/** The voice name of a row: the text after its first "=", blanks around it removed; empty without "=". */
QString rowVoiceName(QStringView row);

/** The row's label: its first ten GB18030 bytes (the kind, a blank, the language word and a blank). */
QString rowLabel(QStringView row);

/**
 * The display entry of a description: the label of the first row whose voice name occurs in it
 * (case-sensitive; an empty name never occurs), "- " and the description; the bare description when
 * no row matches.
 */
QString displayEntry(const QString& description, const QStringList& rows);

/**
 * Whether a voice of a language (a BCP 47 tag: "cmn", "yue", "zh-TW", "en-GB") is Chinese or English,
 * the languages the voice lists show first.
 */
bool isChineseOrEnglish(QStringView languageTag);

/**
 * The voice lists: the engine's voices, their descriptions (the hidden list comb_temp) and their
 * display entries (the voice box flatComboBox1), entry i of each being voice i of the engine, and
 * comb_temp's current index.
 *
 * The lists are built once, before any reading starts, and then only read, so any thread may read
 * them; the current index is a single atomic value shared by the window thread and the reading worker.
 */
class VoiceCatalogue {
public:
    VoiceCatalogue() = default;
    /** build(voices) at once. */
    explicit VoiceCatalogue(const QList<VoiceInfo>& voices) { build(voices); }
    VoiceCatalogue(const VoiceCatalogue& other);
    VoiceCatalogue& operator=(const VoiceCatalogue& other);

    /**
     * Clears and fills the lists from voices in their order (the display entries through voiceNameRows);
     * no entry is current afterwards.
     */
    void build(const QList<VoiceInfo>& voices);

    int count() const { return static_cast<int>(m_voices.size()); }
    const QList<VoiceInfo>& voices() const { return m_voices; }
    /** comb_temp: the descriptions. */
    const QStringList& descriptions() const { return m_descriptions; }
    /** flatComboBox1: the display entries. */
    const QStringList& displayEntries() const { return m_entries; }
    /** The rows the display entries were made with (voiceNameRows of the voices). */
    const QStringList& rows() const { return m_rows; }

    /**
     * The voice indices in the order the voice box and the role lists show them: the Chinese and English
     * voices, then the others, each group in the engine's order. The indices themselves (Speaker, the
     * engine's voice) stay the engine's.
     */
    QList<int> listedOrder() const;
    /** How many voices of listedOrder() are Chinese or English (the first group). */
    int firstGroupSize() const;
    /**
     * The display entries in listedOrder(), with voicestexts::otherLanguages() before the second group
     * when both groups have voices (a header, not a voice).
     */
    QStringList listedEntries() const;

    /** The description of voice i; empty for an index outside the list. */
    QString description(int i) const;
    /** The display entry of voice i; empty for an index outside the list. */
    QString entry(int i) const;
    /** The language the engine reports for voice i; empty for an index outside the list. */
    QString language(int i) const;

    /** The index of the description equal to text, letters compared without regard to case; -1 when none. */
    int findByDescription(QStringView text) const;
    /**
     * The voice of a reading role named by description: findByDescription, and when that finds nothing for a
     * natural voice ("Lumora Natural ..."; its model was removed or did not load), the first espeak-ng voice of
     * the same language, which the log names. -1 when neither is there.
     */
    int findForRole(QStringView description) const;
    /** The index of the display entry equal to text, letters compared without regard to case; -1 when none. */
    int findByEntry(QStringView text) const;

    /** comb_temp's current index; -1 when no entry is current. */
    int currentIndex() const { return m_current.load(); }
    /** Makes entry i current; an index outside the list makes none current. */
    void setCurrentIndex(int i);
    /** comb_temp's current text: the description of the current entry, empty when none. */
    QString currentDescription() const { return description(currentIndex()); }

    /**
     * The choice stored as Speaker: the index it names when it lies within the list, else -1 (no entry
     * selected; the reading commands then ask for a voice).
     */
    int restoredIndex(const SettingsFile& settings) const;
    /** Writes index as Speaker. Returns false when the settings file cannot be written. */
    [[nodiscard]] static bool saveIndex(SettingsFile& settings, int index);

private:
    QList<VoiceInfo> m_voices;
    QStringList m_descriptions;
    QStringList m_entries;
    QStringList m_rows;
    std::atomic<int> m_current{-1};
};

} // namespace lumora
