/*
 * Runs the gelmira-cli binary as a child process for tests. The constructor starts it in an
 * environment without DISPLAY and throws if it does not start. A test may then write to its stdin
 * with input, send it signals, and call finish to collect the exit status and output. The
 * destructor kills a process that is still running and waits for it. runCli is the one-shot form.
 */
#include "support/cli_process.h"

#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <stdexcept>

namespace gelmira::test {

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

CliProcess::CliProcess(const QStringList& arguments, const std::filesystem::path& workingFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb"); // the tool must not need a display
    env.remove("DISPLAY");
    process_.setProcessEnvironment(env);
    if (!workingFolder.empty())
        process_.setWorkingDirectory(q(workingFolder));
    // GELMIRA_CLI is a macro holding the binary's path.
    process_.start(GELMIRA_CLI, arguments);
    if (!process_.waitForStarted())
        throw std::runtime_error("gelmira-cli did not start");
}

CliProcess::~CliProcess() {
    if (running()) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool CliProcess::running() {
    // QProcess learns of the end only while it waits or an event loop runs.
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
}

void CliProcess::input(const QByteArray& bytes) {
    process_.write(bytes);
    // Closing the write channel marks end of input, so a tool that reads stdin to its end can
    // finish.
    process_.closeWriteChannel();
}

void CliProcess::signal(int signal) {
    // POSIX kill on the process ID sends any signal number, not only the ones QProcess offers.
    if (running())
        ::kill(pid_t(process_.processId()), signal);
}

// Blocked waits inside waitForFinished. Otherwise a local event loop runs until the finished
// signal or the timer quits it, so queued events keep being delivered meanwhile. Returns whether
// the process has ended.
bool CliProcess::waitForEnd(std::chrono::milliseconds limit, Waiting waiting) {
    if (process_.state() == QProcess::NotRunning)
        return true;
    if (waiting == Waiting::Blocked)
        return process_.waitForFinished(int(limit.count()));
    QEventLoop loop;
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return process_.state() == QProcess::NotRunning;
}

CliResult CliProcess::finish(std::chrono::milliseconds limit, Waiting waiting) {
    CliResult result;
    // On time-out the default CliResult is returned, and the still running process is left for the
    // destructor to kill.
    if (!waitForEnd(limit, waiting))
        return result;
    result.signalled = process_.exitStatus() == QProcess::CrashExit;
    // After a crash exit the exit code is reported as -1.
    result.exitCode = result.signalled ? -1 : process_.exitCode();
    result.out = process_.readAllStandardOutput().toStdString();
    result.err = process_.readAllStandardError().toStdString();
    return result;
}

CliResult runCli(const QStringList& arguments, const std::filesystem::path& workingFolder) {
    // finish runs with its default limit and waiting mode.
    return CliProcess(arguments, workingFolder).finish();
}

} // namespace gelmira::test
