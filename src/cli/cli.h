#pragma once

#include "app/station.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira::cli {

// Exit statuses of gelmira-cli.
inline constexpr int kExitOk = 0;            // the command completed
inline constexpr int kExitStartupFailed = 1; // start-up failed (message on stderr)
inline constexpr int kExitFailed = 2;        // the command or a tick ended on an error,
                                             // or the command line was not understood
inline constexpr int kExitCorrupt = 3;       // interpret: the record check rejected the file

// What a command works with: the started station (its observer prints every
// message on stderr) and the program's folder.
struct Context {
    Station& station;
    std::filesystem::path home;
};

using Arguments = std::vector<std::string>; // the words after the command's name

// One command of the tool. `run` is called after a successful start-up and
// returns the exit status; it prints its usage error itself (kExitFailed).
struct Command {
    const char* name;
    const char* usage; // e.g. "tick [-n N]"
    const char* summary;
    int (*run)(Context&, const Arguments&);
};

// The command table (commands.cpp).
const std::vector<Command>& commands();

// Prints "usage: gelmira-cli [--home DIR] <usage>" on stderr and returns kExitFailed.
int usageError(const Command& command);

// The commands, each in its own <name>_command.cpp.
int tickCommand(Context&, const Arguments&);
int runCommand(Context&, const Arguments&);
int exportCommand(Context&, const Arguments&);
int rebuildCommand(Context&, const Arguments&);
int interpretCommand(Context&, const Arguments&);
int screeningCheckCommand(Context&, const Arguments&);
int archiveLotCommand(Context&, const Arguments&);
int archiveOldCommand(Context&, const Arguments&);
int reportCommand(Context&, const Arguments&);

} // namespace gelmira::cli
