/*
 * Implements the path-named tree item: the constructor cleans the path, and Concat, Parent, LastId
 * and Holds work on the '/'-separated text alone, without touching the disk. Icons live in one
 * function-local static list. GetIconIndex picks a category key (computer, home, drive, folder,
 * some with an ":open" variant) and adds the provider's icon the first time that key is seen.
 * IconAt maps a handed-out index back to its icon.
 */
#include "organizer/CShellPidl.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <sys/stat.h>

namespace {

struct IconList {
    QFileIconProvider provider;
    QList<QIcon> icons;
    QHash<QString, int> byKey;

    // A key seen before returns its stored index, so each key holds one slot and the icon passed
    // on a repeat is dropped; e.g. "folder", "folder:open", "folder" give 0, 1, 0.
    int Add(const QString& key, const QIcon& icon) {
        auto found = byKey.constFind(key);
        if (found != byKey.constEnd())
            return *found;
        icons.append(icon);
        byKey.insert(key, int(icons.size() - 1));
        return int(icons.size() - 1);
    }
};

IconList& Icons() {
    static IconList list;
    return list;
}

// A mount point lies on another device than its parent folder.
bool IsVolumeRoot(const QString& path) {
    if (path == QLatin1String("/"))
        return true;
    struct stat here {
    }, up{};
    const QString parent = QFileInfo(path).path();
    // If either stat fails, the path does not count as a volume root.
    return ::stat(platform::PathBytes(path).c_str(), &here) == 0 &&
           ::stat(platform::PathBytes(parent).c_str(), &up) == 0 && here.st_dev != up.st_dev;
}

} // namespace

// An empty path stays empty, so it gives the null "Computer" item.
CShellPidl::CShellPidl(const QString& path) : m_path(path.isEmpty() ? QString() : QDir::cleanPath(path)) {}

CShellPidl CShellPidl::Concat(const CShellPidl& parent, const QString& child) {
    // An absolute child replaces the parent, and a null parent has no path to prefix.
    if (parent.IsNull() || child.startsWith(QLatin1Char('/')))
        return CShellPidl(child);
    if (child.isEmpty())
        return parent;
    // "/home/a" plus "b" gives "/home/a/b"; under "/" the text is "//b", which the constructor's
    // cleanPath turns into "/b".
    return CShellPidl(parent.m_path + QLatin1Char('/') + child);
}

QString CShellPidl::LastId() const {
    if (m_path == QLatin1String("/"))
        return m_path;
    // For "/home/a" the last '/' is at 5, giving "a"; a null path has no '/' (-1), so mid(0) gives
    // the empty path.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

CShellPidl CShellPidl::Parent() const {
    if (IsNull() || m_path == QLatin1String("/"))
        return {};
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    // A slash at 0 means the item sits directly under the root, e.g. "/home" gives "/".
    return CShellPidl(slash <= 0 ? QStringLiteral("/") : m_path.left(slash));
}

bool CShellPidl::Holds(const QString& path) const {
    // "Computer" holds every path.
    if (IsNull())
        return true;
    if (m_path == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The appended '/' keeps "/home/ab" from counting as held by "/home/a".
    return path == m_path || path.startsWith(m_path + QLatin1Char('/'));
}

int CShellPidl::GetIconIndex(int flags) const {
    IconList& list = Icons();
    if (IsNull())
        return list.Add(QStringLiteral("computer"), list.provider.icon(QFileIconProvider::Computer));
    // Only the home and plain folder keys get an open variant; kSmallIcon is not read here.
    const QString open = (flags & kOpenIcon) ? QStringLiteral(":open") : QString();
    // Home is tested before the volume check, so a home folder that is a mount point still gets
    // the home icon.
    if (m_path == QDir::homePath())
        return list.Add(QStringLiteral("home") + open, list.provider.icon(QFileInfo(m_path)));
    if (IsVolumeRoot(m_path))
        return list.Add(QStringLiteral("drive"), list.provider.icon(QFileIconProvider::Drive));
    return list.Add(QStringLiteral("folder") + open, list.provider.icon(QFileIconProvider::Folder));
}

QIcon CShellPidl::IconAt(int index) {
    const IconList& list = Icons();
    // An index never handed out, such as -1, gives a null icon.
    return index >= 0 && index < list.icons.size() ? list.icons[index] : QIcon();
}
