/*
 * Offers date formats as radio buttons, each captioned with the current moment in that format, and
 * keeps the choice as a type number counted from 1. Clicking, saving and hiding the dialog all
 * lead to setDateType(), which emits dateTypeChanged only when the type really changes. A choice
 * holds for this run, and a separate button also writes it to the settings.
 */
#include "editor/ui/tfdateformat.h"

#include "common/clock.h"
#include "common/prompter.h"
#include "editor/marktexts.h"
#include "settings/settingsfile.h"

#include "ui_tfdateformat.h"

#include <QLocale>
#include <QRadioButton>

namespace lumora {

Tfdateformat::Tfdateformat(SettingsFile& settings, Clock& clock, Prompter& prompter, int dateType, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::Tfdateformat>()),
      m_settings(settings),
      m_clock(clock),
      m_prompter(prompter),
      m_dateType(dateType)
{
    m_ui->setupUi(this);
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);

    // A click on a radio button is passed on as a click on sb_select, so both end in
    // sb_selectClick(). This must follow setupUi(), which creates the widgets radio() returns.
    for (int n = 1; n <= marktexts::kDateTypes; ++n)
        connect(radio(n), &QRadioButton::clicked, m_ui->sb_select, &QPushButton::click);
    connect(m_ui->sb_select, &QPushButton::clicked, this, &Tfdateformat::sb_selectClick);
    connect(m_ui->SpeedButton2, &QPushButton::clicked, this, &Tfdateformat::SpeedButton2Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &Tfdateformat::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

Tfdateformat::~Tfdateformat() = default;

QRadioButton* Tfdateformat::radio(int n) const
{
    QRadioButton* radios[] = {m_ui->RadioButton1, m_ui->RadioButton2, m_ui->RadioButton3, m_ui->RadioButton4,
                              m_ui->RadioButton5, m_ui->RadioButton6, m_ui->RadioButton7, m_ui->RadioButton8};
    // Types count from 1 and the array from 0: radio(1) is radios[0], while radio(0) is nullptr.
    return n >= 1 && n <= marktexts::kDateTypes ? radios[n - 1] : nullptr;
}

int Tfdateformat::selectedType() const
{
    for (int n = 1; n <= marktexts::kDateTypes; ++n) {
        if (radio(n)->isChecked())
            return n;
    }
    return 0;
}

void Tfdateformat::setDateType(int type)
{
    // selectedType() gives 0 when no button is selected; the type in force then stays.
    if (type < 1 || type == m_dateType)
        return;
    m_dateType = type;
    Q_EMIT dateTypeChanged(type);
}

void Tfdateformat::showEvent(QShowEvent* event)
{
    // FormShow: the captions show the moment of this show.
    const QStringList captions = marktexts::dateCaptions(m_clock.now(), QLocale::system());
    for (int n = 1; n <= marktexts::kDateTypes; ++n)
        radio(n)->setText(captions[n - 1]);
    // setChecked() does not emit clicked, so showing the dialog does not run sb_selectClick().
    if (QRadioButton* current = radio(m_dateType))
        current->setChecked(true);
    readdefault();
    QDialog::showEvent(event);
}

void Tfdateformat::hideEvent(QHideEvent* event)
{
    // FormClose: whatever is selected holds for the rest of the run.
    setDateType(selectedType());
    QDialog::hideEvent(event);
}

void Tfdateformat::sb_selectClick() { setDateType(selectedType()); }

void Tfdateformat::SpeedButton2Click()
{
    setDateType(selectedType());
    // Writes m_dateType, not selectedType(), so with no button selected the type in force is saved
    // instead of 0.
    if (!m_settings.write(keys::Datetimetype, m_dateType))
        m_prompter.error(m_settings.writeFailureMessage());
    readdefault();
}

void Tfdateformat::BitBtn1Click() { Q_EMIT insertRequested(marktexts::datePlaceholder()); }

void Tfdateformat::readdefault()
{
    if (const auto caption = marktexts::defaultDateCaption(m_settings, m_clock.now(), QLocale::system()))
        m_ui->Label2->setText(*caption);
}

} // namespace lumora
