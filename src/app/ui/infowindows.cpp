#include "app/ui/infowindows.h"

#include "app/ui/tf_about.h"
#include "common/folders.h"
#include "common/systemmemory.h"
#include "common/urlopener.h"
#include "voices/ui/tfttsinstall.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lumora {

namespace {

class DesktopOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::unique_ptr<UrlOpener> createDesktopOpener() { return std::make_unique<DesktopOpener>(); }

InfoWindows::InfoWindows(InfoContext context, QObject* parent) : QObject(parent), m_ctx(std::move(context))
{
    if (!m_ctx.opener) {
        // The windows receive a plain pointer either way. An opener made here belongs to
        // m_ownOpener, which is destroyed only after the destructor body has deleted the windows
        // using it.
        m_ownOpener = createDesktopOpener();
        m_ctx.opener = m_ownOpener.get();
    }
    if (m_ctx.dataFolder.isEmpty())
        m_ctx.dataFolder = folders::dataFolder();
    if (m_ctx.shareFolder.isEmpty())
        m_ctx.shareFolder = folders::shareFolder();

    AboutContext about;
    about.engine = m_ctx.engine;
    about.audio = m_ctx.audio;
    about.opener = m_ctx.opener;
    about.settingsPath = m_ctx.settingsPath;
    about.dataFolder = m_ctx.dataFolder;
    about.shareFolder = m_ctx.shareFolder;
    about.memory = systemMemory();
    about.version = QStringLiteral(LUMORA_VERSION);
    m_about = new Tf_about(about, m_ctx.window);
}

// A voice window that is already gone left a null QPointer, and deleting null does nothing.
InfoWindows::~InfoWindows()
{
    // The windows use the engines and the opener, which may go before the main window's children do.
    for (const QPointer<TFttsinstall>& window : m_voiceWindows)
        delete window.data();
    delete m_about;
}

TFttsinstall* InfoWindows::openVoiceInformation()
{
    VoiceWindowContext ctx;
    ctx.engine = m_ctx.engine;
    ctx.audio = m_ctx.audio;
    ctx.opener = m_ctx.opener;
    ctx.settingsPath = m_ctx.settingsPath;
    ctx.shareFolder = m_ctx.shareFolder;
    ctx.prompter = m_ctx.prompter;
    // Above Lumora's windows (a dialog of the main window), not blocking it, centred on the screen.
    auto* window = new TFttsinstall(ctx, m_ctx.window);
    m_voiceWindows.append(window);
    window->adjustSize();
    if (const QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<TFttsinstall*> InfoWindows::voiceWindows() const
{
    QList<TFttsinstall*> out;
    for (const QPointer<TFttsinstall>& window : m_voiceWindows) {
        if (window)
            out.append(window.data());
    }
    return out;
}

// The name is appended without a separator, so the share folder must end in a slash.
QString InfoWindows::helpPath() const { return m_ctx.shareFolder + QStringLiteral("lumora-help.html"); }

bool InfoWindows::N31Click()
{
    const QString path = helpPath();
    if (!QFile::exists(path))
        return false;
    // False therefore means either a missing file or an opener that reported failure.
    return m_ctx.opener->open(QUrl::fromLocalFile(path));
}

void InfoWindows::N32Click() { m_about->exec(); }

} // namespace lumora
