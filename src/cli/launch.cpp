// How one gelmira-cli process shares its program folder with the others: the
// pollers take the folder's lock and serve, every other writing command is
// handed to the poller or runs alone under the lock.
#include "app/command_server.h"
#include "app/instance_lock.h"
#include "app/settings_reader.h"
#include "cli/cli.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace gelmira::cli {

namespace fs = std::filesystem;

namespace {

// How long a command waits for a command of another process that holds the
// lock without polling (or for a station that is still starting).
constexpr auto kLockWait = std::chrono::minutes(2);
constexpr unsigned long kLockRetryMs = 100;

// Every message of the station goes to the command's error output, one per line.
class MessagesTo : public StationObserver {
public:
    explicit MessagesTo(TextSink& err) : err_(err) {}
    void message(const std::string& text) override { err_.line(text); }

private:
    TextSink& err_;
};

fs::path executable() {
    return fromQString(QCoreApplication::applicationFilePath());
}

// The command line as it will be run, wherever that is: relative files made
// absolute here, where the user meant them.
HandedCommand commandLine(const Command& command, const Arguments& arguments) {
    HandedCommand line;
    line.arguments.push_back(command.name);
    for (const auto& word : arguments) {
        if (command.namesFiles && !word.empty() && word[0] != '-') {
            std::error_code ec;
            const fs::path absolute = fs::absolute(word, ec);
            line.arguments.push_back(ec ? word : absolute.string());
        } else {
            line.arguments.push_back(word);
        }
    }
    return line;
}

// Runs `command` on a station of this process, started under the lock.
int runHere(const fs::path& home, const HandedCommand& command, TextSink& out, TextSink& err) {
    MessagesTo messages(err);
    Station station(home, executable());
    station.setObserver(&messages);
    if (!station.startUp())
        return kExitStartupFailed;
    return runCommandLine(station, home, command, out, err);
}

int pollAndServe(const fs::path& home, const Command& command, const Arguments& arguments,
                 TextSink& out, TextSink& err) {
    InstanceLock lock(home);
    if (const std::string refusal = lockToPoll(lock, home); !refusal.empty()) {
        err.line(refusal);
        return kExitStartupFailed;
    }
    MessagesTo messages(err);
    Station station(home, executable());
    station.setObserver(&messages);
    if (!station.startUp())
        return kExitStartupFailed;
    CommandServer server(station, handedCommandRunner(station, home));
    try {
        server.listen();
    } catch (const GelmiraError& e) {
        err.line(e.what());
        return kExitStartupFailed;
    }
    Context context{station, home, out, err, {}};
    return command.run(context, arguments);
}

// Hands the command to the polling station; when none polls, runs it here
// under the lock.
int handOverOrRun(const fs::path& home, const Command& command, const Arguments& arguments,
                  TextSink& out, TextSink& err) {
    HandedCommand line = commandLine(command, arguments);
    if (command.readInput && !command.readInput(arguments, line.input, err))
        return kExitFailed;
    InstanceLock lock(home);
    const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        try {
            if (auto reply = handOverCommand(home, line)) {
                out.write(reply->out);
                err.write(reply->err);
                return reply->status;
            }
        } catch (const GelmiraError& e) {
            err.line(e.what());
            return kExitFailed;
        }
        if (lock.tryLock())
            return runHere(home, line, out, err);
        if (!lock.failure().empty()) {
            err.line(lock.failure());
            return kExitStartupFailed;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            err.line(anotherGelmiraMessage(home) + " and does not take commands");
            return kExitStartupFailed;
        }
        QThread::msleep(kLockRetryMs);
    }
}

} // namespace

int runCommandLine(Station& station, const fs::path& home, const HandedCommand& command,
                   TextSink& out, TextSink& err) {
    const Command* found =
        command.arguments.empty() ? nullptr : findCommand(command.arguments.front());
    if (!found || found->locking != Locking::Writes) {
        err.line("gelmira-cli: '" + (command.arguments.empty() ? "" : command.arguments[0]) +
                 "' cannot be handed to the running Gelmira");
        return kExitFailed;
    }
    Context context{station, home, out, err, command.input};
    const Arguments arguments(command.arguments.begin() + 1, command.arguments.end());
    return found->run(context, arguments);
}

CommandServer::Runner handedCommandRunner(Station& station, const fs::path& home) {
    return [&station, home](const HandedCommand& command, TextSink& out, TextSink& err) {
        // A command run alone reads config.ini as it is now; so does this
        // one, not as the last tick found it. (Its error goes to `err`.)
        if (station.runOnState([](StationState& state) { readSettings(state.settings); }) !=
            Station::Outcome::Completed)
            return kExitStartupFailed;
        return runCommandLine(station, home, command, out, err);
    };
}

int launch(const fs::path& home, const Command& command, const Arguments& arguments) {
    StreamSink out(stdout);
    StreamSink err(stderr);
    switch (command.locking) {
    case Locking::Polls:
        return pollAndServe(home, command, arguments, out, err);
    case Locking::Writes:
        return handOverOrRun(home, command, arguments, out, err);
    case Locking::None:
        break;
    }
    MessagesTo messages(err);
    Station station(home, executable());
    station.setObserver(&messages);
    Context context{station, home, out, err, {}};
    return command.run(context, arguments);
}

} // namespace gelmira::cli
