#include "voices/ui/tfttsinstall.h"

#include "common/folders.h"
#include "common/prompter.h"
#include "common/urlopener.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "speech/speechengine.h"
#include "voices/modeldownload.h"
#include "voices/texts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr float kSampleVolume = 0.8f;

// The href is a mere placeholder: a click opens the address captured by the handler, so the
// address needs no HTML escaping. Without an opener the click does nothing.
QLabel* makeLink(const QString& text, const QString& address, UrlOpener* opener, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // An empty address is a link of nowhere: shown, but disabled.
    label->setText(address.isEmpty() ? text : QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    label->setEnabled(!address.isEmpty());
    label->setToolTip(address);
    QObject::connect(label, &QLabel::linkActivated, parent, [opener, address] {
        if (opener)
            opener->open(QUrl::fromUserInput(address));
    });
    return label;
}

} // namespace

TFttsinstall::TFttsinstall(VoiceWindowContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("TFttsinstall"));
    setWindowTitle(voicestexts::windowTitle());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    if (m_ctx.shareFolder.isEmpty())
        m_ctx.shareFolder = folders::shareFolder();
    if (m_ctx.tempFolder.isEmpty())
        m_ctx.tempFolder = folders::tempFolder();

    // The content scrolls when the screen is too small for it (a small or highly scaled screen).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("voiceScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, and the area scrolls to them
    auto* content = new QWidget(area);
    content->setObjectName(QStringLiteral("voiceContent"));
    area->setWidget(content);
    outer->addWidget(area);
    auto* layout = new QVBoxLayout(content);
    auto* notice = new QLabel(voiceNoticeLines().join(QLatin1Char('\n')), this);
    notice->setObjectName(QStringLiteral("noticeLabel"));
    layout->addWidget(notice);

    // The rows, from the engines' real voice lists.
    // A server voice counts as installed also when its server was not running when Lumora started.
    const ServerInstallation server = m_ctx.serverInstallation ? m_ctx.serverInstallation() : findServerInstallation();
    m_rows = voiceInformationRows(m_ctx.engine ? m_ctx.engine->voices() : QList<VoiceInfo>(), server);
    auto* grid = new QGridLayout;
    for (int r = 0; r < m_rows.size(); ++r) {
        const VoiceInformationRow& row = m_rows[r];
        auto* caption = new QLabel(row.caption, this);
        auto* status = new QLabel(row.status(), this);
        status->setObjectName(QStringLiteral("chk_") + row.name);
        auto* sample = new QPushButton(voicestexts::sampleButton(), this);
        sample->setObjectName(QStringLiteral("sb_") + row.name);
        sample->setToolTip(voicestexts::sampleHint());
        connect(sample, &QPushButton::clicked, this, [this, r] { playSample(r); });
        grid->addWidget(caption, r, 0);
        grid->addWidget(status, r, 1);
        grid->addWidget(sample, r, 2);
        m_status.append(status);
        m_sample.append(sample);
    }
    layout->addLayout(grid);

    const SettingsFile settings(m_ctx.settingsPath);
    auto* links = new QHBoxLayout;
    m_link1 = makeLink(voicestexts::downloadLink1(), settings.readText(keys::Voice_download1), m_ctx.opener, this);
    m_link1->setObjectName(QStringLiteral("link1Label"));
    m_link2 = makeLink(voicestexts::downloadLink2(), settings.readText(keys::Voice_download2), m_ctx.opener, this);
    m_link2->setObjectName(QStringLiteral("link2Label"));
    links->addWidget(m_link1);
    links->addWidget(m_link2);
    m_stop = new QPushButton(voicestexts::stopButton(), this);
    m_stop->setObjectName(QStringLiteral("sb_stop"));
    // Its room is kept while it is hidden: shown after the first 试听, it would otherwise make the content
    // taller than the window, which is sized once, and push the check box out of it.
    QSizePolicy stopPolicy = m_stop->sizePolicy();
    stopPolicy.setRetainSizeWhenHidden(true);
    m_stop->setSizePolicy(stopPolicy);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &TFttsinstall::sb_stopClick);
    links->addStretch();
    links->addWidget(m_stop);
    layout->addLayout(links);

    addNaturalVoices(layout);

    m_check = new QCheckBox(voicestexts::notAgain(), this);
    m_check->setObjectName(QStringLiteral("CheckBox5"));
    layout->addWidget(m_check);
    layout->addStretch();
    m_area = area;
}

