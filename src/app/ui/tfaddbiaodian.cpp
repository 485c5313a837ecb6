/*
 * Takes a typed pause symbol, checks it, and hands it to TDM as a new delay record. A click on
 * Button1 runs Button1Click, which stops at the first failed step, shows that step's message and
 * returns false. The symbolAdded signal goes out after addDelaytime has succeeded, so a listener
 * can reread the table and find the record.
 */
#include "app/ui/tfaddbiaodian.h"

#include "common/prompter.h"
#include "storage/datamodule.h"
#include "app/ui/systemsettings.h"
#include "ui_tfaddbiaodian.h"

namespace lumora {

TFaddbiaodian::TFaddbiaodian(TDM& dm, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::TFaddbiaodian), m_dm(dm), m_prompter(prompter)
{
    m_ui->setupUi(this);
    // Needs setupUi first: layout() is null until the form's layout has been created.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TFaddbiaodian::~TFaddbiaodian() { delete m_ui; }

bool TFaddbiaodian::Button1Click()
{
    const QString symbol = m_ui->Edit2->text();
    switch (systemsettings::checkSymbol(symbol)) {
    case systemsettings::SymbolCheck::Empty:
        m_prompter.information(systemsettings::emptySymbolMessage());
        return false;
    case systemsettings::SymbolCheck::SystemMark:
        m_prompter.warning(systemsettings::systemSymbolMessage());
        return false;
    case systemsettings::SymbolCheck::Ok:
        break;
    }
    // The check above covers the symbol alone; an empty name is passed to addDelaytime as it is.
    PauseRow row;
    row.name = m_ui->Edit1->text();
    row.descript = symbol;
    row.delaytime = m_ui->SpinEdit1->value();
    row.candelete = true;
    if (!m_dm.addDelaytime(row)) {
        m_prompter.error(m_dm.lastError());
        return false;
    }
    // The fields keep what was typed, for the next symbol of the same kind.
    Q_EMIT symbolAdded();
    return true;
}

} // namespace lumora
