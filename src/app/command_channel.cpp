/*
 * Lets a process hand a command line over a local socket to the station already polling the same
 * program folder, and wait for its output. Both sides find each other through stationSocketName. A
 * request is magic, version, arguments and input in one Qt data stream. The answer is a start
 * message with magic and a running flag, followed by the printed text and status once the command
 * has run. Each reader works inside a stream transaction, so it returns nothing until all bytes
 * are there and can be called again as more arrive.
 */
#include "app/command_channel.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

constexpr quint32 kRequestMagic = 0x474c4d43; // "GLMC"
constexpr quint32 kReplyMagic = 0x474c4d52;   // "GLMR"
constexpr quint16 kVersion = 1;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

// A request larger than this is no command line of ours.
constexpr qint64 kMaxRequestBytes = 16 * 1024 * 1024;

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string text(const QByteArray& bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

QString stationSocketName(const fs::path& home) {
    std::error_code ec;
    fs::path folder = fs::canonical(home, ec);
    // canonical fails when the folder does not exist; the absolute, weakly canonical path still
    // resolves ".." and links in the parts that exist.
    if (ec)
        folder = fs::weakly_canonical(fs::absolute(home, ec), ec);
    QString key = toQString(folder);
#ifdef _WIN32
    key = key.toLower(); // one folder, however its letters are cased
#endif
    // 24 hex digits are 96 bits of the SHA-256, so every name is "gelmira-" plus 24 characters, 32
    // in all.
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("gelmira-") + QString::fromLatin1(digest);
}

namespace channel {

void prepareServer(QLocalServer& server) {
#ifdef Q_OS_LINUX
    // A name outside the file system: nothing is left behind by a killed
    // station, and a private /tmp of a service does not hide it.
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
#else
    server.setSocketOptions(QLocalServer::UserAccessOption);
#endif
}

void prepareSocket(QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
#else
    Q_UNUSED(socket);
#endif
}

QByteArray encodeRequest(const HandedCommand& command) {
    QList<QByteArray> arguments;
    for (const auto& argument : command.arguments)
        arguments.append(bytes(argument));
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kRequestMagic << kVersion << arguments << bytes(command.input);
    return message;
}

std::optional<HandedCommand> readRequest(QLocalSocket& socket) {
    QDataStream in(&socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    // A wrong header is known from its first six bytes, so it is rejected at once instead of
    // waiting for lengths that may never arrive.
    if (in.status() == QDataStream::Ok && (magic != kRequestMagic || version != kVersion)) {
        in.abortTransaction();
        throw GelmiraError("not a Gelmira command");
    }
    QList<QByteArray> arguments;
    QByteArray input;
    in >> arguments >> input;
    // ReadPastEnd means bytes are still missing, so the reader waits for more unless over 16 MiB
    // are already buffered; any other stream error is not a request.
    if (!in.commitTransaction()) {
        if (in.status() != QDataStream::ReadPastEnd || socket.bytesAvailable() > kMaxRequestBytes)
            throw GelmiraError("not a Gelmira command");
        return std::nullopt;
    }
    HandedCommand command;
    for (const auto& argument : arguments)
        command.arguments.push_back(text(argument));
    command.input = text(input);
    return command;
}

QByteArray encodeStart(bool running) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // One byte, 1 when the command runs now and 0 when it is declined.
    out << kReplyMagic << quint8(running ? 1 : 0);
    return message;
}

QByteArray encodeReply(const CommandReply& reply) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // No magic here: the reply is only read after a start message that carried it.
    out << bytes(reply.out) << bytes(reply.err) << qint32(reply.status);
    return message;
}

std::optional<bool> readStart(QLocalSocket& socket) {
    QDataStream in(&socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    quint32 magic = 0;
    quint8 running = 0;
    in >> magic >> running;
    if (!in.commitTransaction())
        return std::nullopt;
    if (magic != kReplyMagic)
        throw GelmiraError("the running Gelmira gave an answer that is not one");
    return running != 0;
}

std::optional<CommandReply> readReply(QLocalSocket& socket) {
    QDataStream in(&socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    QByteArray out, err;
    qint32 status = 0;
    in >> out >> err >> status;
    if (!in.commitTransaction())
        return std::nullopt;
    return CommandReply{text(out), text(err), status};
}

} // namespace channel

namespace {

constexpr int kConnectMs = 2000;

bool connectToStation(QLocalSocket& socket, const fs::path& home) {
    channel::prepareSocket(socket);
    socket.connectToServer(stationSocketName(home));
    return socket.waitForConnected(kConnectMs);
}

} // namespace

std::optional<CommandReply> handOverCommand(const fs::path& home, const HandedCommand& command) {
    QLocalSocket socket;
    if (!connectToStation(socket, home))
        return std::nullopt;
    socket.write(channel::encodeRequest(command));
    // Blocks until every byte has left the socket before waiting for answers.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(-1)) {
    }
    // The station answers once it has run the command, after the tick it may
    // be in: wait as long as the connection lives.
    std::optional<bool> running;
    for (;;) {
        // Taken before reading, so that after the peer closes one last pass still parses the bytes
        // that came before the close.
        const bool connected = socket.state() == QLocalSocket::ConnectedState;
        if (!running) {
            running = channel::readStart(socket);
            // A start of 0 means the station took nothing, so the command was not run.
            if (running && !*running)
                return std::nullopt; // declined: it is stopping
        }
        if (running) {
            if (auto reply = channel::readReply(socket))
                return reply;
        }
        if (connected) {
            socket.waitForReadyRead(-1);
            continue; // and once more after the end, for what came before it
        }
        if (!running)
            return std::nullopt; // it ended before taking the command
        // The start arrived but the reply never did, so the caller gets status 2 with a message in
        // err.
        return CommandReply{
            {}, "The Gelmira running in " + home.string() + " ended before answering\n", 2};
    }
}

bool stationAnswers(const fs::path& home) {
    QLocalSocket socket;
    if (!connectToStation(socket, home))
        return false;
    // Connecting is the whole test, and nothing is sent.
    socket.disconnectFromServer();
    return true;
}

} // namespace gelmira
