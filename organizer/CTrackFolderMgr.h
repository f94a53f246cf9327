#pragma once

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

// Posted to the receiver (a plain QEvent of this type) when folders appeared, vanished or were
// renamed where the folder tree shows them. It carries nothing the receiver reads.
constexpr int WM_FOLDER_CHANGED = 2129;

// Tells the folder tree that folders changed on disk, so that it can rebuild itself.
//
// File-system notices are not recursive here, so the watcher follows what the tree shows: the
// current folder, its ancestors up to the tree's top folder that holds it (by default the home
// folder, else "/"), and the folders the tree draws (expanded ones and those inside them). A notice
// is posted only when the set of sub-folder names (hidden folders aside) of one of them changed;
// new files and changed contents post nothing. Bursts are coalesced: the first change starts a
// 100 ms window, and everything in it yields at most one notice.
//
// Lives on the UI thread with the tree; the receiver is told by a posted event.
class CTrackFolderMgr : public QObject {
    Q_OBJECT
public:
    explicit CTrackFolderMgr(QObject* receiver, QObject* parent = nullptr);
    ~CTrackFolderMgr() override;

    // Watches path, its ancestors and the shown folders (replacing any earlier watch). True when
    // path itself could be watched; otherwise nothing is reported until the next Watch.
    bool Watch(const QString& path);
    // The folders the tree draws; watched from now on while a watch is active.
    void SetShownFolders(const QStringList& folders);
    // The folders the tree shows at its top; ancestors above the nearest one are not watched.
    void SetTopFolders(const QStringList& folders);
    // Ends the watch: nothing is reported until the next Watch. Always true.
    bool Stop();
    // Swallows the next notice, for a command that is about to change files in the shown folders.
    // The flag lasts at most one second (or spanMs), so a real change after that is reported.
    void IgnoreNextChange(int spanMs = kIgnoreMs);
    // True while the flag is set: not yet used by a change and not yet run out.
    bool IsIgnoringNextChange() const { return !m_ignoreUntil.hasExpired(); }

    // The folder last passed to Watch; empty after Stop.
    const QString& Path() const { return m_path; }
    // The folders being watched now.
    QStringList WatchedFolders() const;
    // True while changes seen wait for the end of their window.
    bool IsSettling() const { return m_settle.isActive(); }

    static constexpr int kCoalesceMs = 100;
    static constexpr int kIgnoreMs = 1000;

private:
    void OnDirectoryChanged(const QString& path);
    void OnSettled();
    void Rewatch();
    QSet<QString> WantedFolders() const;

    QPointer<QObject> m_receiver;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    QStringList m_shown;
    QStringList m_tops;
    // Sub-folder names of every watched folder as last seen.
    QHash<QString, QStringList> m_subFolders;
    QSet<QString> m_pending;
    QDeadlineTimer m_ignoreUntil;
};
