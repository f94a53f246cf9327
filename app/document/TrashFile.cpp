/*
 * Moves a file into a freedesktop.org-style trash by renaming it, so the trash must be on the
 * file's own device. The home trash under the data folder is used when it shares that device;
 * otherwise a per-user trash at the top of the file's device is used. The trash folders are made
 * if needed, and a free name is claimed by exclusively creating its .trashinfo record. Only then
 * is the file renamed into files/, and a failed rename removes the record again. Folder and device
 * checks use lstat, so links are judged as links.
 */
#include "app/document/TrashFile.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "platform/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool DeviceOf(const QString& path, dev_t& device) {
    struct stat st {};
    if (::lstat(platform::PathBytes(path).c_str(), &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

// The topmost folder above path that is still on path's device.
QString TopOfDevice(const QString& folder, dev_t device) {
    QString top = folder;
    // Stops at the root or at the first parent on another device: with /mnt/usb mounted,
    // /mnt/usb/docs climbs to /mnt/usb, because /mnt is on the root device.
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        dev_t parentDevice = 0;
        if (!DeviceOf(parent, parentDevice) || parentDevice != device)
            break;
        top = parent;
    }
    return top;
}

bool IsPlainFolder(const QString& path) {
    struct stat st {};
    return ::lstat(platform::PathBytes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes folder (mode 0700) unless it exists as a real folder; a link or a file there is refused.
bool EnsureFolder(const QString& folder) {
    // lstat does not follow links, so a link to a folder fails here and mkdir then fails on the
    // existing name; the path is refused, not followed.
    if (IsPlainFolder(folder))
        return true;
    return ::mkdir(platform::PathBytes(folder).c_str(), 0700) == 0 && IsPlainFolder(folder);
}

bool EnsureTrash(const QString& trash) {
    return EnsureFolder(trash) && EnsureFolder(trash + QLatin1String("/files")) &&
           EnsureFolder(trash + QLatin1String("/info"));
}

QByteArray TrashInfo(const QString& original) {
    QByteArray text = "[Trash Info]\nPath=";
    // the path's own bytes, percent-encoded, whatever their encoding
    text += QByteArray::fromStdString(platform::PathBytes(original)).toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

// Claims a name in info/ by creating its .trashinfo exclusively; the name is free in files/ too.
QString ClaimName(const QString& trash, const QString& fileName, const QByteArray& info) {
    const QFileInfo parts(fileName);
    for (int n = 1; n < 10000; ++n) {
        QString name = fileName;
        if (n > 1) {
            const QString suffix = parts.completeSuffix();
            // baseName ends at the first dot and completeSuffix is everything after it, so
            // report.tar.gz becomes report.2.tar.gz and notes becomes notes.2.
            name = parts.baseName() + QLatin1Char('.') + QString::number(n);
            if (!suffix.isEmpty())
                name += QLatin1Char('.') + suffix;
        }
        const QString infoPath = trash + QLatin1String("/info/") + name + QLatin1String(".trashinfo");
        // A name already taken in files/ is skipped even without a record, so the rename does not
        // land on an entry seen here.
        if (platform::ExistsAt(trash + QLatin1String("/files/") + name))
            continue;
        const int fd =
            ::open(platform::PathBytes(infoPath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // A short write counts as failure; the partial record is removed so the name is free
        // again.
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        if (::close(fd) != 0 || !written) {
            ::unlink(platform::PathBytes(infoPath).c_str());
            return {};
        }
        return name;
    }
    return {};
}

// A trash folder of this user that nobody else can reach: a real folder (not a link) of this user
// with mode 0700, made so when missing. Neither Unsafe nor Missing change what is there.
enum class OwnFolder { Ok, Unsafe, Missing };
OwnFolder EnsureOwnFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(name.constData(), 0700) != 0)
            return OwnFolder::Missing;
        // Read again so the checks below see the folder mkdir made, whose mode the umask may have
        // reduced.
        if (::lstat(name.constData(), &st) != 0)
            return OwnFolder::Missing;
    }
    // A link fails S_ISDIR because lstat does not follow it; the mode must be exactly 0700, so
    // setuid, setgid or sticky bits also give Unsafe.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700 ? OwnFolder::Ok
                                                                                          : OwnFolder::Unsafe;
}

} // namespace

QString TopDirTrash(const QString& top, QString* refusal) {
    // The root gives an empty base, so the paths read /.Trash rather than //.Trash.
    const QString base = top == QLatin1String("/") ? QString() : top;
    const QString uid = QString::number(::getuid());
    // The administrator's shared trash: only a real folder with the sticky bit, so no user can take
    // over another's folder in it.
    const QString shared = base + QLatin1String("/.Trash");
    struct stat st {};
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        const QString mine = shared + QLatin1Char('/') + uid;
        // When the uid folder in the shared trash cannot be used, the per-user .Trash-<uid> is
        // tried instead.
        if (EnsureOwnFolder(mine) == OwnFolder::Ok)
            return mine;
    }
    const QString own = base + QLatin1String("/.Trash-") + uid;
    switch (EnsureOwnFolder(own)) {
    case OwnFolder::Ok:
        return own;
    case OwnFolder::Unsafe:
        if (refusal)
            *refusal = FormatString(IDS_TRASH_UNSAFE, own);
        return {};
    // Missing also gives an empty result but leaves *refusal untouched; only Unsafe writes a
    // message.
    case OwnFolder::Missing:
        break;
    }
    return {};
}

QString TrashFolderFor(const QString& path, QString* refusal) {
    const QFileInfo file(path);
    dev_t fileDevice = 0;
    if (!DeviceOf(file.absoluteFilePath(), fileDevice))
        return {};
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    dev_t homeDevice = 0;
    // mkpath makes the data folder if needed so its device can be read; rename cannot cross
    // devices, so the home trash takes only files on its device.
    if (!dataHome.isEmpty() && QDir().mkpath(dataHome) && DeviceOf(dataHome, homeDevice) &&
        homeDevice == fileDevice)
        return dataHome + QLatin1String("/Trash");
    return TopDirTrash(TopOfDevice(file.absolutePath(), fileDevice), refusal);
}

bool MoveFileToTrash(const QString& path, QString* refusal) {
    const QFileInfo file(path);
    if (!platform::ExistsAt(path))
        return false;
    const QString trash = TrashFolderFor(path, refusal);
    if (trash.isEmpty() || !EnsureTrash(trash))
        return false;
    const QString original = file.absoluteFilePath();
    const QString name = ClaimName(trash, file.fileName(), TrashInfo(original));
    if (name.isEmpty())
        return false;
    const QString infoPath = trash + QLatin1String("/info/") + name + QLatin1String(".trashinfo");
    const QString target = trash + QLatin1String("/files/") + name;
    if (std::rename(platform::PathBytes(original).c_str(), platform::PathBytes(target).c_str()) != 0) {
        ::unlink(platform::PathBytes(infoPath).c_str());
        return false;
    }
    return true;
}

QString TrashFailureText(const QString& failed, const QString& refusal) {
    return refusal.isEmpty() ? failed : failed + QLatin1Char('\n') + refusal;
}
