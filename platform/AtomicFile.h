#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace platform {

struct FileIdentity;

// What a write does with a symbolic link at its path: Follow replaces the file it points to (the
// user's own picture opened through a link); Replace puts the new file in place of the link itself,
// as every output into a folder the user chose does.
enum class LinkPolicy { Follow, Replace };

// Replaces a file as one step: the new bytes go to a temporary file in the target's own folder,
// are flushed to disk, and are renamed over the target only when complete. The target's mode is
// kept, a symbolic link is resolved so the real file is replaced, and a target whose owner may not
// write it is refused. Until Commit succeeds the original stays byte-identical; an object destroyed
// without Commit removes its temporary file.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open();
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Appends length bytes of another open file, read from offset; by the kernel, without passing
    // through memory, where that is the faster way.
    bool CopyFrom(int fd, std::uint64_t offset, std::uint64_t length);
    bool Commit();
    void Abort();

    // The file that will be replaced (the link target when the path was a symbolic link).
    const std::string& TargetPath() const { return m_target; }
    // errno of the first failure, 0 when none.
    int Error() const { return m_error; }
    // For files that are a cache, made again when lost: Commit still renames as one step but does
    // not wait for the disk. Call before Commit.
    void SetFlush(bool flush) { m_flush = flush; }
    // The mode the file gets, whatever the old one had (0600 for private files). Call before Open.
    void SetMode(unsigned mode) {
        m_mode = mode;
        m_modeFixed = true;
    }
    // With LinkPolicy::Replace a symbolic link at the path is replaced itself, never followed, and
    // the new file gets the mode of a new file. Call before Open.
    void SetLinkPolicy(LinkPolicy links) { m_replaceLink = links == LinkPolicy::Replace; }

private:
    bool Fail(int error);
    bool CopyThroughMemory(int fd, std::uint64_t offset, std::uint64_t length);
    // A ReadOnlyReplacement of this thread names the file.
    static bool MayReplaceReadOnly(const struct stat& st);

    std::string m_path;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    std::uint64_t m_size = 0; // bytes written so far
    int m_error = 0;
    unsigned m_mode = 0644;
    bool m_keepOwner = false;
    bool m_flush = true;
    bool m_modeFixed = false;
    bool m_replaceLink = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

// While it lives, an AtomicFile on this thread may replace the file at path although its owner may
// not write it (the user agreed to overwrite a read-only file): the new file takes the old one's mode,
// read-only as it was, and is renamed over it. The old file is never made writable, so a save killed
// half-way leaves it read-only and unchanged. Only a file of this user counts (one this user could
// have made writable); an empty path allows nothing.
class ReadOnlyReplacement {
public:
    explicit ReadOnlyReplacement(const std::string& path);
    ~ReadOnlyReplacement();
    ReadOnlyReplacement(const ReadOnlyReplacement&) = delete;
    ReadOnlyReplacement& operator=(const ReadOnlyReplacement&) = delete;

private:
    const ReadOnlyReplacement* m_outer = nullptr;
    bool m_valid = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    friend class AtomicFile;
};

// errno of the last AtomicFile of this thread when it failed, 0 when it did not (or none ran yet);
// taking it clears it. Lets a caller several layers up name the system's reason for a failed save.
int TakeLastWriteError();

// Temporary files of AtomicFile are named ".pv-save-" and six letters or digits.
bool IsSaveTempName(std::string_view name);
// Removes, from folder, the temporary files that saves killed half-way left behind: regular files
// of that name owned by this user and not changed for minAgeSeconds (a younger one may belong to a
// save running now). Symbolic links, folders and every other name stay. Returns how many went.
int RemoveStaleSaveFiles(const std::string& folder, long minAgeSeconds = 60);

// Writes bytes to path through AtomicFile; false (original untouched) on any failure. flush false:
// see AtomicFile::SetFlush.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error = nullptr,
                         bool flush = true);
// The same for an output: a link at path is replaced, never followed.
bool WriteOutputFile(const std::string& path, std::string_view bytes, int* error = nullptr);
// Copies the regular file source to path as an output (one step, a link at path replaced).
bool CopyToOutputFile(const std::string& source, const std::string& path);

// Reads a whole regular file. False, with bytes untouched and errno in *error, when the file
// cannot be opened or read, or is not a regular file (a folder gives EISDIR; a FIFO, socket or
// device gives EINVAL without waiting for it). Never throws. identity: the file that was read.
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr,
                   FileIdentity* identity = nullptr);
// A read-only descriptor of a regular file, with the same refusals as ReadWholeFile; -1 with errno
// in *error otherwise. The caller closes it.
int OpenRegularFile(const std::string& path, int* error = nullptr);

} // namespace platform
