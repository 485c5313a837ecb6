#pragma once

#include <optional>

namespace lumora {

/**
 * The background music's volume under the voice, as percent points, stepped once per tick: while a reading is
 * in progress it falls by kFallPerTick towards the reading volume (and is set to it at every tick), after the
 * reading it rises by kRisePerTick back to the music volume. Pure and clock-free, so that the player's 20 ms
 * timer and an offline rendering of the mix step it the same way.
 */
class Ducking {
public:
    static constexpr int kTickMs = 20;
    static constexpr int kFallPerTick = 10;
    static constexpr int kRisePerTick = 1;

    /** Starts at the reading volume, as a newly started piece of music does. */
    Ducking(int musicVolume = 40, int readingVolume = 10);

    /** The volume applied now (0 to 100). */
    int volume() const { return m_volume; }
    int musicVolume() const { return m_music; }
    int readingVolume() const { return m_reading; }

    /** Sets the volume applied now (clamped to 0..100), as a new stream that starts at the reading volume. */
    void setVolume(int volume);
    /** Sets the music volume (clamped to 0..100); the volume itself moves only by ticks or setVolume. */
    void setMusicVolume(int volume);
    /** Sets the volume while reading (clamped to 0..100); the volume itself moves only by ticks or setVolume. */
    void setReadingVolume(int volume);

    /** The volume the steps head for: the reading volume while reading, else the music volume. */
    int target(bool reading) const { return reading ? m_reading : m_music; }

    /**
     * One tick. Returns the volume to apply to the stream now, or nothing when the stream keeps its volume.
     * While reading the volume is returned at every tick, even unchanged; after the reading only a step up is.
     */
    std::optional<int> tick(bool reading);

    /** The volume as a gain for the stream: volume / 100. */
    static float gain(int volume) { return static_cast<float>(volume) / 100.0f; }

private:
    int m_music;
    int m_reading;
    int m_volume;
};

} // namespace lumora
