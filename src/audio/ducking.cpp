#include "audio/ducking.h"

#include <algorithm>

namespace lumora {

namespace {

int clampPercent(int v)
{
    return std::clamp(v, 0, 100);
}

} // namespace

Ducking::Ducking(int musicVolume, int readingVolume)
    : m_music(clampPercent(musicVolume)), m_reading(clampPercent(readingVolume)), m_volume(m_reading)
{
}

void Ducking::setVolume(int volume)
{
    m_volume = clampPercent(volume);
}

void Ducking::setMusicVolume(int volume)
{
    m_music = clampPercent(volume);
}

void Ducking::setReadingVolume(int volume)
{
    m_reading = clampPercent(volume);
}

std::optional<int> Ducking::tick(bool reading)
{
    if (reading) {
        // Down in steps while above the reading volume; at or below it the reading volume holds at once.
        m_volume = m_volume > m_reading ? std::max(m_volume - kFallPerTick, m_reading) : m_reading;
        return m_volume;
    }
    if (m_volume < m_music) {
        m_volume += kRisePerTick;
        return m_volume;
    }
    return std::nullopt;
}

} // namespace lumora
