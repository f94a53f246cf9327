/*
 * Encodes GrabRecords in the fixed layout and carries them between processes through the queue
 * file. Append opens the queue path, waits for an exclusive flock and checks that the descriptor
 * still names that path. It then writes the record with one write and flushes it with fsync. Take
 * first renames the live queue to a unique timestamped name, then reads every taken file in name
 * order. Each file is locked before it is read, so an append in flight finishes first; whole
 * records are decoded up to kMaxRecords, and only those IsConfined accepts are kept.
 */
#include "index/GrabQueueFile.h"

#include "index/DbDate.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte offsets inside one record. Each field starts where the one before it ends: path 32+256 =
// 288, refers-to 288+256 = 544 and then 128 bytes of zeros to 672, comments 672+128 = 800, source
// 800+256 = 1056, the record size.
constexpr size_t kAlbumIdOffset = 4;
constexpr size_t kPathOffset = 32;
constexpr size_t kRefersToOffset = 288;
constexpr size_t kCommentsOffset = 672;
constexpr size_t kSourceOffset = 800;
// Widths of the fields as Decode reads them; Encode cuts to the shorter limits kGrabPathMax and
// kGrabTextMax, so a zero byte stays inside each field.
constexpr size_t kPathField = 256;
constexpr size_t kRefersToField = 256;
constexpr size_t kCommentsField = 128;
constexpr size_t kSourceField = 256;

// Owns one descriptor and closes it when leaving scope; copying is deleted so it is closed only
// once, which also releases a flock held on it.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

void PutText(std::string& out, size_t offset, const std::string& text, size_t maxBytes) {
    // The text is taken up to its first zero byte and cut on a character boundary; out is all
    // zeros already, so the bytes after it stay zero.
    const std::string cut = CutUtf8(text.substr(0, text.find('\0')), maxBytes);
    // The replaced span is as long as the text put in, so the record keeps its length.
    out.replace(offset, cut.size(), cut);
}

std::string GetText(std::string_view in, size_t offset, size_t field) {
    const std::string_view bytes = in.substr(offset, field);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    // Converting to QString and back turns invalid UTF-8 into U+FFFD.
    const QByteArray valid = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
    return std::string(valid.constData(), size_t(valid.size()));
}

bool LockExclusive(int fd) {
    // flock blocks until the lock is granted; an interrupting signal restarts the wait.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The descriptor still names the file at path: nobody took the queue between open and lock.
bool StillAtPath(int fd, const std::string& path) {
    struct stat mine {};
    struct stat there {};
    // A link count of 0 means the file was unlinked after it was opened.
    if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0)
        return false;
    // lstat so that a symlink left at the path does not count as the same file.
    if (::lstat(path.c_str(), &there) != 0)
        return false;
    return mine.st_ino == there.st_ino && mine.st_dev == there.st_dev;
}

bool WriteWhole(int fd, const std::string& bytes) {
    struct stat before {};
    // The size before the write is kept so that a short write can be cut back to it; the lock held
    // by Append keeps other appenders from growing the file meanwhile.
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    ssize_t n = -1;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(bytes.size())) {
        // A short write (a full disk) must not leave a torn record for the reader.
        if (n > 0 && ::ftruncate(fd, before.st_size) != 0)
            return false;
        return false;
    }
    // True only once the record has reached the disk.
    return ::fsync(fd) == 0;
}

std::string UniqueTakenName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds since the epoch, written as 16 hex digits, then the process id and a per-process
    // counter; for example, ns 0x1a gives "000000000000001a-4242-0", which sorts by time.
    const auto ns = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%016llx-%d-%u", static_cast<unsigned long long>(ns), int(::getpid()),
                  counter++);
    return folder + GrabQueueFile::kTakenPrefix + tail;
}

