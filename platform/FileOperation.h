#pragma once

#include <string>
#include <string_view>

namespace platform {

// Copies, moves and renames files and folders without ever replacing or merging what is already
// there. A move or rename refuses an existing target; a copy takes the next free name "Copy of a.jpg",
// "Copy (2) of a.jpg", ... Symbolic links are copied and moved as links, never followed. No folder
// goes into itself or below itself. A move to another file system copies everything, flushes it to
// disk and only then removes the source; when the copy fails, what was copied is removed and the
// source is kept. Sending to the trash is not here: it lives with the document's file code.
//
// All calls are blocking and may run on any thread.
struct FileOpResult {
    enum Code {
        Ok,
        BadName,     // a typed name that is not one path component
        Exists,      // the target exists (moves and renames) or no free copy name was found
        IntoItself,  // a folder would go into itself or below itself
        Missing,     // the source or the target folder does not exist
        Unsupported, // the file system cannot do it without replacing (or a special file)
        Failed,      // an I/O failure; error holds errno
    };
    Code code = Ok;
    int error = 0;
    // The path that now holds the item (the chosen copy name for copies); empty on failure, except
    // for a move across file systems whose copy is complete but whose source could not be removed
    // in full.
    std::string target;

    explicit operator bool() const { return code == Ok; }
};

// True when name is one path component: not empty, no '/', no NUL, not "." or "..".
bool IsValidFileName(std::string_view name);

// The n-th copy name of name: n == 1 gives "Copy of name", n >= 2 "Copy (n) of name".
std::string CopyName(const std::string& name, int n);

// Copies source (file, link or whole folder) into the folder destFolder under its own name, or the
// next free "Copy of" name when that is taken (always so when destFolder is source's own folder).
// A failure removes the partial copy.
FileOpResult CopyItem(const std::string& source, const std::string& destFolder);

// Moves source into destFolder under its own name; refused when that name exists there.
FileOpResult MoveItem(const std::string& source, const std::string& destFolder);

// Gives path the name newName inside its own folder; refused when newName is not a valid name or
// already exists.
FileOpResult RenameItem(const std::string& path, const std::string& newName);

} // namespace platform
