#pragma once

#include <QStringList>

class QComboBox;

namespace lumora {

class VoiceCatalogue;

/**
 * The voice box flatComboBox1 and the role lists in their grouped order: the Chinese and English voices
 * first, then, under the header "其他语言" (shown, never chosen), the others. The voice box's entries
 * carry their voice index, which is what Speaker stores and the engine selects, so the grouping leaves
 * both as they were.
 */
namespace voicelists {

/** Fills box with voices' display entries in listedOrder(), each with its voice index as its data. */
void fillVoiceBox(QComboBox* box, const VoiceCatalogue& voices);
/** The voice index of box's current entry; -1 when none (or the box holds no voice indices). */
int currentVoice(const QComboBox* box);
/** Makes the entry of voice index current; none for an index the box does not hold. */
void selectVoice(QComboBox* box, int index);

/** Fills a role list with listed (VoiceCatalogue::listedEntries()); its group header cannot be chosen. */
void fillRoleList(QComboBox* box, const QStringList& listed);

} // namespace voicelists

} // namespace lumora
