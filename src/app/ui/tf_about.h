#pragma once

#include "audio/audioengine.h"
#include "common/systemmemory.h"

#include <QDialog>

class QLabel;

namespace lumora {

class SpeechEngine;
class UrlOpener;

/** What the about box uses. */
struct AboutContext {
    SpeechEngine* engine = nullptr; ///< speaks the introduction when there is no recording
    AudioEngine* audio = nullptr;   ///< plays "introduce.mp3"
    UrlOpener* opener = nullptr;    ///< the contact links
    QString settingsPath;           ///< setinfo.ini (the links); empty: the data folder's
    QString dataFolder;             ///< looked in first for "introduce.mp3", with a trailing '/'
    QString shareFolder;            ///< then here
    SystemMemory memory;            ///< the figures shown, taken when the box is made
    QString version;                ///< the version of the build
};

/**
 * The about box "Lumora": the name and version, the physical memory and the memory load, the contact
 * e-mail address and home page of the installation (disabled when empty), and "声音效果 ( 男女音 )",
 * which plays "introduce.mp3" from its start or, without it, speaks a short introduction with a female
 * and then a male Mandarin voice. Shown modally by N32.
 */
class Tf_about : public QDialog {
    Q_OBJECT
public:
    explicit Tf_about(AboutContext context, QWidget* parent = nullptr);
    ~Tf_about() override;

    QLabel* label(const char* name) const;
    /** The sample stream of "introduce.mp3"; 0 when there is none yet. */
    AudioHandle sampleStream() const { return m_stream; }

    /** Label8: the voices' sample. */
    void Label8Click();

private:
    AboutContext m_ctx;
    AudioHandle m_stream = 0;
};

} // namespace lumora
