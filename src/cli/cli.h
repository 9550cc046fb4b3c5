#pragma once

#include "app/command_channel.h"
#include "app/command_output.h"
#include "app/command_server.h"
#include "app/station.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira::cli {

// Exit statuses of gelmira-cli.
inline constexpr int kExitOk = 0;            // the command completed
inline constexpr int kExitStartupFailed = 1; // start-up failed, or another Gelmira polls
                                             // the folder (message on stderr)
inline constexpr int kExitFailed = 2;        // the command or a tick ended on an error,
                                             // or the command line was not understood
inline constexpr int kExitCorrupt = 3;       // interpret: the record check rejected the file

// What a command works with: the started station (its messages go to `err`),
// the program's folder, and where the command prints. A command prints only
// through `out` and `err`: it may be running on the station of another
// process, which sends the text back to the process that was asked.
struct Context {
    Station& station;
    std::filesystem::path home;
    TextSink& out;
    TextSink& err;
    std::string input; // what Command::readInput read for the command
};

using Arguments = std::vector<std::string>; // the words after the command's name

// How a command shares the program folder with other processes.
enum class Locking {
    // Changes files: runs on the station that polls the folder when one does,
    // otherwise alone under the folder's lock.
    Writes,
    // Polls: takes the folder's lock and serves the other commands; a second
    // poller on the same folder is refused.
    Polls,
    // No lock and no start-up: reads only, or makes a new folder.
    None,
};

// One command of the tool. `run` is called after a successful start-up (none
// for Locking::None) and returns the exit status; it prints its usage error
// itself (kExitFailed).
struct Command {
    const char* name;
    const char* usage; // e.g. "tick [-n N]"
    const char* summary;
    int (*run)(Context&, const Arguments&);
    Locking locking = Locking::Writes;
    // Its words that are not options name files: relative ones are made
    // absolute where the tool was started, before the command is handed over.
    bool namesFiles = false;
    // Reads what the command needs from stdin or the terminal in the process
    // the user started (also when the command then runs on the polling
    // station); it lands in Context::input. False with a message on `err`
    // ends the command with kExitFailed.
    bool (*readInput)(const Arguments&, std::string& input, TextSink& err) = nullptr;
};

// The command table (commands.cpp).
const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

// Prints "usage: gelmira-cli [--home DIR] <usage>" on `err` and returns kExitFailed.
int usageError(Context& context, const Command& command);
int usageError(Context& context, std::string_view commandName);

// Runs a command line (HandedCommand::arguments: the command's name, then its
// words) on a started station, printing to `out` and `err`: the same path for
// a command run alone and one handed over by another process.
int runCommandLine(Station& station, const std::filesystem::path& home,
                   const HandedCommand& command, TextSink& out, TextSink& err);

// The runner of a CommandServer on `station`: the commands of this table,
// for the tool's own polling station and for the desk's.
CommandServer::Runner handedCommandRunner(Station& station, const std::filesystem::path& home);

// Runs `command` as the tool was asked to: takes or waits for the program
// folder's lock, hands the command to the polling station, or polls.
int launch(const std::filesystem::path& home, const Command& command, const Arguments& arguments);

// The commands, each in its own <name>_command.cpp ("run" is pollCommand, in
// tick_command.cpp).
int tickCommand(Context&, const Arguments&);
int pollCommand(Context&, const Arguments&);
int exportCommand(Context&, const Arguments&);
int rebuildCommand(Context&, const Arguments&);
int interpretCommand(Context&, const Arguments&);
int screeningCheckCommand(Context&, const Arguments&);
int archiveLotCommand(Context&, const Arguments&);
int archiveOldCommand(Context&, const Arguments&);
int statusCommand(Context&, const Arguments&);
int passwdCommand(Context&, const Arguments&);
bool readNewPassword(const Arguments&, std::string& input, TextSink& err);
int initCommand(Context&, const Arguments&);
int reportCommand(Context&, const Arguments&);

} // namespace gelmira::cli
