/*
 * Accepts local-socket connections from other processes, reads one command from each connection,
 * and runs the queued commands one at a time on the station's thread. It then writes back the
 * captured output and the exit status. A request goes accept → receive, which reads it and queues
 * it → runPending, which waits out a busy station with a single-shot timer and declines everything
 * once a stop is requested → run, which sends a start frame and calls the Runner with messages
 * redirected → answer. pending_ and running_ are shared by these steps; running_ keeps a call that
 * arrives while a command runs from starting a second one. close() and the destructor decline
 * whatever is still queued.
 */
#include "app/command_server.h"

#include "app/station.h"
#include "platform/errors.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace gelmira {

namespace {

// While a handed-over command runs, the station's messages (an error that
// ended it, a notice) belong to its sender; lamps and the rest still go to
// whoever shows the station.
class MessagesToSender : public StationObserver {
public:
    // Installs itself as the state's observer and remembers the one it replaced, which may be
    // null. The destructor puts that one back, so the redirect lasts exactly as long as this
    // object, which run() scopes to the runner call.
    MessagesToSender(StationState& state, TextSink& err)
        : state_(state), shown_(state.observer), err_(err) {
        state_.observer = this;
    }
    ~MessagesToSender() override { state_.observer = shown_; }
    // Copying is disabled because each copy's destructor would restore the observer and undo a
    // redirect that is still in force.
    MessagesToSender(const MessagesToSender&) = delete;
    MessagesToSender& operator=(const MessagesToSender&) = delete;

    // Messages are the only notification taken from the shown observer; each one becomes a line on
    // the sender's error sink.
    void message(const std::string& text) override { err_.line(text); }

    // This and every other notification go to the previous observer unchanged, or are dropped when
    // there was none.
    void folderLampChanged(FolderLamp which, const LampState& lamp) override {
        if (shown_)
            shown_->folderLampChanged(which, lamp);
    }
    void intakeLampChanged(bool on) override {
        if (shown_)
            shown_->intakeLampChanged(on);
    }
    void interpretationLampChanged(bool on) override {
        if (shown_)
            shown_->interpretationLampChanged(on);
    }
    void instrumentLabelChanged(const std::string& text, bool visible) override {
        if (shown_)
            shown_->instrumentLabelChanged(text, visible);
    }
    void iconChanged(const std::filesystem::path& iconFile) override {
        if (shown_)
            shown_->iconChanged(iconFile);
    }
    void pauseTextChanged(const std::string& text) override {
        if (shown_)
            shown_->pauseTextChanged(text);
    }
    void qcErrorButtonChanged(bool lit) override {
        if (shown_)
            shown_->qcErrorButtonChanged(lit);
    }
    void loginRequested() override {
        if (shown_)
            shown_->loginRequested();
    }
    void userChanged(const std::string& user) override {
        if (shown_)
            shown_->userChanged(user);
    }

private:
    StationState& state_;
    // The observer in place before the redirect, possibly null; restored on destruction.
    StationObserver* shown_;
    TextSink& err_;
};

// Only the station's own user (or the administrator) may hand it commands.
bool senderMayCommand(QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    // SO_PEERCRED reports the credentials of the process at the other end of the Unix socket; a
    // failed query refuses the sender rather than admitting it.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    // uid 0 is root; any other peer must run as this process's effective user.
    return peer.uid == 0 || peer.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true; // the socket itself is open to this user only
#endif
}

// Milliseconds to wait before trying the queue again while the station is inside a tick.
constexpr int kRetryMs = 50;
// Longest wait, in milliseconds, for a reply to leave the socket before disconnecting.
constexpr int kFlushMs = 1000;

} // namespace

// The server and the timer are children of this object and are deleted with it; prepareServer is
// applied before any listen().
CommandServer::CommandServer(Station& station, Runner runner, QObject* parent)
    : QObject(parent), station_(station), runner_(std::move(runner)),
      server_(new QLocalServer(this)), retry_(new QTimer(this)) {
    channel::prepareServer(*server_);
    // Single-shot: runPending restarts it only when it finds the station busy again, so retries
    // end once the queue is empty.
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &CommandServer::runPending);
    connect(server_, &QLocalServer::newConnection, this, &CommandServer::accept);
}

