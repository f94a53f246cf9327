#include "app/shell/SingleInstance.h"

#include "app/shell/CommandIds.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <memory>

#include <sys/stat.h>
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
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat st {};
    return ::stat(platform::PathBytes(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        emit activateRequested();
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            if (TakeRecord(socket, *buffer))
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0 && TakeRecord(socket, *buffer))
            socket->abort();
    }
}

bool SingleInstance::TakeRecord(QLocalSocket* socket, QByteArray& buffer) {
    buffer += socket->read(kHeaderBytes + kMaxPathBytes + 1 - buffer.size());
    if (buffer.size() < kHeaderBytes)
        return false;
    const quint32 id = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if ((id != COPYDATA_OPEN_FILE && id != COPYDATA_CLOSE) || length > quint32(kMaxPathBytes))
        return true; // not ours, or too long: dropped unread
    if (buffer.size() < kHeaderBytes + qsizetype(length))
        return false;
    if (id == COPYDATA_CLOSE) {
        emit closeRequested();
        return true;
    }
    QByteArray bytes = buffer.mid(kHeaderBytes, length);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString path = platform::PathText(bytes.toStdString());
    if (IsAcceptablePath(path))
        emit openRequested(path);
    return true;
}
