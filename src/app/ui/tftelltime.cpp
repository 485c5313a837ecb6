#include "app/ui/tftelltime.h"

#include "ui_tftelltime.h"

#include <QPushButton>

namespace lumora {

TFtelltime::TFtelltime(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFtelltime>())
{
    m_ui->setupUi(this);
    m_ui->telltimeButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    m_ui->telltimeButtonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(m_ui->telltimeButtonBox, &QDialogButtonBox::accepted, this, [this] {
        hide();
        Q_EMIT rowChosen(row());
    });
    connect(m_ui->telltimeButtonBox, &QDialogButtonBox::rejected, this, &QDialog::hide);
}

TFtelltime::~TFtelltime() = default;

void TFtelltime::edit(const TellTimeRow& row)
{
    m_row = row;
    const QTime t = QTime::fromString(row.stime, QStringLiteral("HH:mm:ss"));
    m_ui->stimeEdit->setTime(t.isValid() ? t : QTime(8, 0));
    m_ui->contentEdit->setText(row.text);
    m_ui->isplayCheck->setChecked(row.id == 0 || row.isplay);
    show();
    raise();
    m_ui->stimeEdit->setFocus();
}

TellTimeRow TFtelltime::row() const
{
    TellTimeRow r = m_row;
    r.stime = m_ui->stimeEdit->time().toString(QStringLiteral("HH:mm:ss"));
    r.text = m_ui->contentEdit->text().trimmed();
    r.isplay = m_ui->isplayCheck->isChecked();
    return r;
}

} // namespace lumora
