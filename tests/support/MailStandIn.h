#pragma once

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pvtest {

// A gate the test opens to let a held stand-in end: a lock on a file, held from here until Open
// (or until this goes, or the test's process ends). The stand-in waits for the lock after recording
// and marks that it went on.
class MailGate {
public:
    explicit MailGate(std::string path) : m_path(std::move(path)) {
        // not handed down to the programs started meanwhile, which would hold the lock too
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~MailGate() { Open(); }
    MailGate(const MailGate&) = delete;
    MailGate& operator=(const MailGate&) = delete;

    const std::string& Path() const { return m_path; }
    void Open() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // True once a stand-in held here went past the gate.
    bool Passed() const { return ::access(PassedMark().c_str(), F_OK) == 0; }
    std::string PassedMark() const { return m_path + ".passed"; }

private:
    std::string m_path;
    int m_fd = -1;
};

// Writes an executable stand-in for the mail program at path: it records its arguments,
// NUL-separated, into record, writes complaint (when given) to its error output, waits at gate
// (when given), then exits with exitCode. Its output goes to /dev/null after that, so an abandoned
// one holds no pipe of the test runner.
inline void WriteMailStandIn(const std::string& path, const std::string& record, int exitCode,
                             const MailGate* gate = nullptr, const std::string& complaint = {}) {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\n";
    if (!complaint.empty()) {
        std::string quoted; // for the shell: inside single quotes, a quote is ended, escaped and reopened
        for (char c : complaint)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out << "printf '%s\\n' '" << quoted << "' >&2\n";
    }
    out << "exec >/dev/null 2>&1\nprintf '%s\\0' \"$@\" > '" << record << "'\n";
    if (gate) {
        out << "flock '" << gate->Path() << "' true\n";
        out << ": > '" << gate->PassedMark() << "'\n";
    }
    out << "exit " << exitCode << "\n";
    out.close();
    ::chmod(path.c_str(), 0755);
}

// The arguments a stand-in recorded; empty when it never ran.
inline std::vector<std::string> ReadMailRecord(const std::string& record) {
    std::ifstream in(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
        args.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    return args;
}

} // namespace pvtest