void TFttsinstall::addNaturalVoices(QVBoxLayout* layout)
{
    if (m_ctx.modelsFolder.isEmpty())
        m_ctx.modelsFolder = QDir(folders::dataFolder()).filePath(QStringLiteral("models"));
    auto* title = new QLabel(voicestexts::naturalVoicesTitle(), this);
    title->setObjectName(QStringLiteral("naturalTitleLabel"));
    layout->addWidget(title);
    m_naturalRows = naturalVoiceRows(m_ctx.engine ? m_ctx.engine->voices() : QList<VoiceInfo>());
    auto* grid = new QGridLayout;
    for (int r = 0; r < m_naturalRows.size(); ++r) {
        const NaturalVoiceRow& natural = m_naturalRows[r];
        const QString stem = natural.row.name;
        auto* caption = new QLabel(natural.row.caption, this);
        auto* status = new QLabel(natural.row.status(), this);
        status->setObjectName(QStringLiteral("chk_") + stem);
        auto* sample = new QPushButton(voicestexts::sampleButton(), this);
        sample->setObjectName(QStringLiteral("sb_") + stem);
        sample->setToolTip(voicestexts::sampleHint());
        sample->setEnabled(natural.row.installed());
        connect(sample, &QPushButton::clicked, this, [this, r] { playNaturalSample(r); });
        auto* download = new QPushButton(voicestexts::downloadButton(), this);
        download->setObjectName(QStringLiteral("dl_") + stem + QStringLiteral("Button"));
        download->setToolTip(voicestexts::downloadHint());
        connect(download, &QPushButton::clicked, this, [this, r] { downloadNatural(r); });
        auto* info = new QLabel(voicestexts::sizeLicenceSource(double(natural.voice.size) / (1024.0 * 1024.0),
                                                               natural.voice.licence, natural.voice.source()),
                                this);
        info->setObjectName(stem + QStringLiteral("InfoLabel"));
        info->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* progress = new QProgressBar(this);
        progress->setObjectName(stem + QStringLiteral("ProgressBar"));
        progress->setRange(0, 1000);
        progress->setValue(0);
        progress->hide();
        grid->addWidget(caption, 2 * r, 0);
        grid->addWidget(status, 2 * r, 1);
        grid->addWidget(sample, 2 * r, 2);
        grid->addWidget(download, 2 * r, 3);
        grid->addWidget(info, 2 * r + 1, 0, 1, 2);
        grid->addWidget(progress, 2 * r + 1, 2, 1, 2);
        m_naturalStatus.append(status);
        m_naturalInfo.append(info);
        m_naturalSample.append(sample);
        m_download.append(download);
        m_progress.append(progress);
        m_downloads.append(nullptr);
    }
    layout->addLayout(grid);
}

void TFttsinstall::downloadNatural(int r)
{
    if (r < 0 || r >= m_naturalRows.size() || m_downloads[r])
        return;
    auto* download = new ModelDownload(m_naturalRows[r].voice, m_ctx.modelsFolder, this);
    if (!m_ctx.hub.isEmpty())
        download->setEndpoint(m_ctx.hub);
    m_downloads[r] = download;
    m_download[r]->setEnabled(false);
    m_progress[r]->setValue(0);
    m_progress[r]->show();
    const DownloadableVoice voice = m_naturalRows[r].voice;
    connect(download, &ModelDownload::listed, this, [this, r, voice](qint64 total) {
        m_naturalInfo[r]->setText(voicestexts::sizeLicenceSource(double(total) / (1024.0 * 1024.0), voice.licence,
                                                                 voice.source()));
    });
    connect(download, &ModelDownload::progress, this, [this, r](qint64 received, qint64 total) {
        if (total > 0)
            m_progress[r]->setValue(int(received * 1000 / total));
        m_progress[r]->setFormat(voicestexts::downloading(double(received) / (1024.0 * 1024.0),
                                                          double(total) / (1024.0 * 1024.0)));
    });
    connect(download, &ModelDownload::finished, this, [this, r, download](DownloadResult result) {
        m_downloads[r] = nullptr;
        download->deleteLater();
        m_download[r]->setEnabled(true);
        if (result == DownloadResult::Done) {
            m_progress[r]->setValue(1000);
            m_naturalInfo[r]->setText(voicestexts::downloaded());
        } else {
            m_progress[r]->hide();
            m_naturalInfo[r]->setText(download->message());
        }
    });
    download->start();
}

void TFttsinstall::playNaturalSample(int r)
{
    if (r >= 0 && r < m_naturalRows.size() && m_naturalRows[r].row.installed())
        play(m_naturalRows[r].row);
}

