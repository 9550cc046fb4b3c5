#pragma once

#include "app/command_channel.h"
#include "app/command_output.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <filesystem>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace gelmira {

class Station;

// Runs the commands other processes hand to the station that polls the
// program folder, one at a time, between ticks (never inside one), and sends
// back what each printed and its exit status. Station messages raised while a
// command runs go to that command's error output, not to the station's
// observer. Once the station is asked to stop, commands not yet started are
// declined, so their senders run them themselves after the station has gone.
//
// It lives on the station's thread: create it there (or move it there with
// the station) before listen(); it needs only that thread's event loop.
class CommandServer : public QObject {
    Q_OBJECT

public:
    // Runs one command line (HandedCommand::arguments: its name and words) on
    // the station, writing what it prints to `out` and `err`; returns its exit
    // status. The command-line tool provides it: its commands are defined there.
    using Runner = std::function<int(const HandedCommand&, TextSink& out, TextSink& err)>;

    CommandServer(Station& station, Runner runner, QObject* parent = nullptr);
    ~CommandServer() override;

    // Listens on the socket of the station's program folder. The caller must
    // hold the folder's instance lock. Throws GelmiraError when it cannot.
    void listen();
    // Stops listening; commands not yet started are declined.
    void close();

private:
    struct Pending {
        QPointer<QLocalSocket> socket;
        HandedCommand command;
    };

    void accept();
    void receive(QLocalSocket* socket);
    void runPending();
    void run(Pending& pending);
    void answer(QLocalSocket* socket, const std::optional<CommandReply>& reply);
    void declineAll();

    Station& station_;
    Runner runner_;
    QLocalServer* server_;
    QTimer* retry_;
    std::deque<Pending> pending_;
    bool running_ = false;
};

} // namespace gelmira
