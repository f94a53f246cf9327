/*
 * Reads the gallery settings from the application's settings store under fixed keys, writes them
 * back, and corrects them with Clamp so the run and the wizard pages can use them directly.
 * Destination folders are derived under the documents folder's pictures subfolder. In folder mode
 * they come from the source folder, otherwise from the organizer label, and FirstFree picks a name
 * that does not exist yet. LoadSettings relies on LoadRegionSettings for the shared values, the
 * reset of the standing answers and the clamping, so both loaders end with the same correction.
 */
#include "export/GallerySettings.h"

#include "annotation/PathsAndFiles.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/Settings.h"
#include "platform/Registry.h"

#include <algorithm>

namespace {

// Longest stored text accepted; a longer value falls back to the default instead of being cut.
constexpr std::size_t kStringMax = 512;
// Indexed by ResizeOptions 1 to 3 in CopySize. Entry 0 is never read, because 0 and below return
// before the lookup.
constexpr int kResizeTable[] = {0, 800, 1024, 1600};
const char* const kPicturesFolder = "Plumavista Pictures/";

bool ReadFlag(const char* name, bool def) {
    return ReadSettingDwordDefault(name, def ? 1 : 0) != 0;
}

void WriteFlag(const char* name, bool value) {
    WriteSettingDword(name, value ? 1 : 0);
}

// A text from outside that becomes one path component.
std::string AsPathComponent(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name == "." || name == "..")
        name = "_";
    return name;
}

bool IsOneComponent(const std::string& name) {
    // An empty name fails here even when IsValidFileName would accept it.
    return !name.empty() && IsValidFileName(name, true);
}

std::string PicturesBase() {
    return GetDocumentsFolder() + kPicturesFolder;
}

std::string TitleWithoutColons(const std::string& folder) {
    std::string title = GetTitlePart(folder);
    if (title == "/")
        title.clear(); // the root folder has no name of its own
    // Colons are removed, so a title "C:" becomes "C".
    RemoveCharacter(title, ':');
    return title;
}

// base + name, then base + name + open + n + close for n = 1, 2, ... until nothing exists there.
std::string FirstFree(const std::string& base, const std::string& name, const char* open, const char* close) {
    std::string candidate = base + name;
    for (int n = 1; FileExists(candidate); ++n)
        candidate = base + name + open + std::to_string(n) + close;
    return candidate;
}

} // namespace

std::string ReadSettingStringDefault(const char* name, const std::string& def) {
    if (!platform::RegHasValue("", name))
        return def;
    std::string text = platform::RegReadString("", name, def);
    // A stored value is cut at its first NUL, so "abc\0def" reads as "abc"; only then is the
    // 512-byte limit applied.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text.size() > kStringMax ? def : text;
}

int RemoveCharacter(std::string& text, char c) {
    std::string out;
    int removed = 0;
    for (char ch : text) {
        // Bytes of a multi-byte character are all >= 0x80, so an ASCII character never matches one.
        if (ch == c) {
            ++removed;
            continue;
        }
        out += ch;
    }
    text = out;
    return removed;
}

std::string GetCurrentPictureFolder() {
    if (!g_pEditView)
        return {};
    const QByteArray path = g_pEditView->GetDocumentPath().toUtf8();
    if (path.isEmpty())
        return {};
    return GetFolderPart(std::string(path.constData(), std::size_t(path.size())));
}

