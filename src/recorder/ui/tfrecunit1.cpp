#include "recorder/ui/tfrecunit1.h"

#include "ui_tfrecunit1.h"

#include "common/folders.h"
#include "common/prompter.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QPixmap>
#include <QSaveFile>

namespace lumora {

TFrecunit1::TFrecunit1(AudioEngine& engine, Prompter& prompter, RecorderHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFrecunit1>()),
      m_controller(std::make_unique<RecorderController>(engine, prompter, std::move(hooks))),
      m_prompter(prompter),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    m_ui->setupUi(this);
    m_timer1.setInterval(1000);

    RecorderController* c = m_controller.get();
    relistInputs();
    m_ui->ImgRecord->setPixmap(QPixmap(QStringLiteral(":/lumora/icons/mic1.svg")));
    m_ui->ImgRecord->setVisible(false);

    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, c, &RecorderController::ComboBox1Change);
    connect(m_ui->TrackBar1, &QSlider::valueChanged, c, &RecorderController::TrackBar1Change);
    connect(m_ui->bass_rec1, &QPushButton::clicked, c, &RecorderController::bass_rec1Click);
    connect(m_ui->bass_rec2, &QPushButton::clicked, c, &RecorderController::bass_rec2Click);
    connect(m_ui->bass_rec3, &QPushButton::clicked, c, &RecorderController::bass_rec3Click);
    connect(m_ui->bass_stop, &QPushButton::clicked, c, &RecorderController::bass_stopClick);
    connect(m_ui->bass_play, &QPushButton::clicked, c, &RecorderController::bass_playClick);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TFrecunit1::Button4Click);
    connect(m_ui->asReadButton, &QPushButton::clicked, this, &TFrecunit1::asReadRequested);
    connect(&m_timer1, &QTimer::timeout, c, &RecorderController::Timer1Timer);
    connect(c, &RecorderController::changed, this, &TFrecunit1::refresh);
    refresh();
}

// Defined here, where Ui::TFrecunit1 is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TFrecunit1::~TFrecunit1() = default;

void TFrecunit1::relistInputs()
{
    RecorderController* c = m_controller.get();
    if (c->state() == RecorderState::Recording)
        return;
    c->listInputs();
    // Clearing and refilling move the current index, to -1 and then to 0. Unblocked, each move
    // would reach ComboBox1Change() as if the user had chosen that input.
    const QSignalBlocker block(m_ui->ComboBox1);
    m_ui->ComboBox1->clear();
    m_ui->ComboBox1->addItems(c->inputNames());
    m_ui->ComboBox1->setCurrentIndex(c->selectedInput());
}

void TFrecunit1::refresh()
{
    const RecorderController& c = *m_controller;
    const RecorderButtons b = c.buttons();
    m_ui->bass_rec1->setEnabled(b.record);
    m_ui->bass_rec2->setEnabled(b.record);
    m_ui->bass_rec3->setEnabled(b.record);
    m_ui->bass_play->setEnabled(b.play);
    m_ui->bass_stop->setEnabled(b.stop);
    m_ui->Label1->setText(c.levelCaption());
    m_ui->Edit1->setText(c.fileName());
    m_ui->StatusBar1->showMessage(c.statusText());
    if (c.micVisible())
        m_ui->ImgRecord->setPixmap(QPixmap(c.micPicture() == 1 ? QStringLiteral(":/lumora/icons/mic1.svg")
                                                               : QStringLiteral(":/lumora/icons/mic2.svg")));
    m_ui->ImgRecord->setVisible(c.micVisible());
    // Start only a stopped timer: start() on a running one begins the second anew, so refreshes
    // arriving faster than that would keep the tick from firing.
    if (c.clockRunning() && !m_timer1.isActive())
        m_timer1.start();
    else if (!c.clockRunning() && m_timer1.isActive())
        m_timer1.stop();
}

void TFrecunit1::showEvent(QShowEvent* event)
{
    m_controller->FormShow();
    QDialog::showEvent(event);
}

void TFrecunit1::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent() calls reject() on a visible dialog, so a close from the title bar can
    // reach FormClose() twice.
    m_controller->FormClose();
    QDialog::closeEvent(event);
}

void TFrecunit1::reject()
{
    // Escape closes the window like its title bar does.
    m_controller->FormClose();
    QDialog::reject();
}

QString TFrecunit1::helpPath() { return folders::tempFolder() + QStringLiteral("recordfile.html"); }

void TFrecunit1::Button4Click()
{
    // The page is the program's own resource, written out so that the desktop's viewer can open it.
    QFile page(QStringLiteral(":/lumora/help/recordfile.html"));
    // The page goes to a temporary file that replaces the old one only on commit(), so a failed
    // write leaves an earlier page intact.
    QSaveFile out(helpPath());
    if (!page.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(page.readAll()) < 0
        || !out.commit()) {
        m_prompter.warning(recordertexts::helpNotWritten(out.errorString()));
        return;
    }
    if (QFile::exists(helpPath()) && !m_openUrl(QUrl::fromLocalFile(helpPath())))
        m_prompter.warning(recordertexts::helpNotOpened(helpPath()));
}

} // namespace lumora
