/*
 * Asks for a speech rate with a modal slider dialog: chooseRate() centres it, waits until it
 * closes and returns the slider's value or nothing.
 */
#include "editor/ui/tfinsertrate.h"

#include "ui_tfinsertrate.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumora {

TFinsertrate::TFinsertrate(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFinsertrate>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->TrackBar2, &QSlider::valueChanged, this, &TFinsertrate::TrackBar2Change);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TFinsertrate::~TFinsertrate() = default;

void TFinsertrate::TrackBar2Change(int value) { m_ui->Label2->setText(QString::number(value)); }

std::optional<int> TFinsertrate::chooseRate()
{
    adjustSize();
    // The size must be settled first, as rect() enters the sum: with the screen's centre at (959,
    // 519), a 300 by 200 dialog has its own centre at (149, 99) and moves to (810, 420).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_ui->TrackBar2->value();
}

} // namespace lumora
