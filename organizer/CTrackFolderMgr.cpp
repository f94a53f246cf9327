/*
 * Watches the current folder, its ancestors up to the nearest top folder, and the folders the tree
 * draws, and posts WM_FOLDER_CHANGED to the receiver when a watched folder's list of sub-folder
 * names changes. Directory notices collect in m_pending while a single-shot timer runs. When it
 * fires, OnSettled compares fresh listings against m_subFolders and posts at most one event.
 * Rewatch brings the watcher and m_subFolders back in line with WantedFolders after every change
 * of path, shown folders, top folders or listings. IgnoreNextChange arms a deadline that swallows
 * the next reported change.
 */
#include "organizer/CTrackFolderMgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <iterator>

namespace {

QString CleanFolder(const QString& path) {
    // Paths are made absolute and cleaned so that they match the watcher's entries and the keys of
    // m_subFolders; an empty path stays empty.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Hidden folders are left out: the tree does not list them, so a new ".cache" is no news.
QStringList SubFoldersOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

CTrackFolderMgr::CTrackFolderMgr(QObject* receiver, QObject* parent)
    : QObject(parent), m_receiver(receiver), m_tops{CleanFolder(QDir::homePath()), QStringLiteral("/")} {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kCoalesceMs);
    connect(&m_settle, &QTimer::timeout, this, &CTrackFolderMgr::OnSettled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CTrackFolderMgr::OnDirectoryChanged);
}

CTrackFolderMgr::~CTrackFolderMgr() = default;

bool CTrackFolderMgr::Watch(const QString& path) {
    Stop();
    m_path = CleanFolder(path);
    Rewatch();
    // Absent when path is not a folder or the watcher refused it; the watch is then dropped so
    // nothing half-set stays active.
    if (!m_subFolders.contains(m_path)) {
        Stop();
        return false;
    }
    return true;
}

void CTrackFolderMgr::SetShownFolders(const QStringList& folders) {
    m_shown.clear();
    for (const QString& folder : folders)
        m_shown.append(CleanFolder(folder));
    if (!m_path.isEmpty())
        Rewatch();
}

void CTrackFolderMgr::SetTopFolders(const QStringList& folders) {
    m_tops.clear();
    for (const QString& folder : folders)
        m_tops.append(CleanFolder(folder));
    if (!m_path.isEmpty())
        Rewatch();
}

bool CTrackFolderMgr::Stop() {
    m_settle.stop();
    m_pending.clear();
    m_path.clear();
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_subFolders.clear();
    return true;
}

void CTrackFolderMgr::IgnoreNextChange(int spanMs) {
    // Changes seen before the command started are not its own: report them first.
    if (m_settle.isActive()) {
        m_settle.stop();
        OnSettled();
    }
    m_ignoreUntil = QDeadlineTimer(spanMs);
}

QStringList CTrackFolderMgr::WatchedFolders() const {
    return m_subFolders.keys();
}

void CTrackFolderMgr::OnDirectoryChanged(const QString& path) {
    if (m_path.isEmpty())
        return;
    m_pending.insert(path);
    // Later notices join the set without restarting the timer, so a steady stream of changes still
    // settles 100 ms after the first one.
    if (!m_settle.isActive())
        m_settle.start();
}

void CTrackFolderMgr::OnSettled() {
    bool changed = false;
    for (const QString& folder : std::as_const(m_pending)) {
        auto seen = m_subFolders.find(folder);
        // Notices for folders no longer watched are dropped.
        if (seen == m_subFolders.end())
            continue;
        QStringList now = SubFoldersOf(folder);
        if (now != *seen) {
            *seen = std::move(now);
            changed = true;
        }
    }
    m_pending.clear();
    // A folder that vanished is no longer watched; one that came back is watched again.
    Rewatch();
    if (!changed)
        return;
    if (!m_ignoreUntil.hasExpired()) {
        // The flag is used up by the first change it swallows.
        m_ignoreUntil = QDeadlineTimer();
        return;
    }
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new QEvent(static_cast<QEvent::Type>(WM_FOLDER_CHANGED)));
}

QSet<QString> CTrackFolderMgr::WantedFolders() const {
    QSet<QString> wanted;
    for (QString folder = m_path; !folder.isEmpty();) {
        wanted.insert(folder);
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        // The walk stops at a top folder or the root. For "/home/u/a/b" with top "/home/u" it
        // yields "/home/u/a/b", "/home/u/a" and "/home/u"; a child of the root such as "/x" steps
        // to "/".
        if (m_tops.contains(folder) || folder == QLatin1String("/") || slash < 0)
            break;
        folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
    }
    for (const QString& folder : m_shown)
        wanted.insert(folder);
    for (auto it = wanted.begin(); it != wanted.end();)
        it = QFileInfo(*it).isDir() ? std::next(it) : wanted.erase(it);
    return wanted;
}

void CTrackFolderMgr::Rewatch() {
    if (m_path.isEmpty())
        return;
    // sets: a tree with many folders drawn is watched without comparing every pair
    const QSet<QString> wanted = WantedFolders();
    const QStringList watchedList = m_watcher.directories();
    const QSet<QString> watched(watchedList.begin(), watchedList.end());
    for (auto it = m_subFolders.begin(); it != m_subFolders.end();) {
        // An entry is also dropped when the watcher has lost its path (e.g. the folder was
        // deleted), so a folder that comes back is added afresh below.
        if (wanted.contains(it.key()) && watched.contains(it.key())) {
            ++it;
            continue;
        }
        if (watched.contains(it.key()))
            m_watcher.removePath(it.key());
        it = m_subFolders.erase(it);
    }
    for (const QString& folder : wanted) {
        if (!m_subFolders.contains(folder) && m_watcher.addPath(folder))
            m_subFolders.insert(folder, SubFoldersOf(folder));
    }
}

#include "moc_CTrackFolderMgr.cpp"
