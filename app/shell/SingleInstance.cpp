#include "app/shell/SingleInstance.h"

#include "app/shell/CommandIds.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTimer>
#include <QtEndian>
#include <memory>
#include <utility>

#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 8;
// A client that does not finish its record in this time is dropped.
constexpr int kClientTimeoutMs = 2000;
constexpr const char* kClientTimerName = "pv-client-timeout";

// A descriptor that becomes readable when the process at the other end of the connected socket fd
// has ended; -1 when the system gives none (the caller then waits for the connection to close).
int OpenPeerProcess(qintptr fd) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return -1;
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, peer.pid, 0));
#else
    return -1;
#endif
}

void WaitUntilReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_privateFolder.isEmpty())
        return;
    delete m_server; // closing removes the socket file
    m_server = nullptr;
    ::rmdir(QFile::encodeName(m_privateFolder).constData());
}

bool SingleInstance::IsPrivateFolder(const QString& dir) {
    struct stat st {};
    if (dir.isEmpty() || ::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

bool SingleInstance::PeerIsThisUser(qintptr fd) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}

QString SingleInstance::SharedFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolder(QFile::decodeName(runtime)))
        return QFile::decodeName(runtime);
    // Without one, a folder of this user's own in the shared temporary folder; one that someone else
    // made, or left open to others, is not used.
    const QString fallback = QDir::tempPath() + QStringLiteral("/plumavista-") + QString::number(::getuid());
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(fallback) ? fallback : QString();
}

QString SingleInstance::ServerName() {
    const QString dir = SharedFolder();
    if (dir.isEmpty())
        return {};
    return dir + QStringLiteral("/app_Plumavista-") + QString::number(::getuid());
}

bool SingleInstance::IsTrustedName(const QString& name) {
    return !name.isEmpty() && IsPrivateFolder(QFileInfo(name).path());
}

bool SingleInstance::ConnectToCopy(QLocalSocket& socket, const QString& name, int timeoutMs) {
    if (!IsTrustedName(name))
        return false;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (PeerIsThisUser(socket.socketDescriptor()))
        return true;
    socket.abort();
    return false;
}

QByteArray SingleInstance::MakeRecord(unsigned id, const QByteArray& payload) {
    QByteArray record(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(id, record.data());
    qToLittleEndian<quint32>(quint32(payload.size()), record.data() + 4);
    return record + payload;
}

bool SingleInstance::HandOver(const QString& name, unsigned id, const QByteArray& payload, int timeoutMs) {
    QLocalSocket socket;
    if (!ConnectToCopy(socket, name, timeoutMs))
        return false;
    if (id != 0) {
        socket.write(MakeRecord(id, payload));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
        }
    }
    socket.disconnectFromServer();
    return true;
}

SingleInstance::CloseResult SingleInstance::CloseAndWait(const QString& name, int timeoutMs) {
    QLocalSocket socket;
    if (!ConnectToCopy(socket, name, timeoutMs))
        return CloseResult::NotRunning;
    // Taken while the copy still holds the connection, so the process is the one that answers.
    const int process = OpenPeerProcess(socket.socketDescriptor());
    const auto closeProcess = qScopeGuard([process] {
        if (process >= 0)
            ::close(process);
    });
    socket.write(MakeRecord(COPYDATA_CLOSE, {}));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    // The copy may first ask its user about unsaved work: that takes as long as the user takes.
    while (socket.bytesAvailable() == 0 && socket.waitForReadyRead(-1)) {
    }
    char answer = 0;
    if (socket.bytesAvailable() > 0)
        socket.getChar(&answer);
    if (answer == kCloseRefused)
        return CloseResult::Stays;
    // Granted, or the copy went away without a word: it is over only once its process has ended,
    // with its files closed.
    if (process >= 0)
        WaitUntilReadable(process);
    else if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(-1);
    return CloseResult::Ended;
}

void SingleInstance::AnswerCloseRequests(bool closing) {
    const QList<QPointer<QLocalSocket>> waiters = std::exchange(m_closeWaiters, {});
    for (const QPointer<QLocalSocket>& socket : waiters) {
        if (!socket)
            continue;
        socket->write(QByteArray(1, closing ? kCloseGranted : kCloseRefused));
        socket->flush();
        if (closing)
            m_closeGranted << socket; // the asking side sees it close when this copy has ended
        else
            socket->disconnectFromServer();
    }
}

SingleInstance::ListenResult SingleInstance::Listen(const QString& name) {
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!IsTrustedName(name))
        return ListenPrivately();
    if (!m_server->listen(name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return ListenResult::Failed;
        // A copy of this user's answering is a running copy; a socket nobody answers on was left by a
        // crash. One that another user answers on is not ours to remove or to talk to.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            if (PeerIsThisUser(probe.socketDescriptor()))
                return ListenResult::OtherCopy;
            probe.abort();
            return ListenPrivately();
        }
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return ListenResult::Failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return ListenResult::Listening;
}

SingleInstance::ListenResult SingleInstance::ListenPrivately() {
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/plumavista-") +
                                          QString::number(::getuid()) + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(folder.data()) == nullptr)
        return ListenResult::Failed;
    m_privateFolder = QFile::decodeName(folder);
    if (!m_server->listen(m_privateFolder + QStringLiteral("/app_Plumavista")))
        return ListenResult::Failed;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return ListenResult::Listening;
}

QString SingleInstance::ListeningName() const {
    return IsListening() ? m_server->fullServerName() : QString();
}

bool SingleInstance::IsListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::IsAcceptablePath(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QMetaObject::invokeMethod(this, &SingleInstance::activateRequested, Qt::QueuedConnection);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, buffer] { OnReadyRead(socket, *buffer); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* timeout = new QTimer(socket);
        timeout->setObjectName(QLatin1String(kClientTimerName));
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timeout->start(kClientTimeoutMs);
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket, *buffer);
    }
}

void SingleInstance::OnReadyRead(QLocalSocket* socket, QByteArray& buffer) {
    const Record record = TakeRecord(socket, buffer);
    if (!record.complete)
        return;
    // Nothing more is read from this connection.
    disconnect(socket, nullptr, this, nullptr);
    if (record.id == COPYDATA_CLOSE) {
        // The asking side waits on the connection for the answer (AnswerCloseRequests); one that
        // hangs up first is simply dropped.
        delete socket->findChild<QTimer*>(QLatin1String(kClientTimerName), Qt::FindDirectChildrenOnly);
        m_closeWaiters << QPointer<QLocalSocket>(socket);
        Deliver(record);
        return;
    }
    // The connection ends here, before anything acts on the record: the socket is not touched
    // again, whatever loops run later.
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

#include "moc_SingleInstance.cpp"
