#include "platform/CMapiSession.h"

#include "platform/Registry.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::uint32_t kAbnormalEnd = 0xFFFFFFFFu;
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[pos]; an invalid or cut sequence gives U+FFFD for its
// first byte.
char32_t DecodeUtf8(const std::string& text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + extra >= text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

using platform::AppendUtf8;

// C0 and C1 controls, DEL and the Unicode line and paragraph separators.
bool BreaksLine(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A NUL would end the argument early; the rest of the text must still arrive.
std::string WithoutNul(std::string text) {
    std::erase(text, '\0');
    return text;
}

// What the program wrote to its error output, as it arrives: only the last kMaxWords bytes are kept,
// so a program that writes without end costs neither memory nor disk.
class ErrorTail {
public:
    static constexpr std::size_t kMaxWords = 1000;

    void Add(const char* data, std::size_t size) {
        if (size >= kMaxWords) {
            m_cut = m_cut || size > kMaxWords || !m_text.empty();
            m_text.assign(data + (size - kMaxWords), kMaxWords);
            return;
        }
        m_text.append(data, size);
        if (m_text.size() > kMaxWords) {
            m_text.erase(0, m_text.size() - kMaxWords);
            m_cut = true;
        }
    }
    // The kept end, cut at a line or character boundary when more came before it, without the
    // blank lines around it.
    std::string Words() const;

private:
    std::string m_text;
    bool m_cut = false;
};

// Where the kept end of a longer text may start: after the first line break that still leaves words,
// else at the first character that is whole (a UTF-8 character is never split).
std::size_t KeptStart(const std::string& tail) {
    const std::size_t lineEnd = tail.find('\n');
    if (lineEnd != std::string::npos && tail.find_first_not_of(" \t\r\n", lineEnd) != std::string::npos)
        return lineEnd + 1;
    std::size_t start = 0;
    while (start < tail.size() && start < 3 && (static_cast<unsigned char>(tail[start]) & 0xC0) == 0x80)
        ++start;
    return start;
}

std::string ErrorTail::Words() const {
    std::string text = m_text;
    if (m_cut)
        text.erase(0, KeptStart(text));
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Reads what is there now without waiting; false at the end of the output (every writer closed it)
// or when it cannot be read.
// At most limit bytes, so a writer faster than this reader cannot hold it here.
bool ReadAvailable(int fd, ErrorTail& tail, std::size_t limit) {
    char buffer[16384];
    for (std::size_t got = 0; got < limit;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            tail.Add(buffer, std::size_t(n));
            got += std::size_t(n);
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    return true;
}

// The error output once the send is over: whatever still holds it (the program left running after
// a cancel, or a mail client it started and that inherited it) writes on without blocking or dying
// of a closed pipe, and what it writes is read and dropped until the last writer closes it.
void DropTheRest(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    try {
        std::thread([fd] {
            char buffer[16384];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EINTR))
                    break;
            }
            ::close(fd);
        }).detach();
    } catch (...) {
        ::close(fd);
    }
}

// Runs program with args; stdin and stdout are /dev/null, stderr goes to errorFd (when not -1) and the signal
// state is reset. 0 or an errno value.
int Spawn(const std::string& program, const std::vector<std::string>& args, int errorFd, pid_t& pid) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What it prints is not this program's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

} // namespace

CMapiSession::CMapiSession() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CMapiSession::~CMapiSession() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::string CMapiSession::OneLineSubject(const std::string& subject) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < subject.size() && chars < kMaxSubjectChars; ++chars) {
        const char32_t cp = DecodeUtf8(subject, pos);
        AppendUtf8(out, BreaksLine(cp) ? U' ' : cp);
    }
    return out;
}

std::vector<std::string> CMapiSession::BuildArguments(const CMailMessage& message) {
    std::vector<std::string> args{"--utf8", "--subject", OneLineSubject(message.m_subject), "--body",
                                  WithoutNul(message.m_noteText)};
    for (const std::string& path : message.m_attachments) {
        args.emplace_back("--attach");
        args.push_back(path);
    }
    return args;
}

