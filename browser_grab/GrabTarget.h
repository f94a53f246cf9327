#pragma once

#include <string>

// The picture's file in the grabbed-images folder.
class GrabTarget {
public:
    // The name stem derived from the page's address (the last path part without its extension, "/",
    // "\", "?", "." and ":" made "_"); "Untitled" when nothing is left; current when the address is empty.
    static std::string NameFromAddress(const std::string& refersTo, const std::string& current);
    // A typed name made safe as one path component: "/", "\" and control characters become "_".
    static std::string SafeName(const std::string& typed);
    // The grabbed-images folder (documents, "Plumavista Pictures/", "Grabbed_Images/"), each level
    // made when missing; empty when it cannot be made.
    static std::string MakeFolder();

    enum class Result { Made, FolderTooLong, Failed };
    // Creates the first free folder + name + "_<n>.jpg" exclusively (an empty file), so two grabs never
    // share it. The name is shortened on a character boundary so the path fits 255 bytes.
    static Result Make(const std::string& folder, const std::string& name, std::string& path);
    // Removes path when it is an empty regular file (a target nothing was saved to).
    static void RemoveIfEmpty(const std::string& path);
};