void GallerySettings::LoadSettings(const std::string& currentPictureFolder) {
    Remember = ReadFlag("Remember", false);
    // Only with Remember are the stored folders read back. Otherwise the source is the picture
    // folder passed in, and the destination is derived from that folder's title.
    if (Remember) {
        SourceFolder = ReadSettingStringDefault("SourceFolder", GetDocumentsFolder());
        DestinationFolder = ReadSettingStringDefault("DestinationFolder", GetDocumentsFolder());
    } else {
        SourceFolder = currentPictureFolder;
        DestinationFolder = PicturesBase() + TitleWithoutColons(SourceFolder);
    }
    SourceSubfoldersFlag = ReadFlag("SourceSubfoldersFlag", false);
    TaggedFlag = ReadFlag("TaggedFlag", true);
    OverwriteFlag = ReadFlag("OverwriteFlag", false);
    MatteAutoResizeFlag = ReadFlag("MatteAutoResizeFlag", true);
    SkipFlag = ReadFlag("SkipFlag", false);
    ResizeOptions = ReadSettingDwordDefault("ResizeOptions", 1);
    MaxSize = ReadSettingDwordDefault("MaxSize", 1600);
    Quality = ReadSettingDwordDefault("Quality", 80);
    // LoadRegionSettings reads the shared flags again, clears the standing answers and clamps, so
    // every value read above is corrected as well.
    LoadRegionSettings();
}

void GallerySettings::LoadRegionSettings() {
    SourceSubfoldersFlag = ReadFlag("SourceSubfoldersFlag", false);
    TaggedFlag = ReadFlag("TaggedFlag", true);
    OverwriteFlag = ReadFlag("OverwriteFlag", false);
    MatteAutoResizeFlag = ReadFlag("MatteAutoResizeFlag", true);
    SkipFlag = ReadFlag("SkipFlag", false);
    UseCaptionForImage = ReadFlag("UseCaptionForImage", true);
    UseDateForImage = ReadFlag("UseDateForImage", false);
    UseFileForImage = ReadFlag("UseFileForImage", false);
    ImagesSubfolder = ReadSettingStringDefault("ImagesSubfolder", "images");
    UseCaptionForThumbnail = ReadFlag("UseCaptionForThumbnail", false);
    UseDateForThumbnail = ReadFlag("UseDateForThumbnail", false);
    UseFileForThumbnail = ReadFlag("UseFileForThumbnail", false);
    Delay = ReadSettingDwordDefault("Delay", 3);
    Columns = ReadSettingDwordDefault("Columns", 4);
    IndexName = ReadSettingStringDefault("IndexName", "index.html");
    IndexTitle = ReadSettingStringDefault("IndexTitle", "Index");
    ThumbnailSize = ReadSettingDwordDefault("ThumbnailSize", 100);
    // The standing overwrite and skip answers belong to one export, so every load starts without
    // them.
    overwriteAll = skipAll = false;
    Clamp();
}

void GallerySettings::SaveSettings() const {
    // Every value, the folders included, is written whatever Remember says; LoadSettings decides
    // whether the folders are read back.
    WriteSettingString("SourceFolder", SourceFolder.c_str());
    WriteSettingString("DestinationFolder", DestinationFolder.c_str());
    WriteFlag("SourceSubfoldersFlag", SourceSubfoldersFlag);
    WriteFlag("Remember", Remember);
    WriteFlag("TaggedFlag", TaggedFlag);
    WriteFlag("OverwriteFlag", OverwriteFlag);
    WriteFlag("MatteAutoResizeFlag", MatteAutoResizeFlag);
    WriteFlag("SkipFlag", SkipFlag);
    WriteFlag("UseCaptionForImage", UseCaptionForImage);
    WriteFlag("UseDateForImage", UseDateForImage);
    WriteFlag("UseFileForImage", UseFileForImage);
    WriteSettingDword("ResizeOptions", static_cast<DWORD>(ResizeOptions));
    WriteSettingDword("MaxSize", static_cast<DWORD>(MaxSize));
    WriteSettingDword("Quality", static_cast<DWORD>(Quality));
    WriteSettingString("ImagesSubfolder", ImagesSubfolder.c_str());
    WriteFlag("UseCaptionForThumbnail", UseCaptionForThumbnail);
    WriteFlag("UseDateForThumbnail", UseDateForThumbnail);
    WriteFlag("UseFileForThumbnail", UseFileForThumbnail);
    WriteSettingDword("Delay", static_cast<DWORD>(Delay));
    WriteSettingDword("Columns", static_cast<DWORD>(Columns));
    WriteSettingString("IndexName", IndexName.c_str());
    WriteSettingString("IndexTitle", IndexTitle.c_str());
    WriteSettingDword("ThumbnailSize", static_cast<DWORD>(ThumbnailSize));
}

