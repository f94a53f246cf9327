#include "app/shell/SingleInstance.h"

#include "app/shell/CommandIds.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 8;
// A client that does not finish its record in this time is dropped.
constexpr int kClientTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/app_Plumavista-") + QString::number(::getuid());
}

QByteArray SingleInstance::MakeRecord(unsigned id, const QByteArray& payload) {
    QByteArray record(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(id, record.data());
    qToLittleEndian<quint32>(quint32(payload.size()), record.data() + 4);
    return record + payload;
}

bool SingleInstance::HandOver(const QString& name, unsigned id, const QByteArray& payload, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (id != 0) {
        socket.write(MakeRecord(id, payload));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
        }
    }
    socket.disconnectFromServer();
    return true;
}

SingleInstance::ListenResult SingleInstance::Listen(const QString& name) {
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return ListenResult::Failed;
        // Someone answering is a running copy; a socket nobody answers on was left by a crash.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200))
            return ListenResult::OtherCopy;
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return ListenResult::Failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return ListenResult::Listening;
}

bool SingleInstance::IsListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::IsAcceptablePath(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QMetaObject::invokeMethod(this, &SingleInstance::activateRequested, Qt::QueuedConnection);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, buffer] { OnReadyRead(socket, *buffer); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket, *buffer);
    }
}

void SingleInstance::OnReadyRead(QLocalSocket* socket, QByteArray& buffer) {
    const Record record = TakeRecord(socket, buffer);
    if (!record.complete)
        return;
    // The connection ends here, before anything acts on the record: the socket is not touched
    // again, whatever loops run later.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    if (record.id != 0)
        Deliver(record);
}

void SingleInstance::Deliver(const Record& record) {
    if (record.id == COPYDATA_CLOSE) {
        QMetaObject::invokeMethod(this, &SingleInstance::closeRequested, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, path = record.path] { emit openRequested(path); }, Qt::QueuedConnection);
}

SingleInstance::Record SingleInstance::TakeRecord(QLocalSocket* socket, QByteArray& buffer) {
    buffer += socket->read(kHeaderBytes + kMaxPathBytes + 1 - buffer.size());
    if (buffer.size() < kHeaderBytes)
        return {};
    const quint32 id = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if ((id != COPYDATA_OPEN_FILE && id != COPYDATA_CLOSE) || length > quint32(kMaxPathBytes))
        return {true, 0, QString()}; // not ours, or too long: dropped unread
    if (buffer.size() < kHeaderBytes + qsizetype(length))
        return {};
    if (id == COPYDATA_CLOSE)
        return {true, id, QString()};
    QByteArray bytes = buffer.mid(kHeaderBytes, length);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString path = platform::PathText(bytes.toStdString());
    if (!IsAcceptablePath(path))
        return {true, 0, QString()};
    return {true, id, path};
}
