#pragma once

#include "speech/synthpool.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace lumora::speech {

/**
 * espeak-ng in worker processes: espeak-ng keeps global state and two synthesizing threads crash it, so each
 * worker of the pool is a process of its own, the speech worker program, which synthesizes the tasks it is sent
 * and speaks their sound back through a socket. A cancel ends the process (espeak-ng itself is never
 * terminated, the process just goes); the pool makes a new one for its next task.
 */
namespace espeakworker {

/** The speech worker program: LUMORA_SPEECH_WORKER when set, else beside the running program, else installed. */
QString program();

/**
 * The workers of the pool: slot 0 is this process's own espeak-ng (on its thread, behind the speech queued
 * there), every other slot a worker process; null with the reason when the program is missing or fails.
 */
SpeechWorkerFactory factory();

/**
 * The pool of this process: its own espeak-ng and worker processes, synthesizers in all (at least 2), fixed at
 * the first call; null when the worker program is not there (syntheses then stay in process, in order).
 */
SynthPool* pool(int synthesizers);

// The messages between the process and a worker, written and read by both sides.

/** The worker's first message: the sample rate (0: espeak-ng is not available) and, when 0, why. */
bool writeHello(int fd, int sampleRate, const QString& why);
bool readHello(int fd, int* sampleRate, QString* why);
bool writeTask(int fd, const SpeechTask& task);
/** false at the end of the input (the process is done with the worker). */
bool readTask(int fd, SpeechTask* task);
/** A block of the task's sound. */
bool writeSound(int fd, const std::int16_t* frames, std::size_t count);
/** The end of the task's sound: why it failed, empty when it did not. */
bool writeEnd(int fd, const QString& error);
/** Reads the sound of one task into pcm up to its end. false when the worker went away; error has its failure. */
bool readSound(int fd, std::vector<std::int16_t>& pcm, QString* error, bool* failed);

} // namespace espeakworker
} // namespace lumora::speech
