#pragma once

#include <string>
#include <vector>

// Reads a text value of up to 512 bytes from the application's settings; def when the value is
// missing, longer or unreadable.
std::string ReadSettingStringDefault(const char* name, const std::string& def);
// Removes every occurrence of a single-byte character in place, stepping over multi-byte UTF-8
// characters whole; returns how many bytes were removed.
int RemoveCharacter(std::string& text, char c);
// The folder (with its '/') of the picture open in the editor; empty without one. User-interface
// thread only.
std::string GetCurrentPictureFolder();

// The values the image pages accept and a stored value is corrected into.
struct GalleryRange {
    int min;
    int max;
};
constexpr GalleryRange kQualityRange{1, 100};
constexpr GalleryRange kPictureSizeRange{16, 10000}; // MaxSize and ThumbnailSize
constexpr GalleryRange kColumnsRange{1, 100};
constexpr GalleryRange kDelayRange{0, 3600};

// Every setting of a gallery export, as the gallery wizards hold them; no widget is involved, so
// the run reads it on its worker. Values read from the store are corrected to usable ranges
// (Clamp). Folders use '/' and end with one once the folder page has been left.
struct GallerySettings {
    // where the pictures come from: 0 folder mode, else the organizer's view mode + 1
    enum SourceKind { FolderMode = 0, OrganizerFolder = 1, IndexSearch = 2, TreeSearch = 3, Album = 11 };

    std::string sourceLabel;
    int sourceKind = FolderMode;
    const std::vector<std::string>* fileList = nullptr; // the caller's; null in folder mode

    std::string SourceFolder;
    std::string DestinationFolder;
    std::string ImagesSubfolder = "images";
    std::string IndexName = "index.html";
    std::string IndexTitle = "Index";
    std::string statistics;           // left by the run for the complete page
    std::vector<std::string> leftOut; // the pictures the run left out (their resize failed)

    bool SourceSubfoldersFlag = false;
    bool TaggedFlag = true;
    bool OverwriteFlag = false;
    bool MatteAutoResizeFlag = true;
    bool SkipFlag = false;
    bool UseCaptionForImage = true;
    bool UseDateForImage = false;
    bool UseFileForImage = false;
    bool overwriteAll = false; // the user's standing answers during an export
    bool skipAll = false;
    bool UseCaptionForThumbnail = false;
    bool UseDateForThumbnail = false;
    bool UseFileForThumbnail = false;
    bool Remember = false;
    int ResizeOptions = 1;
    int MaxSize = 1600;
    int Quality = 80;
    int Columns = 4;
    int Delay = 3;
    int ThumbnailSize = 100;

    // Reads the 23 values (the folders only with Remember; else from the picture folder given),
    // corrects them and clears the standing answers.
    void LoadSettings(const std::string& currentPictureFolder);
    // The 17 values a region gallery uses; nothing else changes.
    void LoadRegionSettings();
    void SaveSettings() const;
    // Brings every value into its usable range (see the .cpp for the ranges).
    void Clamp();

    void SetFileList(const std::vector<std::string>* files, const std::string& label, int kind);
    // With recompute, for organizer sources with a label: a fresh default destination that does not
    // exist yet, stored and returned. Otherwise DestinationFolder.
    std::string GetDestination(bool recompute);
    std::string GetResetDestination(const std::string& currentPictureFolder) const;
    std::string GetIndexPath() const { return DestinationFolder + IndexName; }
    // DestinationFolder = folder; for organizer sources the label becomes its last component.
    void SetDestination(const std::string& folder);
    // The destination the folder page proposes for a source folder: the documents folder,
    // "Plumavista Pictures/" and the source's name without ':', ending in '/'.
    static std::string AutomaticDestination(const std::string& sourceFolder);
    // Longest side of a copy in pixels; 0 copies pictures unchanged.
    int CopySize() const;
};
