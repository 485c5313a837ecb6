#pragma once

#include "audio/audioengine.h"
#include "timed/announcement.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace lumora {

class Clock;
class Prompter;
class SpeechEngine;
class VoiceCatalogue;

/** What the time announcement uses of the main window. */
struct AnnouncerContext {
    Clock* clock = nullptr;
    SpeechEngine* engine = nullptr; ///< the voice object the reading worker speaks with
    AudioEngine* audio = nullptr;   ///< plays the chime
    VoiceCatalogue* voices = nullptr; ///< comb_temp
    Prompter* prompter = nullptr;
    /** The voice box's index (flatComboBox1). */
    std::function<int()> voiceBoxIndex;
    /** The rate slider's position (TrackBar2): the announcement is said at it, not at a reading's rate mark. */
    std::function<int()> rateSlider;
};

/**
 * The clock and time announcement of the main window (its timer telltime): once a second, at the start
 * of the second, the status bar's clock is rewritten and the announcement list is tested; a row that is
 * due sounds the chime at once and 1.3 s later speaks its phrase with the voice box's voice, queued
 * behind what the voice object is speaking. The window is never blocked meanwhile.
 */
class TimeAnnouncer : public QObject {
    Q_OBJECT
public:
    /** From the start of the chime to the start of the voice. */
    static constexpr int kVoiceDelayMs = 1300;

    explicit TimeAnnouncer(AnnouncerContext context, QObject* parent = nullptr);
    ~TimeAnnouncer() override;

    /** Replaces the announcement list (sgrid3's rows, header row first). */
    void setList(const QList<QStringList>& rows);
    const QList<QStringList>& list() const { return m_schedule.list(); }

    /** Renders the chime and starts the clock: a tick now, then one at the start of every second. */
    void start();
    void stop();
    /** The clock timer (telltime). */
    QTimer& clockTimer() { return m_clockTimer; }

    /** telltimeTimer: one tick of the clock (the clock text, then the rows that are due). */
    void telltimeTimer();
    /**
     * announcetime: the chime at once, and after kVoiceDelayMs the phrase for stime, the time of the row
     * that fired. Without stime, the time of the row at position id of the list (ids count the rows 1, 2 ...).
     * A filled content (the row's 播放内容) is spoken instead of the phrase (announcementSpeech).
     */
    void announcetime(const QString& id, const QString& stime = QString(), const QString& content = QString());
    /** Speaks the phrases whose wait after the chime is over; the voice timer calls it. */
    void speakDue();
    /** Announcements whose chime has sounded and whose phrase waits. */
    int pendingCount() const { return int(m_pending.size()); }

    /** The chime's WAV image (rendered on first use, then kept). */
    const QByteArray& chime();

Q_SIGNALS:
    /** The clock's text for the status bar: date, weekday, time. */
    void clockTextChanged(const QString& text);
    /** A row fired: the chime started and phrase waits to be spoken. */
    void announcementStarted(const QString& phrase);
    /** The phrase was handed to the voice object. */
    void announcementSpoken(const QString& phrase);

private:
    struct Pending {
        std::uint32_t dueTick;
        QString phrase;
    };
    void armClock();
    void armVoice();
    void playChime();

    AnnouncerContext m_ctx;
    AnnouncementSchedule m_schedule;
    QByteArray m_chime;
    AudioHandle m_chimeStream = 0;
    QTimer m_clockTimer;
    QTimer m_voiceTimer;
    QList<Pending> m_pending;
};

} // namespace lumora
