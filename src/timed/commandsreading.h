#pragma once

#include "reading/readingcommands.h"
#include "timed/playoutscheduler.h"

namespace lumora {

/** The window's reading commands and their loop as the scheduled playout interrupts them. */
class CommandsReading final : public InterruptibleReading {
public:
    explicit CommandsReading(ReadingCommands& commands) : m_commands(commands) {}

    bool readingRunning() const override { return m_commands.readingRunning(); }
    bool workerRunning() const override { return m_commands.workerRunning(); }
    bool interruptReading() override { return m_commands.interruptReading(); }
    bool interruptedReadingStopped() const override { return !m_commands.workerRunning(); }
    void resumeReading() override { m_commands.resumeReading(); }

private:
    ReadingCommands& m_commands;
};

} // namespace lumora
