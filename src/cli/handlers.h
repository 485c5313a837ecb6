#pragma once

// The handlers of the command table (commands.cpp), each in a file of its own.

#include "cli/command.h"

#include <optional>

namespace lumora {
class Session;
}

namespace lumora::cli {

int runVoices(Invocation& run);        // voices_command.cpp
int runText(Invocation& run);          // text_command.cpp
int runPlan(Invocation& run);          // reading_command.cpp
int runRead(Invocation& run);          // reading_command.cpp
int runExportCommand(Invocation& run); // export_command.cpp
int runDraftsList(Invocation& run);    // drafts_command.cpp
int runDraftsShow(Invocation& run);    // drafts_command.cpp
int runDraftsAdd(Invocation& run);     // drafts_command.cpp
int runDraftsRemove(Invocation& run);  // drafts_command.cpp
int runDraftsExport(Invocation& run);  // drafts_command.cpp
int runScheduleList(Invocation& run);  // schedule_command.cpp
int runScheduleAdd(Invocation& run);   // schedule_command.cpp
int runScheduleRemove(Invocation& run);// schedule_command.cpp
int runScheduleEnable(Invocation& run);// schedule_command.cpp
int runScheduleDisable(Invocation& run);// schedule_command.cpp
int runScheduleLog(Invocation& run);   // schedule_command.cpp
int runRemoteText(Invocation& run);    // remote_command.cpp
int runRemoteFile(Invocation& run);    // remote_command.cpp
int runRemoteDraft(Invocation& run);   // remote_command.cpp
int runRemoteStop(Invocation& run);    // remote_command.cpp
int runRemoteLoop(Invocation& run);    // remote_command.cpp
int runRemotePlay(Invocation& run);    // remote_command.cpp
int runRemoteStatus(Invocation& run);  // remote_command.cpp

/**
 * Helpers of the handlers (commandsupport.cpp). Each returns nothing when it went well, else the exit
 * code of the failure it has reported: if (const auto failed = openData(session, run)) return *failed;
 */
/** Prepares the data folder and opens the session's draft.dat. */
[[nodiscard]] std::optional<int> openData(Session& session, const Invocation& run);
/** The text of FILE (or "-") into text, as the editor would hold it. */
[[nodiscard]] std::optional<int> readInput(const Invocation& run, const QString& file, QString* text);
/** --voice or the settings' Speaker, checked against the session's voices, into voice. */
[[nodiscard]] std::optional<int> chooseVoice(Session& session, const Invocation& run, int* voice);

} // namespace lumora::cli
