#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running copy per user: the first copy listens on a local socket that only this user can reach;
// a later copy hands its file over as a record (id, length, bytes) and ends.
// The signals are queued: they come once the connection is over and the socket's handler has
// returned, so what they start may show boxes and run event loops of its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest path a record may carry, with its terminator.
    static constexpr int kMaxPathBytes = 4097;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket path: "app_Plumavista-<uid>" in the user's runtime folder, or without a usable one
    // in "plumavista-<uid>" of the temporary folder; empty when neither is this user's own with mode
    // 0700 (the copy then listens in a folder of its own, and no other copy finds it).
    static QString ServerName();
    // A folder (not a link to one) that this user owns and only this user may enter: mode 0700.
    static bool IsPrivateFolder(const QString& dir);
    // True when the process at the other end of the connected socket fd runs as this user.
    static bool PeerIsThisUser(qintptr fd);

    // Client side. True when a running copy answered on name, in a private folder and run by this user; when
    // a record is given it is written and flushed within timeoutMs (a copy that does not take it in time is
    // not waited for longer).
    static bool HandOver(const QString& name, unsigned id, const QByteArray& payload, int timeoutMs = 200);
    static QByteArray MakeRecord(unsigned id, const QByteArray& payload);

    // Client side: asks the copy on name to close as if the user closed its window, and waits
    // (without a time limit: the copy may ask the user first) until the copy's process has ended
    // (Ended), or the copy answered that it stays open (Stays: its user cancelled, or a save failed).
    // NotRunning when no copy answered on name within timeoutMs.
    enum class CloseResult { NotRunning, Ended, Stays };
    static CloseResult CloseAndWait(const QString& name, int timeoutMs = 200);
    // The one-byte answer a copy gives on the connection of a close request.
    static constexpr char kCloseGranted = 'Y';
    static constexpr char kCloseRefused = 'N';

    enum class ListenResult { Listening, OtherCopy, Failed };
    // Server side. A socket left by a copy that died is removed; OtherCopy when a copy answers on name.
    // A name outside a private folder, or one another user answers on, is not used: the copy then
    // listens in a new folder of its own, removed with this object. Connections from processes of
    // other users are closed unread.
    ListenResult Listen(const QString& name);
    bool IsListening() const;
    QString ListeningName() const;

    // A path a record may name: absolute. Whether the file opens is for the open to tell the user.
    static bool IsAcceptablePath(const QString& path);

    // Answers every close request taken so far: closing (the window closed, the program ends) or
    // not. The connections of granted requests stay open until this object goes.
    void AnswerCloseRequests(bool closing);

signals:
    void activateRequested();
    void openRequested(const QString& path);
    void closeRequested();

private:
    static QString SharedFolder();
    static bool IsTrustedName(const QString& name);
    static bool ConnectToCopy(QLocalSocket& socket, const QString& name, int timeoutMs);
    ListenResult ListenPrivately();
    void OnNewConnection();
    struct Record {
        bool complete = false; // handled or rejected: the connection can end
        unsigned id = 0;       // 0: nothing to act on
        QString path;
    };
    void OnReadyRead(QLocalSocket* socket, QByteArray& buffer);
    static Record TakeRecord(QLocalSocket* socket, QByteArray& buffer);
    void Deliver(const Record& record);

    QLocalServer* m_server = nullptr;
    QString m_privateFolder; // made by ListenPrivately
    // Connections of close requests not yet answered; of those granted, kept open to the end.
    QList<QPointer<QLocalSocket>> m_closeWaiters;
    QList<QPointer<QLocalSocket>> m_closeGranted;
};
