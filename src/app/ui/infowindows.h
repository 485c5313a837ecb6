#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace lumora {

class AudioEngine;
class SpeechEngine;
class TFttsinstall;
class Tf_about;
class Prompter;
class UrlOpener;

/** What the Help menu's windows use of the main window. */
struct InfoContext {
    SpeechEngine* engine = nullptr;
    AudioEngine* audio = nullptr;
    QWidget* window = nullptr;  ///< parent of the windows
    QString settingsPath;       ///< setinfo.ini; empty: the data folder's
    QString dataFolder;         ///< empty: folders::dataFolder()
    QString shareFolder;        ///< empty: folders::shareFolder()
    UrlOpener* opener = nullptr; ///< none: the desktop's opener
    Prompter* prompter = nullptr; ///< tells of a settings write that failed
};

/**
 * The Help menu: the voice information window (a new one at every opening), the help document (N31) and
 * the about box (N32, made once at start-up).
 */
class InfoWindows : public QObject {
    Q_OBJECT
public:
    explicit InfoWindows(InfoContext context, QObject* parent = nullptr);
    ~InfoWindows() override;

    /** Opens a new voice information window and returns it. */
    TFttsinstall* openVoiceInformation();
    /** The windows opened so far that still exist. */
    QList<TFttsinstall*> voiceWindows() const;

    /** The help document of the share folder. */
    QString helpPath() const;
    /** N31Click: opens the help document with the desktop's viewer; nothing when it is missing. */
    bool N31Click();
    /** N32Click: shows the about box modally. */
    void N32Click();
    Tf_about& about() { return *m_about; }

private:
    InfoContext m_ctx;
    std::unique_ptr<UrlOpener> m_ownOpener;
    QList<QPointer<TFttsinstall>> m_voiceWindows;
    Tf_about* m_about = nullptr;
};

/** The desktop's opener: QDesktopServices. */
std::unique_ptr<UrlOpener> createDesktopOpener();

} // namespace lumora
