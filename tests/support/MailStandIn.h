#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pvtest {

// Writes an executable stand-in for the mail program at path: it records its arguments,
// NUL-separated, into record, writes complaint (when given) to its error output, sleeps the given
// seconds, then exits with exitCode. Its output goes to /dev/null after that, so an abandoned one holds
// no pipe of the test runner.
inline void WriteMailStandIn(const std::string& path, const std::string& record, int exitCode,
                             int sleepSeconds = 0, const std::string& complaint = {}) {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\n";
    if (!complaint.empty()) {
        std::string quoted; // for the shell: inside single quotes, a quote is ended, escaped and reopened
        for (char c : complaint)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out << "printf '%s\\n' '" << quoted << "' >&2\n";
    }
    out << "exec >/dev/null 2>&1\nprintf '%s\\0' \"$@\" > '" << record << "'\n";
    if (sleepSeconds > 0)
        out << "sleep " << sleepSeconds << "\n";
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
