/*
 * Keeps one running instance per user over a local socket: a new start first calls handOver, which
 * sends its arguments and waits for a one-byte acknowledgement, and on failure calls listen to own
 * the socket. The owner reads each connection's length-framed message in take and emits
 * argumentsReceived.
 */
#include "single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
// The running instance answers this byte once it holds the arguments.
constexpr char received = '\x06';
// A connection holding more than 1 MiB without a whole message is aborted.
constexpr qsizetype maxMessageBytes = 1 << 20;
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), _path(std::move(socketPath))
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection())
            take(socket);
    });
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("postdesk-mail-%1").arg(qEnvironmentVariable("USER", QStringLiteral("user"))));
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream encoder(&message, QIODevice::WriteOnly);
    // The list is encoded into its own byte array, then written as one QByteArray, whose length
    // prefix lets the receiver wait for all of it.
    encoder << arguments;
    QDataStream stream(&socket);
    stream << message;
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == received;
}

bool SingleInstance::listen()
{
    if (_server.listen(_path))
        return true;
    // Nobody answered on it (handOver failed first), so the socket file is left over.
    QLocalServer::removeServer(_path);
    return _server.listen(_path);
}

void SingleInstance::take(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QDataStream stream(socket);
        // The transaction rolls back a partly arrived message, so the next readyRead reads it
        // again from the start.
        stream.startTransaction();
        QByteArray message;
        stream >> message;
        if (!stream.commitTransaction()) {
            if (socket->bytesAvailable() > maxMessageBytes)
                socket->abort();
            return;
        }
        QStringList arguments;
        QDataStream decoder(message);
        decoder >> arguments;
        // The acknowledgement is flushed before the signal, so the sending start can end without
        // waiting on what the arguments trigger.
        socket->putChar(received);
        socket->flush();
        emit argumentsReceived(arguments);
    });
}