void GallerySettings::Clamp() {
    // ResizeOptions has only a lower bound; values of 4 and above select MaxSize in CopySize.
    ResizeOptions = std::max(ResizeOptions, 0);
    Columns = std::clamp(Columns, kColumnsRange.min, kColumnsRange.max);
    Quality = std::clamp(Quality, kQualityRange.min, kQualityRange.max);
    MaxSize = std::clamp(MaxSize, kPictureSizeRange.min, kPictureSizeRange.max);
    ThumbnailSize = std::clamp(ThumbnailSize, kPictureSizeRange.min, kPictureSizeRange.max);
    Delay = std::clamp(Delay, kDelayRange.min, kDelayRange.max);
    // An empty ImagesSubfolder is kept. A non-empty one that is not a single valid component
    // reverts to "images", while IndexName is always forced to be one component.
    if (!ImagesSubfolder.empty() && !IsOneComponent(ImagesSubfolder))
        ImagesSubfolder = "images";
    if (!IsOneComponent(IndexName))
        IndexName = "index.html";
}

void GallerySettings::SetFileList(const std::vector<std::string>* files, const std::string& label, int kind) {
    fileList = files;
    sourceLabel = label;
    sourceKind = kind;
}

std::string GallerySettings::GetDestination(bool recompute) {
    // Folder mode and an unlabeled source return the stored destination unchanged.
    if (!recompute || sourceKind == FolderMode || sourceLabel.empty())
        return DestinationFolder;
    const std::string name =
        AsPathComponent(sourceKind == OrganizerFolder ? GetLastPathPart(sourceLabel) : sourceLabel);
    std::string destination = FirstFree(PicturesBase(), name, "(", ")");
    // The slash is added after FirstFree, so the existence test looks at the bare name.
    if (sourceKind == OrganizerFolder)
        destination += '/';
    DestinationFolder = destination;
    return DestinationFolder;
}

std::string GallerySettings::GetResetDestination(const std::string& currentPictureFolder) const {
    if (sourceKind == FolderMode || sourceLabel.empty())
        return PicturesBase() + TitleWithoutColons(currentPictureFolder);
    // For an organizer folder the title is used without FirstFree, so an existing folder may be
    // proposed. Other organizer sources get the first free name with an underscore suffix, as
    // "Trip", "Trip_1", "Trip_2".
    if (sourceKind == OrganizerFolder) {
        std::string title = TitleWithoutColons(sourceLabel);
        while (!title.empty() && title.back() == '/')
            title.pop_back();
        return PicturesBase() + AsPathComponent(title);
    }
    return FirstFree(PicturesBase(), AsPathComponent(sourceLabel), "_", "");
}

void GallerySettings::SetDestination(const std::string& folder) {
    DestinationFolder = folder;
    // Keeping the label in step means a later GetDestination(true) derives its name from the
    // folder the user picked.
    if (sourceKind != FolderMode)
        sourceLabel = GetLastPathPart(folder);
}

std::string GallerySettings::AutomaticDestination(const std::string& sourceFolder) {
    std::string destination = PicturesBase() + TitleWithoutColons(sourceFolder);
    // Trailing slashes are stripped and exactly one is added back. The root folder "/", whose
    // title is empty, therefore yields the pictures folder itself with a single '/'.
    while (!destination.empty() && destination.back() == '/')
        destination.pop_back();
    return destination + "/";
}

int GallerySettings::CopySize() const {
    if (ResizeOptions <= 0)
        return 0;
    // Example: ResizeOptions 2 gives 1024, and 5 gives MaxSize.
    return ResizeOptions < 4 ? kResizeTable[ResizeOptions] : MaxSize;
}
