#pragma once

#include <QString>
#include <QStringList>

namespace lumora::musicfolder {

/**
 * The sound files of folder that the background music plays: *.mp3, and the .ogg, .flac and .wav files
 * libsndfile reads, sorted by name (case ignored) in one list. Empty when the folder is missing.
 */
QStringList musicFiles(const QString& folder);

/**
 * The music folder at start-up, with a trailing '/': mp3bj when that folder exists, else "mp3files" inside
 * dataFolder when it exists, else dataFolder itself.
 */
QString startupFolder(const QString& mp3bj, const QString& dataFolder);

} // namespace lumora::musicfolder
