#include "music/musicplayer.h"

#include "music/musicfolder.h"
#include "music/texts.h"
#include "settings/settingkeys.h"
#include "settings/settingsfile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace lumora {
namespace {

// Each volume step is spread over one tick by the mixer's ramp, so ducking is heard as a slope, not as steps.
constexpr int kStepRampMs = Ducking::kTickMs;

} // namespace

MusicPlayer::MusicPlayer(AudioEngine& engine, ReadingFlag readingBusy, QObject* parent)
    : QObject(parent), m_engine(engine), m_readingBusy(std::move(readingBusy))
{
    m_positionTimer.setObjectName(QStringLiteral("bj_timer1"));
    m_positionTimer.setInterval(1000);
    m_volumeTimer.setObjectName(QStringLiteral("bj_timer2"));
    m_volumeTimer.setInterval(Ducking::kTickMs);
    m_volumeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_positionTimer, &QTimer::timeout, this, &MusicPlayer::bj_timer1Timer);
    connect(&m_volumeTimer, &QTimer::timeout, this, &MusicPlayer::bj_timer2Timer);
}

MusicPlayer::~MusicPlayer()
{
    // The engine is only referenced, so the stream has to be given back to it here; no signal is
    // emitted on this path.
    freeStream();
}

void MusicPlayer::setRandomSource(RandomIndex random)
{
    m_random = std::move(random);
}

int MusicPlayer::randomIndex(int count) const
{
    if (count <= 0)
        return 0;
    const int index = m_random ? m_random(count) : QRandomGenerator::global()->bounded(count);
    // A replaced random source may return anything; clamping keeps the result a valid index for
    // m_files.
    return std::clamp(index, 0, count - 1);
}

void MusicPlayer::applySettings(const SettingsFile& s, const QString& dataFolder)
{
    setFolder(musicfolder::startupFolder(s.readText(keys::Mp3bj.section, keys::Mp3bj.key, QString()), dataFolder));
    // The music volume goes first and then caps the reading volume: with a reading volume of 10 so
    // far, stored values of 30 and 50 end as 30 and 30.
    Q_EMIT musicVolumeChanged(bj_vChange(s.readInt(keys::default_volume)));
    Q_EMIT readingVolumeChanged(bj_v1Change(s.readInt(keys::default_volume1)));
    m_order = s.readInt(keys::Playmode) == 1 ? Order::Random : Order::List;
    Q_EMIT orderChanged(m_order);
    m_ducking.setVolume(m_ducking.readingVolume());
}

bool MusicPlayer::saveSettings(SettingsFile& s) const
{
    return s.write(keys::default_volume, musicVolume()) && s.write(keys::default_volume1, readingVolume())
           && s.write(keys::Playmode, static_cast<int>(m_order));
}

