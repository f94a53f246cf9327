#include "platform/Registry.h"

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

QString ToQ(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string FromQ(const QString& text) {
    return text.toUtf8().toStdString();
}

// "Search\Sub" and "Search/Sub/" both name the group "Search/Sub".
QString GroupOf(const std::string& key) {
    std::string group = key;
    std::replace(group.begin(), group.end(), '\\', '/');
    while (!group.empty() && group.back() == '/')
        group.pop_back();
    while (!group.empty() && group.front() == '/')
        group.erase(group.begin());
    return ToQ(group);
}

QString FullName(const std::string& key, const std::string& name) {
    const QString group = GroupOf(key);
    return group.isEmpty() ? ToQ(name) : group + QLatin1Char('/') + ToQ(name);
}

// The folder is private to the user and the file is created 0600 before Qt ever writes it, so the
// values are never readable by others even for a moment.
void PrepareFile(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        ::mkdir(dir.substr(0, pos).c_str(), 0700);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

// The store is read and changed through its bytes, never through a cache that trusts the file's
// size and time: another process may rewrite it with the same size within the same tick. Qt's INI
// reader and writer work on a private copy under a name never used before, so nothing Qt caches
// can stand in for the file.
using Values = QMap<QString, QVariant>;

struct Snapshot {
    std::string path;
    std::string bytes;
    Values values;
    bool valid = false;
};

Snapshot& LastRead() {
    static Snapshot snapshot;
    return snapshot;
}

QString CopyFolder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/plumavista-settings-XXXXXX"));
    return folder.path();
}

// A private file holding bytes, under a name this process has not used before.
std::string WriteCopy(const std::string& bytes) {
    static std::uint64_t counter = 0;
    const QString folder = CopyFolder();
    if (folder.isEmpty())
        return {};
    const std::string path =
        FromQ(folder) + "/" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".ini";
    // A scratch copy: no flush to disk, it is gone again within the call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {};
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!ok)
        ::unlink(path.c_str());
    return ok ? path : std::string();
}

Values ValuesOf(QSettings& settings) {
    Values values;
    for (const QString& name : settings.allKeys())
        values.insert(name, settings.value(name));
    return values;
}

bool Parse(const std::string& bytes, Values& values) {
    values.clear();
    if (bytes.empty())
        return true;
    const std::string copy = WriteCopy(bytes);
    if (copy.empty())
        return false;
    {
        QSettings settings(ToQ(copy), QSettings::IniFormat);
        values = ValuesOf(settings);
    }
    ::unlink(copy.c_str());
    return true;
}

// The file's bytes; a missing file reads as empty. False when it exists but cannot be read.
bool ReadStore(const std::string& path, std::string& bytes) {
    int error = 0;
    if (ReadWholeFile(path, bytes, &error))
        return true;
    bytes.clear();
    return error == ENOENT;
}

const Values& CurrentValues() {
    Snapshot& last = LastRead();
    const std::string path = RegistryFilePath();
    std::string bytes;
    ReadStore(path, bytes);
    if (last.valid && last.path == path && last.bytes == bytes)
        return last.values;
    last.valid = Parse(bytes, last.values);
    last.path = path;
    last.bytes = std::move(bytes);
    return last.values;
}

// "a//b/" -> "a/b", as the INI reader names its keys.
QString NormalKey(QString key) {
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QVariant ReadValue(const std::string& key, const std::string& name) {
    return CurrentValues().value(NormalKey(FullName(key, name)));
}

// Names directly under the key: its values, or (subKeys) its sub-keys.
QStringList ChildrenOf(const std::string& key, bool subKeys) {
    const QString group = NormalKey(GroupOf(key));
    const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
    const Values& values = CurrentValues();
    QStringList names;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (subKeys && slash > 0 && !names.contains(rest.left(slash)))
            names.append(rest.left(slash));
        else if (!subKeys && slash < 0)
            names.append(rest);
    }
    return names;
}

// Read, change and write back under the lock file Qt's own writer takes, so a change another
// process makes in between is never lost.
template <typename Fn> bool Change(Fn&& change) {
    const std::string path = RegistryFilePath();
    PrepareFile(path);
    QLockFile lock(ToQ(path + ".lock"));
    if (!lock.lock())
        return false;
    std::string bytes;
    if (!ReadStore(path, bytes))
        return false; // never replace what could not be read
    const std::string copy = WriteCopy(bytes);
    if (copy.empty())
        return false;
    Values values;
    bool ok = false;
    {
        QSettings settings(ToQ(copy), QSettings::IniFormat);
        settings.setAtomicSyncRequired(false);
        change(settings);
        settings.sync();
        ok = settings.status() == QSettings::NoError;
        values = ValuesOf(settings);
    }
    std::string written;
    ok = ok && ReadWholeFile(copy, written);
    ::unlink(copy.c_str());
    if (ok && written != bytes)
        ok = WriteFileAtomically(path, written);
    ::chmod(path.c_str(), 0600);
    if (ok)
        LastRead() = Snapshot{path, std::move(written), std::move(values), true};
    return ok;
}

