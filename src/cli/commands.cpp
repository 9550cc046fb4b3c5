/*
 * Holds the tool's command table and looks commands up by name. The table is a function-local
 * static, built on the first call, so the pointers findCommand returns stay valid for the
 * program's life. usageError prints a command's usage line from its table entry.
 */
#include "cli/cli.h"

namespace gelmira::cli {

// One line per command; its function lives in <name>_command.cpp.
const std::vector<Command>& commands() {
    // Entries list, in order, name, usage, summary, run, locking, namesFiles and readInput.
    // Entries that stop early take Locking::Writes, no file names and no input. "passwd" spells
    // out Locking::Writes and false only to reach readNewPassword.
    static const std::vector<Command> table = {
        {"tick", "tick [-n N]", "N polling ticks back to back (default 1)", tickCommand,
         Locking::Polls},
        {"run", "run", "tick every Cycle until SIGINT or SIGTERM", pollCommand, Locking::Polls},
        {"export", "export", "the antibody-screen export, once", exportCommand},
        {"rebuild", "rebuild FILE", "rebuild a result file in place, as the intake does",
         rebuildCommand, Locking::Writes, true},
        {"interpret", "interpret FILE [--json]",
         "handle a result file as the intake handles an accepted one", interpretCommand,
         Locking::Writes, true},
        {"screening-check", "screening-check", "the screening-cell QC check of the QC log",
         screeningCheckCommand},
        {"archive-lot", "archive-lot LOT", "move the lot's records from QC/log.txt to its archive",
         archiveLotCommand},
        {"archive-old", "archive-old", "move records older than the cut-off to the month archive",
         archiveOldCommand},
        {"status", "status", "folders, polling, waiting and failed results, QC out of range today",
         statusCommand, Locking::None},
        {"passwd", "passwd NAME", "store a new password (its Argon2id hash) for account NAME",
         passwdCommand, Locking::Writes, false, readNewPassword},
        {"init", "init DIR",
         "make DIR a new program folder (commented config.ini, example QC targets)", initCommand,
         Locking::None, true},
        {"report",
         "report view [--from DD/MM/YYYY] [--to DD/MM/YYYY] [--instrument ID] [--oid OID] "
         "[--lot LOT] [--tube N] [--test NAME] [--xls] | report monthly [--month MM/YYYY] | "
         "report expired-lot",
         "the QC reports: the audit view's rows, the monthly report, the expired-lot report",
         reportCommand},
    };
    return table;
}

// Linear search in table order, so the first entry with a name wins. An unknown or empty name
// gives nullptr.
const Command* findCommand(std::string_view name) {
    for (const auto& command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

int usageError(Context& context, const Command& command) {
    // For "export" this prints "usage: gelmira-cli [--home DIR] export".
    context.err.line(std::string("usage: gelmira-cli [--home DIR] ") + command.usage);
    return kExitFailed;
}

// A name missing from the table prints nothing but still returns kExitFailed.
int usageError(Context& context, std::string_view commandName) {
    if (const Command* command = findCommand(commandName))
        return usageError(context, *command);
    return kExitFailed;
}

} // namespace gelmira::cli