void MusicPlayer::setFolder(const QString& folder)
{
    // play() joins folder and file name without a separator, so the trailing slash has to be
    // ensured here.
    m_folder = folder.isEmpty() ? QString() : (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    m_files = musicfolder::musicFiles(m_folder);
    // m_index is left alone and may now lie past the end of the new list; Next, Previous and
    // moveOn() each bring it back into range.
    m_selected = -1;
    Q_EMIT filesChanged();
}

void MusicPlayer::BJListBox1Change(int index)
{
    // An index outside the list becomes -1, so play() can take m_selected >= 0 as proof of a valid
    // entry.
    m_selected = index >= 0 && index < m_files.size() ? index : -1;
    if (m_stream) {
        const bool reading = m_readingBusy && m_readingBusy();
        m_engine.setVolume(m_stream, Ducking::gain(m_ducking.target(reading)), kStepRampMs);
    }
}

void MusicPlayer::selectEntry(int index)
{
    BJListBox1Change(index);
    Q_EMIT selectionChanged(m_selected);
}

QString MusicPlayer::currentTitle() const
{
    return m_stream ? m_streamFile : QString();
}

qint64 MusicPlayer::lengthMicroseconds() const
{
    if (!m_stream)
        return 0;
    return std::llround(m_engine.bytesToSeconds(m_stream, m_engine.length(m_stream)) * 1e6);
}

qint64 MusicPlayer::positionMicroseconds() const
{
    if (!m_stream)
        return 0;
    return std::llround(m_engine.bytesToSeconds(m_stream, m_engine.position(m_stream)) * 1e6);
}

void MusicPlayer::freeStream()
{
    if (!m_stream)
        return;
    m_engine.stop(m_stream);
    m_engine.freeStream(m_stream);
    // The zero handle makes a second call do nothing and is what the timer handlers test before
    // they use the engine.
    m_stream = 0;
    m_streamFile.clear();
}

void MusicPlayer::play()
{
    if (m_files.isEmpty()) {
        m_positionTimer.stop();
        return;
    }
    // A selected entry wins in both orders; the random draw here serves only a start with nothing
    // selected. This is why moveOn(), Next and Previous select their entry before they call
    // play().
    if (m_selected >= 0)
        m_index = m_selected;
    else
        m_index = m_order == Order::Random ? randomIndex(static_cast<int>(m_files.size())) : 0;

    m_path = m_folder + m_files.at(m_index);
    Q_EMIT pathShown(m_path);
    m_ducking.setVolume(m_ducking.readingVolume());
    m_playing = true;

    freeStream();
    m_stream = m_engine.createFileStream(m_path);
    if (!m_stream) {
        // A file that cannot be opened plays nothing; the position tick goes on with the next one.
        m_volumeTimer.stop();
        // Starting a running timer restarts its interval, so files that cannot be opened are tried
        // one a second, not in a tight loop.
        m_positionTimer.start();
        Q_EMIT playbackChanged();
        return;
    }
    m_streamFile = m_files.at(m_index);
    // The gain is set before play(), so the first samples are not heard at another level.
    m_engine.setVolume(m_stream, Ducking::gain(m_ducking.volume()));
    m_length = static_cast<int>(m_engine.bytesToSeconds(m_stream, m_engine.length(m_stream)));
    m_engine.play(m_stream, true);
    m_positionTimer.start();
    m_volumeTimer.start();
    Q_EMIT playbackChanged();
}

// The selection and m_index survive, so Next after Stop goes on from the last file.
void MusicPlayer::stop()
{
    m_playing = false;
    freeStream();
    m_positionTimer.stop();
    m_volumeTimer.stop();
    Q_EMIT playbackChanged();
}

void MusicPlayer::bj_playClick()
{
    play();
}

void MusicPlayer::bj_stopClick()
{
    stop();
}

void MusicPlayer::toggle()
{
    if (m_playing)
        stop();
    else
        play();
}

void MusicPlayer::bj_nextClick()
{
    if (m_files.isEmpty())
        return;
    const int last = static_cast<int>(m_files.size()) - 1;
    // Next follows the list even in random order and counts from m_index, not from the selection;
    // with three files, index 2 wraps to 0.
    selectEntry(m_index >= last ? 0 : m_index + 1);
    play();
}

void MusicPlayer::bj_prevClick()
{
    if (m_files.isEmpty())
        return;
    // There is no wrap to the end of the list: at index 0 the first file starts again.
    if (m_index > 0) {
        // From the selected entry; with none selected (a new folder) from the current index.
        const int from = m_selected >= 0 ? m_selected : std::min(m_index, static_cast<int>(m_files.size()));
        // With m_index 9 left from a longer list, four files now and nothing selected, from is 4
        // and entry 3, the last one, is played.
        m_index = std::max(from - 1, 0);
    }
    selectEntry(std::min(m_index, static_cast<int>(m_files.size()) - 1));
    play();
}

int MusicPlayer::bj_vChange(int value)
{
    value = std::clamp(value, 0, 100);
    if (value < m_ducking.readingVolume())
        value = m_ducking.readingVolume();
    m_ducking.setMusicVolume(value);
    // While a reading is in progress the new value is only stored, as the reading volume is the
    // one that counts then. With a reading volume of 20, a value of 10 is stored and returned as
    // 20.
    if (!(m_readingBusy && m_readingBusy()))
        applyVolume(value, kStepRampMs);
    return value;
}

int MusicPlayer::bj_v1Change(int value)
{
    value = std::clamp(value, 0, 100);
    if (value > m_ducking.musicVolume())
        value = m_ducking.musicVolume();
    m_ducking.setReadingVolume(value);
    if (m_readingBusy && m_readingBusy())
        applyVolume(value, kStepRampMs);
    return value;
}

void MusicPlayer::applyVolume(int volume, int rampMs)
{
    m_ducking.setVolume(volume);
    if (m_stream)
        m_engine.setVolume(m_stream, Ducking::gain(volume), rampMs);
}

void MusicPlayer::showPosition()
{
    const double seconds = m_stream ? m_engine.bytesToSeconds(m_stream, m_engine.position(m_stream)) : 0.0;
    const int p = seconds > 0 ? static_cast<int>(seconds) : 0;
    // Both numbers have at least two digits: 7 seconds into a file of 185 gives " 07 / 185 ".
    m_positionText = QString::asprintf(" %.2d / %.2d ", p, m_length);
    Q_EMIT positionShown(m_positionText);
}

void MusicPlayer::moveOn()
{
    // The folder can vanish while music plays, so it is checked at each change of file; the list
    // itself is not read again.
    if (!QFileInfo(m_folder).isDir()) {
        stop();
        Q_EMIT note(musictexts::folderMissing(m_folder));
        return;
    }
    if (m_files.isEmpty()) {
        stop();
        return;
    }
    const int count = static_cast<int>(m_files.size());
    if (m_order == Order::Random)
        m_index = randomIndex(count);
    else
        m_index = m_index + 1 >= count ? 0 : m_index + 1;
    selectEntry(m_index);
    play();
}

// Needs an existing stream; both callers test m_stream first.
bool MusicPlayer::streamEnded() const
{
    // The engine reports the end after a render that found no more samples; a file whose exact length
    // has been rendered is at its end already, so the next one follows without waiting for that render.
    if (m_engine.hasEnded(m_stream))
        return true;
    const std::int64_t length = m_engine.length(m_stream);
    // A length of 0 must not count as the end, since position 0 would already reach it.
    return length > 0 && m_engine.position(m_stream) >= length;
}

void MusicPlayer::bj_timer1Timer()
{
    showPosition();
    // The file has ended when the engine has played it to its last sample; a file that could not be
    // opened leaves no stream, and the next one follows at this tick.
    if (m_stream && !streamEnded())
        return;
    if (m_playing)
        moveOn();
}

void MusicPlayer::bj_timer2Timer()
{
    if (!m_stream)
        return;
    if (const std::optional<int> volume = m_ducking.tick(m_readingBusy && m_readingBusy()))
        m_engine.setVolume(m_stream, Ducking::gain(*volume), kStepRampMs);
    // The next file follows within one tick of this one's end.
    if (m_playing && streamEnded()) {
        // Shows the final position while the ended stream still exists; moveOn() frees it.
        showPosition();
        moveOn();
    }
}

} // namespace lumora
