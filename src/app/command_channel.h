#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace gelmira {

// A command line handed to the station that polls a program folder, by a
// process that would otherwise have run it itself.
struct HandedCommand {
    std::vector<std::string> arguments; // the command's name and its words
    std::string input;                  // what the command reads instead of stdin
};

// What it printed and how it ended, to be printed and returned by the process
// that handed it over as if it had run the command alone.
struct CommandReply {
    std::string out;
    std::string err;
    int status = 0;
};

// The name of the local socket the station polling `home` listens on: the same
// for every spelling of the folder (links, "..", a relative path), short
// enough for every platform, and different for every folder.
QString stationSocketName(const std::filesystem::path& home);

// Hands `command` to the station polling `home` and waits until it has run it
// (a tick in progress finishes first). Nothing when no station listens there
// or when it declined because it is stopping: the command was not run. When the
// station ends before answering, a reply with a failed status says so.
std::optional<CommandReply> handOverCommand(const std::filesystem::path& home,
                                            const HandedCommand& command);

// True when a station polling `home` accepts connections. Writes nothing.
bool stationAnswers(const std::filesystem::path& home);

// The wire format shared by the station's server and the processes that hand
// commands over (one request, one reply, each a Qt data stream).
namespace channel {

void prepareServer(QLocalServer& server);
void prepareSocket(QLocalSocket& socket);

QByteArray encodeRequest(const HandedCommand& command);
// The request once all its bytes have arrived; nothing while it is incomplete.
// Throws GelmiraError when the bytes are no request of ours.
std::optional<HandedCommand> readRequest(QLocalSocket& socket);

// The station's answer comes in two parts: first whether it runs the command
// now or declines it (it is stopping), then, once it has run it, the reply. A
// connection that ends before the first part means the command was not run.
QByteArray encodeStart(bool running);
QByteArray encodeReply(const CommandReply& reply);
// Each is nothing while its bytes have not all arrived. Throw GelmiraError on
// bytes that are no answer of ours.
std::optional<bool> readStart(QLocalSocket& socket);
std::optional<CommandReply> readReply(QLocalSocket& socket);

} // namespace channel

} // namespace gelmira
