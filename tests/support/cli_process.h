#pragma once

// gelmira-cli as a user or a service manager starts it: a real process, no
// display, its exit status, its output and its error output.

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>

namespace gelmira::test {

QString q(const std::filesystem::path& path);

struct CliResult {
    int exitCode = -1;      // -1 when it did not end normally
    bool signalled = false; // ended by a signal (its own or one sent to it)
    std::string out;
    std::string err;
};

// How a test waits for gelmira-cli: blocked (the default), or serving its own
// event loop meanwhile, when objects of the test answer the tool (a desk's
// station running a command handed over by it).
enum class Waiting { Blocked, ServingEvents };

// A gelmira-cli that runs while the test goes on (`run`, or a command that
// must overlap another). Killed when the test leaves it running.
class CliProcess {
public:
    explicit CliProcess(const QStringList& arguments,
                        const std::filesystem::path& workingFolder = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    qint64 pid() const { return process_.processId(); }
    // Writes `bytes` to its standard input, then closes it.
    void input(const QByteArray& bytes);
    bool running();
    void signal(int signal); // SIGTERM, SIGINT, SIGKILL ...
    // Waits until it has ended (false when `limit` passed first).
    bool waitForEnd(std::chrono::milliseconds limit, Waiting waiting = Waiting::Blocked);
    // Waits until it has ended, then what it printed and how it ended.
    CliResult finish(std::chrono::milliseconds limit = std::chrono::minutes(2),
                     Waiting waiting = Waiting::Blocked);

private:
    QProcess process_;
};

// Runs gelmira-cli to its end.
CliResult runCli(const QStringList& arguments, const std::filesystem::path& workingFolder = {});

// Waits until `condition` holds, looking every 20 ms; false when `limit` passed.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace gelmira::test

#include <QThread>

template <typename Condition>
bool gelmira::test::waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(20);
    }
    return true;
}