TFttsinstall::~TFttsinstall()
{
    stopSample();
    for (ModelDownload* download : m_downloads)
        delete download; // its temporary files go with it
}

void TFttsinstall::showEvent(QShowEvent* event)
{
    FormShow();
    if (!m_sized) {
        // The size of the whole content, as far as the screen's free area allows.
        m_sized = true;
        QSize size = m_area->widget()->sizeHint();
        // The window manager's frame is known only after mapping: leave at least a title bar and borders'
        // worth of the screen (a twentieth of its height).
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // Before mapping, the frame geometry equals the plain size and the difference is zero,
            // so the estimate applies. On a free area of 1920 x 1080 it is 38 x 54, which limits
            // the content to 1882 x 1026.
            const QSize frame = (frameGeometry().size() - this->size())
                                    .expandedTo(QSize(area.width() / 50, area.height() / 20));
            size = size.boundedTo(area.size() - frame);
        }
        // The layout's minimum wins over the screen limit.
        resize(size.expandedTo(minimumSizeHint()));
    }
    QDialog::showEvent(event);
}

void TFttsinstall::FormShow() { m_check->setChecked(SettingsFile(m_ctx.settingsPath).readBool(keys::Tts_information)); }

void TFttsinstall::closeEvent(QCloseEvent* event)
{
    stopSample();
    SettingsFile settings(m_ctx.settingsPath);
    if (!settings.write(keys::Tts_information, m_check->isChecked())) {
        // The choice is not kept: the window would open again at the next start, so the user is told.
        if (m_ctx.prompter)
            m_ctx.prompter->error(settings.writeFailureMessage());
    }
    QDialog::closeEvent(event);
}

QString TFttsinstall::sampleFile(const VoiceInformationRow& row)
{
    // A recording delivered with the program, else the voice's own sentence written once and kept.
    const QString stem = m_ctx.shareFolder + QFileInfo(row.sampleFile).completeBaseName();
    for (const QString& recorded : {m_ctx.shareFolder + row.sampleFile, stem + QStringLiteral(".wav")}) {
        if (QFile::exists(recorded))
            return recorded;
    }
    if (!row.speakable() || !m_ctx.engine)
        return QString();
    const QString spoken = m_ctx.tempFolder + QStringLiteral("lumora-sample-") + row.name + QStringLiteral(".wav");
    if (QFile::exists(spoken))
        return spoken;
    const int previous = m_ctx.engine->currentVoice();
    if (!m_ctx.engine->selectVoice(row.voiceIndex))
        return QString();
    const bool written = m_ctx.engine->speakToFile(sampleSentence(row.language), AudioFormat{22050, 16, 1}, spoken);
    m_ctx.engine->selectVoice(previous);
    return written ? spoken : QString();
}

void TFttsinstall::playSample(int r)
{
    if (r >= 0 && r < m_rows.size())
        play(m_rows[r]);
}

void TFttsinstall::play(const VoiceInformationRow& row)
{
    stopSample();
    const QString file = sampleFile(row);
    if (!file.isEmpty() && m_ctx.audio) {
        m_stream = m_ctx.audio->createFileStream(file);
        if (m_stream != 0) {
            m_ctx.audio->setVolume(m_stream, kSampleVolume);
            m_ctx.audio->play(m_stream, true);
        }
    } else if (file.isEmpty() && row.speakable() && m_ctx.engine) {
        // A voice that speaks only through its own server: the engine says the sentence itself.
        const int previous = m_ctx.engine->currentVoice();
        if (m_ctx.engine->selectVoice(row.voiceIndex)) {
            m_ctx.engine->speakAsync(sampleSentence(row.language));
            m_ctx.engine->selectVoice(previous);
            m_speaking = true;
        }
    }
    // Nothing to play is no message; the stop button shows all the same.
    m_stop->show();
}

void TFttsinstall::sb_stopClick() { stopSample(); }

void TFttsinstall::stopSample()
{
    if (m_stream != 0 && m_ctx.audio) {
        m_ctx.audio->stop(m_stream);
        m_ctx.audio->freeStream(m_stream);
    }
    m_stream = 0;
    // Purges only after direct speech was started here; stopping a played file leaves the engine's
    // other speech alone. Both markers are cleared, so a repeated call does nothing.
    if (m_speaking && m_ctx.engine)
        m_ctx.engine->speakPurge(QString());
    m_speaking = false;
}

} // namespace lumora
