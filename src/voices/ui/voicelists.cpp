#include "voices/ui/voicelists.h"

#include "voices/texts.h"
#include "voices/voicecatalogue.h"

#include <QComboBox>
#include <QFont>
#include <QStandardItemModel>

namespace lumora::voicelists {

namespace {

// The group header: in italics, neither selectable nor enabled, so neither the mouse nor the keys choose it.
void addHeader(QComboBox* box)
{
    box->addItem(voicestexts::otherLanguages());
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model())) {
        QStandardItem* item = model->item(box->count() - 1);
        item->setFlags(Qt::NoItemFlags);
        QFont font = box->font();
        font.setItalic(true);
        item->setFont(font);
    }
}

} // namespace

void fillVoiceBox(QComboBox* box, const VoiceCatalogue& voices)
{
    box->clear();
    const QList<int> order = voices.listedOrder();
    const int first = voices.firstGroupSize();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i == first && first > 0)
            addHeader(box);
        box->addItem(voices.entry(order[i]), order[i]);
    }
}

int currentVoice(const QComboBox* box)
{
    const QVariant index = box->currentData();
    return index.isValid() ? index.toInt() : -1;
}

void selectVoice(QComboBox* box, int index) { box->setCurrentIndex(index < 0 ? -1 : box->findData(index)); }

void fillRoleList(QComboBox* box, const QStringList& listed)
{
    box->clear();
    for (const QString& entry : listed) {
        if (entry == voicestexts::otherLanguages())
            addHeader(box);
        else
            box->addItem(entry);
    }
}

} // namespace lumora::voicelists