// Closing here answers each still-connected queued sender with a decline instead of leaving it
// waiting.
CommandServer::~CommandServer() {
    close();
}

void CommandServer::listen() {
    // The socket name is derived from the station's home folder, so each program folder has its
    // own socket.
    const QString name = stationSocketName(station_.state().settings.home);
#ifndef Q_OS_LINUX
    // The caller holds the folder's lock, so a socket file of that name is a
    // leftover of a station that was killed.
    QLocalServer::removeServer(name);
#endif
    if (!server_->listen(name))
        throw GelmiraError("Cannot listen for commands on " + name.toStdString() + ": " +
                           server_->errorString().toStdString());
}

// Stops new connections first, then declines the queue; a command already running was popped from
// the queue and still gets its reply.
void CommandServer::close() {
    server_->close();
    declineAll();
}

void CommandServer::accept() {
    // Drains every connection that is waiting, not only one per signal.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket frees itself once disconnected, so no path here deletes it directly; the
        // QPointer in Pending notices this.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!senderMayCommand(*socket)) {
            socket->abort();
            continue;
        }
        // The readyRead connection stays until receive has a full request, then it is removed.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        // Data may already be buffered before readyRead was connected, so reading is tried at
        // once.
        receive(socket);
    }
}

void CommandServer::receive(QLocalSocket* socket) {
    std::optional<HandedCommand> command;
    try {
        command = channel::readRequest(*socket);
    } catch (const GelmiraError&) {
        // A malformed request drops the connection without any reply.
        socket->abort();
        return;
    }
    // No complete request yet; the next readyRead tries again with more data.
    if (!command)
        return;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr); // one command per connection
    // Queued in arrival order; the QPointer becomes null if the socket is deleted while it waits.
    pending_.push_back({socket, std::move(*command)});
    runPending();
}

void CommandServer::runPending() {
    if (running_)
        return; // a command is running; this one follows it
    while (!pending_.empty()) {
        // Checked before each command, so a stop requested during an earlier command declines all
        // the rest.
        if (station_.state().stop.requested()) {
            declineAll();
            return;
        }
        if (station_.isBusy()) { // inside a tick: after it
            // The timer calls runPending again after kRetryMs, and the queue is left intact.
            retry_->start();
            return;
        }
        // Popped before running, so the running command is no longer in the queue that declineAll
        // answers.
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        if (!next.socket || next.socket->state() != QLocalSocket::ConnectedState)
            continue; // its sender gave up waiting
        running_ = true;
        run(next);
        running_ = false;
    }
}

// The start frame tells the sender the station took the command before the command runs.
void CommandServer::run(Pending& pending) {
    QLocalSocket* socket = pending.socket;
    socket->write(channel::encodeStart(true));
    socket->flush();
    BufferSink out, err;
    // The status stays 2 when the runner throws; the exception text is then the last line of the
    // error output.
    int status = 2;
    {
        // Scoped so the observer is restored before the reply goes out.
        MessagesToSender redirect(station_.state(), err);
        try {
            status = runner_(pending.command, out, err);
        } catch (const std::exception& e) {
            err.line(e.what());
        }
    }
    // The sender may have disconnected during the run; the QPointer is then null and the output is
    // dropped.
    if (pending.socket)
        answer(pending.socket, CommandReply{std::move(out.text), std::move(err.text), status});
}

// A reply frame carries the output and the status; with no reply, a start frame with false is
// sent, which is the decline.
void CommandServer::answer(QLocalSocket* socket, const std::optional<CommandReply>& reply) {
    socket->write(reply ? channel::encodeReply(*reply) : channel::encodeStart(false));
    // Out before the station may end: a declined sender runs the command itself.
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(kFlushMs);
    // Disconnecting emits disconnected, which deletes the socket through deleteLater.
    socket->disconnectFromServer();
}

// Only senders still connected are answered, but the queue is emptied either way.
void CommandServer::declineAll() {
    for (auto& pending : pending_)
        if (pending.socket && pending.socket->state() == QLocalSocket::ConnectedState)
            answer(pending.socket, std::nullopt);
    pending_.clear();
}

} // namespace gelmira
