#include "platform/Registry.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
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

bool Finish(QSettings& settings) {
    settings.sync();
    ::chmod(FromQ(settings.fileName()).c_str(), 0600);
    return settings.status() == QSettings::NoError;
}

QVariant ReadValue(const std::string& key, const std::string& name) {
    QSettings settings(ToQ(RegistryFilePath()), QSettings::IniFormat);
    return settings.value(FullName(key, name));
}

template <typename Fn> bool Change(Fn&& change) {
    const std::string path = RegistryFilePath();
    PrepareFile(path);
    QSettings settings(ToQ(path), QSettings::IniFormat);
    change(settings);
    return Finish(settings);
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
    QSettings settings(ToQ(RegistryFilePath()), QSettings::IniFormat);
    settings.beginGroup(GroupOf(key));
    return Sorted(settings.childKeys());
}

std::vector<std::string> RegListKeys(const std::string& key) {
    std::lock_guard lock(StoreMutex());
    QSettings settings(ToQ(RegistryFilePath()), QSettings::IniFormat);
    settings.beginGroup(GroupOf(key));
    return Sorted(settings.childGroups());
}

} // namespace platform
