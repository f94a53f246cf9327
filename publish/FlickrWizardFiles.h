#pragma once

#include <functional>
#include <string>
#include <vector>

// The file work of the photo-sharing wizard that needs no widgets: the upload copy, the folder walk
// and the names of imported photos.

// The resize entries of the export pages: 0 keeps the picture, 1 to 3 scale its longer side to
// 800, 1280 or 1600 pixels.
int UploadSideForChoice(int sizeChoice);
// The file to upload for a picture: the picture itself for entry 0, an unreadable picture or a
// failed copy; otherwise a resized JPEG copy in the private temporary folder that carries the
// picture's annotation scaled to the new size (the caller removes it after the run).
std::string ResizeForUpload(const std::string& path, int sizeChoice);

// Appends the JPEG files of folder (ending with '/') to list, walking subfolders depth-first when
// recursive; hidden folders (name starting with ".") and symbolic links to folders are not walked.
// A file counts when its name is longer than 4 bytes and ends with ".jpg" or ".jpeg" in any case.
// walked gets the list's length after each append. A folder that cannot be read adds nothing; false
// only when the walk was abandoned.
bool CollectJpegFiles(const std::string& folder, bool recursive, std::vector<std::string>& list,
                      const std::function<void(int)>& walked = {});
// True at the first file CollectJpegFiles would append.
bool FolderHasJpeg(const std::string& folder, bool recursive);

// A photo or set title as one file-name component: no '/', NUL or control characters, not "." or
// "..", no leading dot, invalid UTF-8 replaced, at most 200 bytes on a character boundary; "photo"
// when nothing is left.
std::string PhotoNameComponent(const std::string& title);
// Creates "<folder><name>.jpg", else "<name>(1).jpg", "<name>(2).jpg" ... exclusively (at most
// 10,000 tries) and gives its path and file name; false when none could be made.
bool CreateImportFile(const std::string& folder, const std::string& name, std::string& path,
                      std::string& fileName);
// True when the file starts like a JPEG picture.
bool IsJpegFile(const std::string& path);