// Moves the queue to a name of its own without ever replacing another file.
bool MoveQueueAside(const std::string& folder) {
    const std::string queue = folder + GrabQueueFile::kFileName;
    // EEXIST means the name is already used, so another name is tried; at most 100 tries are made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string target = UniqueTakenName(folder);
        if (::renameat2(AT_FDCWD, queue.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false; // ENOENT: nothing queued
        // A file system without the no-replace rename: a new link cannot replace anything either.
        if (::link(queue.c_str(), target.c_str()) == 0)
            return ::unlink(queue.c_str()) == 0;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::vector<std::string> TakenFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return names;
    const std::string prefix = GrabQueueFile::kTakenPrefix;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Only names longer than the prefix count, so the live queue "GrabData.pvz" itself is
        // never listed.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    // The names start with the time of the take in fixed-width hex, so this is the order of the takes.
    std::sort(names.begin(), names.end());
    for (std::string& name : names)
        name = folder + name;
    return names;
}

bool ReadAll(int fd, std::string& bytes, size_t limit) {
    bytes.clear();
    char buffer[65536];
    while (bytes.size() < limit) {
        // At most limit bytes are read; the end of the file stops the read early, and a signal
        // restarts the read.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    return true;
}

bool HasDotComponent(const std::string& path) {
    size_t start = 0;
    // The path is split on '/'; empty parts (a leading slash or "//") pass. "/a/../b" and "/x/."
    // both give true, the last part being checked too because start may equal the size.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    // An empty result on failure, which IsConfined treats as not confined.
    return real ? std::string(real.get()) : std::string();
}

} // namespace

std::string GrabQueueFile::Encode(const GrabRecord& rec) {
    std::string out(kGrabRecordSize, '\0');
    const auto id = static_cast<uint32_t>(rec.AlbumId);
    // Written byte by byte, least significant first, whatever the host's byte order: 0x01020304
    // puts 04 03 02 01 at offsets 4 to 7.
    for (size_t i = 0; i < 4; ++i)
        out[kAlbumIdOffset + i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    PutText(out, kPathOffset, rec.FilePath, kGrabPathMax);
    PutText(out, kRefersToOffset, rec.RefersTo, kGrabTextMax);
    PutText(out, kCommentsOffset, rec.Comments, kGrabTextMax);
    PutText(out, kSourceOffset, rec.Source, kGrabTextMax);
    return out;
}

bool GrabQueueFile::Decode(std::string_view bytes, GrabRecord& rec) {
    if (bytes.size() < kGrabRecordSize)
        return false;
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i)
        id |= uint32_t(static_cast<unsigned char>(bytes[kAlbumIdOffset + i])) << (8 * i);
    rec.AlbumId = static_cast<int32_t>(id);
    rec.FilePath = GetText(bytes, kPathOffset, kPathField);
    rec.RefersTo = GetText(bytes, kRefersToOffset, kRefersToField);
    rec.Comments = GetText(bytes, kCommentsOffset, kCommentsField);
    rec.Source = GetText(bytes, kSourceOffset, kSourceField);
    return true;
}

std::vector<GrabRecord> GrabQueueFile::DecodeAll(std::string_view bytes, size_t maxRecords) {
    std::vector<GrabRecord> records;
    // The condition stops before a partial record, so each slice passed to Decode is long enough
    // and its result need not be checked.
    for (size_t at = 0; at + kGrabRecordSize <= bytes.size() && records.size() < maxRecords;
         at += kGrabRecordSize) {
        GrabRecord rec;
        Decode(bytes.substr(at), rec);
        records.push_back(std::move(rec));
    }
    return records;
}

bool GrabQueueFile::Append(const std::string& queuePath, const GrabRecord& rec) {
    const std::string bytes = Encode(rec);
    // Each pass that finds the queue taken between open and lock starts over on the new queue.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // O_APPEND puts each write at the current end, O_NOFOLLOW refuses a symlink at the path,
        // and O_CREAT makes the queue with mode 0600.
        Fd fd(::open(queuePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0 || !LockExclusive(fd.get()))
            return false;
        // When the queue was moved between open and lock, this descriptor names the taken file;
        // leaving the loop body closes it and drops the lock, and the next pass opens the new
        // queue.
        if (StillAtPath(fd.get(), queuePath))
            return WriteWhole(fd.get(), bytes);
    }
    return false;
}

GrabQueueFile::Taken GrabQueueFile::Take(const std::string& folder) {
    Taken taken;
    // Its result is not needed: with no live queue, files taken earlier are still read.
    MoveQueueAside(folder);
    for (const std::string& file : TakenFiles(folder)) {
        const size_t room = kMaxRecords - taken.records.size();
        if (room == 0)
            break;
        Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // An append that opened the queue before it was taken finishes before we read.
        if (!LockExclusive(fd.get()) || ::fstat(fd.get(), &st) != 0)
            continue;
        const size_t whole = size_t(st.st_size) / kGrabRecordSize;
        // A file with more records than the room left waits for the next Take, except the first
        // file read: rather than stall on it forever, its first room records are read and the rest
        // are counted as dropped.
        if (whole > room && !taken.files.empty())
            break; // left whole for the next import
        std::string bytes;
        if (!ReadAll(fd.get(), bytes, std::min(whole, room) * kGrabRecordSize))
            continue;
        // With room 10000 and a first file of 12000 whole records, 10000 are read and 2000 are
        // added to dropped.
        taken.dropped += whole > room ? whole - room : 0;
        for (GrabRecord& rec : DecodeAll(bytes, room)) {
            if (IsConfined(folder, rec.FilePath))
                taken.records.push_back(std::move(rec));
            else
                ++taken.dropped;
        }
        // A file is listed once read, even when all of its records were dropped, so the caller
        // deletes it too.
        taken.files.push_back(file);
    }
    return taken;
}

bool GrabQueueFile::IsConfined(const std::string& folder, const std::string& path) {
    // Only absolute paths without "." or ".." parts pass on to the checks below.
    if (path.empty() || path.front() != '/' || HasDotComponent(path))
        return false;
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    // Any name starting with "GrabData.pvz" is refused, and that covers the taken queues too.
    if (name.empty() || name.compare(0, std::string(kFileName).size(), kFileName) == 0)
        return false;
    const std::string home = RealPath(folder);
    // Both sides are resolved through realpath, so the parent directory must be folder itself
    // after symlinks are resolved.
    if (home.empty() || RealPath(path.substr(0, slash + 1)) != home)
        return false;
    struct stat st {};
    // lstat so that a symlink, even one directly in folder, is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