std::string CMapiSession::ResolveProgram(const std::string& setting) {
    if (setting.empty() || setting.find('\0') != std::string::npos)
        return {};
    if (setting.front() == '/')
        return IsExecutableFile(setting) ? setting : std::string();
    if (setting.find('/') != std::string::npos)
        return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Only absolute entries: an empty or relative one would mean the working folder.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + setting;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool CMapiSession::SendMail() {
    if (IsCancelled()) {
        Finish(Outcome::Cancelled, 0);
        return false;
    }
    if (m_message == nullptr) {
        Finish(Outcome::Failed, kAbnormalEnd);
        return false;
    }
    if (!CheckAttachments(*m_message))
        return false;
    const std::string setting = platform::RegReadString("", kProgramSetting, kDefaultProgram);
    {
        std::lock_guard lock(m_lock);
        m_programName = setting;
        m_startError = 0;
        m_programWords.clear();
    }
    const std::string program = ResolveProgram(setting);
    if (program.empty()) {
        Finish(Outcome::NoMailProgram, 0);
        return false;
    }
    // The error output comes through a pipe; only its end is kept while the program runs.
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        pipeFds[0] = pipeFds[1] = -1;
    pid_t pid = 0;
    const int rc = Spawn(program, BuildArguments(*m_message), pipeFds[1], pid);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (rc != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        {
            std::lock_guard lock(m_lock);
            m_startError = rc;
        }
        Finish(Outcome::NoMailProgram, 0);
        return false;
    }
    int status = 0;
    std::string words;
    const bool ended = WaitForExit(pid, status, pipeFds[0], words);
    {
        std::lock_guard lock(m_lock);
        m_programWords = ended ? std::move(words) : std::string();
    }
    if (!ended) {
        Finish(Outcome::Cancelled, 0);
        return false;
    }
    if (!WIFEXITED(status)) {
        Finish(Outcome::Failed, kAbnormalEnd);
        return false;
    }
    const int code = WEXITSTATUS(status);
    if (code == 0)
        Finish(Outcome::Sent, 0);
    else
        Finish(code == kExitNoMailTool ? Outcome::NoMailProgram : Outcome::Failed,
               static_cast<std::uint32_t>(code));
    return code == 0;
}

bool CMapiSession::CheckAttachments(const CMailMessage& message) {
    for (const std::string& path : message.m_attachments) {
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
            !IsRegularFile(path)) {
            {
                std::lock_guard lock(m_lock);
                m_refused = path;
            }
            Finish(Outcome::BadAttachment, 0);
            return false;
        }
    }
    return true;
}

// Waits for the end of the program, reading its error output meanwhile; a Cancel ends the wait at
// once. The program, once cancelled, is no longer waited for (it is collected when this process
// ends). errorFd is given up here: kept open for what still writes to it, or closed.
bool CMapiSession::WaitForExit(int pid, int& status, int errorFd, std::string& words) {
    // What the program writes in one wait step is read at most this far; the rest waits its turn.
    constexpr std::size_t kReadStep = std::size_t(1) << 20;
    ErrorTail tail;
    bool outputOpen = errorFd >= 0;
    if (outputOpen)
        ::fcntl(errorFd, F_SETFL, ::fcntl(errorFd, F_GETFL) | O_NONBLOCK);
    bool ended = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (done != pid)
                status = -1; // lost: reported as an abnormal end
            // All it wrote before it ended is in the pipe now.
            if (outputOpen)
                outputOpen = ReadAvailable(errorFd, tail, kReadStep);
            ended = true;
            break;
        }
        if (IsCancelled())
            break;
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {outputOpen ? errorFd : -1, POLLIN, 0}};
        // The time-out only looks for the end of the program.
        if (::poll(fds, 2, 20) > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            outputOpen = ReadAvailable(errorFd, tail, kReadStep);
    }
    if (ended)
        words = tail.Words();
    if (errorFd >= 0) {
        if (outputOpen)
            DropTheRest(errorFd);
        else
            ::close(errorFd);
    }
    return ended;
}

void CMapiSession::Finish(Outcome outcome, std::uint32_t result) {
    std::lock_guard lock(m_lock);
    m_outcome = outcome;
    m_lastResult = result;
}

std::uint32_t CMapiSession::GetLastResult() const {
    std::lock_guard lock(m_lock);
    return m_lastResult;
}

CMapiSession::Outcome CMapiSession::GetOutcome() const {
    std::lock_guard lock(m_lock);
    return m_outcome;
}

std::string CMapiSession::GetProgramName() const {
    std::lock_guard lock(m_lock);
    return m_programName;
}

std::string CMapiSession::GetProgramWords() const {
    std::lock_guard lock(m_lock);
    return m_programWords;
}

int CMapiSession::GetStartError() const {
    std::lock_guard lock(m_lock);
    return m_startError;
}

std::string CMapiSession::GetRefusedAttachment() const {
    std::lock_guard lock(m_lock);
    return m_refused;
}

void CMapiSession::Cancel() {
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool CMapiSession::IsCancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}