bool ParseDword(std::string text, std::uint32_t& value) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.erase(0, 2);
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    return result.ec == std::errc() && result.ptr == end;
}

std::vector<std::string> Sorted(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(size_t(names.size()));
    for (const QString& name : names)
        out.push_back(FromQ(name));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::string RegistryFilePath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return FromQ(base) + "/Plumavista/Plumavista.ini";
}

std::uint32_t RegReadDword(const std::string& key, const std::string& name, std::uint32_t def) {
    std::lock_guard lock(StoreMutex());
    const QVariant value = ReadValue(key, name);
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return def;
    std::uint32_t number = 0;
    return ParseDword(FromQ(value.toString()), number) ? number : def;
}

bool RegWriteDword(const std::string& key, const std::string& name, std::uint32_t value) {
    std::lock_guard lock(StoreMutex());
    return Change([&](QSettings& s) { s.setValue(FullName(key, name), QString::number(value)); });
}

std::string RegReadString(const std::string& key, const std::string& name, const std::string& def) {
    std::lock_guard lock(StoreMutex());
    const QVariant value = ReadValue(key, name);
    if (!value.isValid())
        return def;
    // An unquoted text with commas comes back from the INI reader as a list.
    if (value.typeId() == QMetaType::QStringList)
        return FromQ(value.toStringList().join(QStringLiteral(", ")));
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return FromQ(value.toString());
}

bool RegWriteString(const std::string& key, const std::string& name, const std::string& value) {
    std::lock_guard lock(StoreMutex());
    return Change([&](QSettings& s) { s.setValue(FullName(key, name), ToQ(value)); });
}

bool RegReadBinary(const std::string& key, const std::string& name, std::string& bytes) {
    std::lock_guard lock(StoreMutex());
    const QVariant value = ReadValue(key, name);
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray().toStdString();
    else
        bytes = FromQ(value.toString());
    return true;
}

bool RegWriteBinary(const std::string& key, const std::string& name, const std::string& bytes) {
    std::lock_guard lock(StoreMutex());
    return Change([&](QSettings& s) {
        s.setValue(FullName(key, name), QByteArray(bytes.data(), qsizetype(bytes.size())));
    });
}

bool RegHasValue(const std::string& key, const std::string& name) {
    std::lock_guard lock(StoreMutex());
    return ReadValue(key, name).isValid();
}

bool RegIsStringValue(const std::string& key, const std::string& name) {
    std::lock_guard lock(StoreMutex());
    const QVariant value = ReadValue(key, name);
    return value.isValid() && value.typeId() == QMetaType::QString;
}

bool RegDeleteValue(const std::string& key, const std::string& name) {
    std::lock_guard lock(StoreMutex());
    if (name.empty())
        return true;
    return Change([&](QSettings& s) {
        s.beginGroup(GroupOf(key));
        const QString value = ToQ(name);
        if (s.childKeys().contains(value)) {
            // remove() also takes a sub-key of the same name; put its values back.
            s.beginGroup(value);
            QList<std::pair<QString, QVariant>> kept;
            for (const QString& child : s.allKeys())
                kept.append({child, s.value(child)});
            s.endGroup();
            s.remove(value);
            for (const auto& [child, stored] : kept)
                s.setValue(value + QLatin1Char('/') + child, stored);
        }
        s.endGroup();
    });
}

bool RegDeleteKey(const std::string& key) {
    std::lock_guard lock(StoreMutex());
    const QString group = GroupOf(key);
    if (group.isEmpty())
        return false; // never wipe the whole store by accident
    return Change([&](QSettings& s) { s.remove(group); });
}

std::vector<std::string> RegListValues(const std::string& key) {
    std::lock_guard lock(StoreMutex());
    return Sorted(ChildrenOf(key, false));
}

std::vector<std::string> RegListKeys(const std::string& key) {
    std::lock_guard lock(StoreMutex());
    return Sorted(ChildrenOf(key, true));
}

} // namespace platform
