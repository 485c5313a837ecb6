/*
 * Shows the about box and plays a sample of the voices. The constructor fills the labels once from
 * the AboutContext and the settings file, so later changes do not appear in an open box. Address
 * links go to the UrlOpener; the sample link goes to Label8Click, which prefers a recording and
 * falls back on the speech engine. The recording's stream is made on demand, kept for further
 * clicks and freed by the destructor, so the audio engine must outlive the box.
 */
#include "app/ui/tf_about.h"

#include "app/texts.h"
#include "common/texts.h"
#include "common/urlopener.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"
#include "speech/speechengine.h"
#include "voices/voiceinformation.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

namespace lumora {

namespace {

QLabel* addLabel(QGridLayout* grid, QWidget* parent, const char* name, const QString& text, int row, int column,
                 int span = 1)
{
    auto* label = new QLabel(text, parent);
    // label() finds the labels by this name, so renaming one breaks that lookup.
    label->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, column, 1, span);
    return label;
}

// A link label: the text underlined as a link, or plain and disabled when there is no address.
void makeLink(QLabel* label, const QString& text, const QUrl& url, UrlOpener* opener)
{
    const bool usable = url.isValid() && !url.isEmpty();
    // The text may come from the settings file, so it is escaped to keep its characters from being
    // read as markup. The "#" is only a placeholder: the handler below opens the captured url.
    label->setText(usable ? QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()) : text);
    label->setEnabled(usable);
    // Tab reaches the link and Enter opens it, as a click does.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label is the connection's context, so the handler goes with it. opener is a bare pointer
    // and must stay valid as long as the box; when null, a click does nothing.
    QObject::connect(label, &QLabel::linkActivated, label, [opener, url] {
        if (opener)
            opener->open(url);
    });
}

} // namespace

Tf_about::Tf_about(AboutContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint),
      m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("Tf_about"));
    setWindowTitle(commontexts::applicationTitle());
    setModal(true);
    auto* grid = new QGridLayout(this);
    // Ties the box to its layout's size, so a long address widens it and the user cannot resize
    // it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    addLabel(grid, this, "Label1", apptexts::version(m_ctx.version), 0, 0, 2);
    addLabel(grid, this, "Label3", apptexts::physicalMemory(), 1, 0);
    addLabel(grid, this, "PhysMem", m_ctx.memory.physMemText(), 1, 1);
    addLabel(grid, this, "Label4", apptexts::memoryInUse(), 2, 0);
    addLabel(grid, this, "FreeRes", m_ctx.memory.loadText(), 2, 1);

    const SettingsFile settings(m_ctx.settingsPath);
    const QString mail = settings.readText(keys::Contact_mail);
    const QString home = settings.readText(keys::Home_page);
    addLabel(grid, this, "Label2", apptexts::contact(), 3, 0);
    // Without an address the label shows the noContact text, and the empty QUrl makes makeLink
    // disable it.
    makeLink(addLabel(grid, this, "Label6", QString(), 3, 1), mail.isEmpty() ? apptexts::noContact() : mail,
             mail.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + mail), m_ctx.opener);
    // fromUserInput also accepts a home page written without a scheme.
    makeLink(addLabel(grid, this, "Label7", QString(), 4, 0, 2), apptexts::homePage(),
             home.isEmpty() ? QUrl() : QUrl::fromUserInput(home), m_ctx.opener);
    QLabel* sample = addLabel(grid, this, "Label8", QString(), 5, 0, 2);
    sample->setText(apptexts::sampleLink());
    sample->setToolTip(apptexts::sampleHint());
    connect(sample, &QLabel::linkActivated, this, &Tf_about::Label8Click);
    addLabel(grid, this, "Label11", apptexts::supportHint(), 6, 0, 2);
}

Tf_about::~Tf_about()
{
    if (m_stream != 0 && m_ctx.audio)
        m_ctx.audio->freeStream(m_stream);
}

QLabel* Tf_about::label(const char* name) const { return findChild<QLabel*>(QLatin1String(name)); }

void Tf_about::Label8Click()
{
    // 0 means no stream yet. A stream from an earlier click is reused without looking for the file
    // again.
    if (m_stream == 0 && m_ctx.audio) {
        for (const QString& folder : {m_ctx.dataFolder, m_ctx.shareFolder}) {
            const QString path = folder + QStringLiteral("introduce.mp3");
            // An empty folder is skipped, or the bare file name would be looked for in the working
            // directory. The path is simply joined, so the folder needs its trailing slash.
            if (!folder.isEmpty() && QFile::exists(path)) {
                m_stream = m_ctx.audio->createFileStream(path);
                // The first file found ends the search even if no stream could be made from it;
                // the handle is then still 0 and the voices speak instead.
                break;
            }
        }
    }
    if (m_stream != 0) {
        m_ctx.audio->play(m_stream, true); // a second click starts it again from its beginning
        return;
    }
    if (!m_ctx.engine)
        return;
    // No recording: Lumora's own voices introduce themselves; a second click starts them again.
    const QList<VoiceInfo> voices = m_ctx.engine->voices();
    const int female = lumoraMandarinVoice(voices, QStringLiteral("female"));
    const int male = lumoraMandarinVoice(voices, QStringLiteral("male"));
    // Remembered because the engine is shared with the program's reading, which must get its own
    // voice back.
    const int previous = m_ctx.engine->currentVoice();
    m_ctx.engine->speakPurge(QString());
    // A negative index means there is no such voice, and its part is left out. speakAsync does not
    // wait, so both introductions queue up, female first, each needing its voice selected before
    // it is queued.
    if (female >= 0 && m_ctx.engine->selectVoice(female))
        m_ctx.engine->speakAsync(introductionFemale());
    if (male >= 0 && m_ctx.engine->selectVoice(male))
        m_ctx.engine->speakAsync(introductionMale());
    m_ctx.engine->selectVoice(previous);
}

} // namespace lumora
