#pragma once

#include <cstddef>
#include <string>

// Outputs (galleries, region images, merged copies, album copies, imported photos) go into a folder
// the user chose, which may itself be a symbolic link. Inside it no link is ever followed: a file
// output replaces a link at its name (LinkPolicy::Replace, after the usual question), and a link
// where an output folder goes stops the run.
namespace platform {

struct OutputFolderResult {
    enum Code {
        Ok,
        Link,   // path is a symbolic link where a folder goes
        Failed, // path is no folder, or could not be made
    };
    Code code = Ok;
    std::string path; // the folder in question when not Ok

    explicit operator bool() const { return code == Ok; }
};

// Makes root (with missing parents; a link at root or above it is followed) and below it each
// folder of sub ("images", "a/b", or empty), never through a link.
OutputFolderResult MakeOutputFolder(const std::string& root, const std::string& sub);

// True when anything, a link (also one that leads nowhere) included, is at path.
bool OutputExists(const std::string& path);

// Titles longer than this (in bytes) are shortened: the suffixes outputs add ("_t", a number,
// ".html") must still fit a file name of 255 bytes.
constexpr std::size_t kMaxOutputTitleBytes = 200;

// The title the outputs made from the picture at path are named by: its file name without the last
// extension ("my.photo" for "my.photo.jpg"), made safe by SafeOutputTitle.
std::string OutputTitle(const std::string& path, int number);
// title itself when it can name a file; one that is empty, hidden (a leading '.') or longer than
// kMaxOutputTitleBytes becomes a safe shortened one ending in "_" and number, so the outputs of
// different pictures stay apart.
std::string SafeOutputTitle(std::string title, int number);

} // namespace platform
