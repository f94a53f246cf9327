#pragma once

#include "export/GalleryTemplates.h"
#include "platform/OrderedWorkPool.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GalleryReporter;
struct GallerySettings;

// One picture of a gallery from its copy to its page. Rows stay in picture order; a row that a
// failed resize dropped takes no part in later steps, a skipped file keeps its row and the file
// already there is used.
struct GalleryRow {
    std::string source;    // full path of the picture the copy and the thumbnail are made from
    std::string copy;      // relative name of the copy
    std::string copyPath;  // full path of the copy
    std::string thumbnail; // relative name of the thumbnail
    std::string page;      // file name of the page
    bool dropped = false;
};

// A copy or thumbnail made on the pool, waiting to be written in picture order.
struct EncodedPicture {
    bool ok = false;
    std::string bytes;
};
using PicturePool = OrderedWorkPool<EncodedPicture>;

// Generates an HTML gallery from a folder or a list of pictures: copies (resized, with their
// annotation), thumbnails, one page per picture and an index. Runs on the export worker; every
// screen contact goes through the reporter. No output ever replaces one of the source pictures.
class GalleryRun {
public:
    enum class Step { Ok, Failed, Cancelled };

    GalleryRun(GallerySettings& settings, GalleryReporter& reporter);
    virtual ~GalleryRun() = default;

    // True when the gallery was completed; the reporter was moved to the complete or cancel page.
    bool RunExport();

    // Appends the JPEG files of the folder (and, with subfolders, of its visible subfolders); with
    // tagged only those whose annotation has a tag. False only when a nested scan failed.
    static bool ScanFolder(const std::string& folder, bool subfolders, bool tagged,
                           std::vector<std::string>& list);
    // True when the source folder yields a picture; otherwise shows why and returns false.
    bool ValidateSourceFolder();

    const std::vector<GalleryRow>& Rows() const { return m_rows; }

protected:
    // Shared with the region gallery.
    bool LoadTemplates();
    Step MakeThumbnails(int quality);
    Step GeneratePages();
    Step WriteIndexPage();
    void ComposeStatistics();
    bool Fail(unsigned textId, unsigned captionId, const std::string& detail = {});
    // Makes the destination and its pictures' subfolder; false, with the reason in m_failDetail,
    // when one cannot be made or a link stands where one goes.
    bool MakeFolders();
    // A picture's copy or thumbnail could not be written: Failed, with both named in m_failDetail.
    Step PictureFailed(unsigned textId, const std::string& picture, const std::string& target);
    bool Cancel();
    bool Complete();
    // The overwrite rule for an existing target: Ok to write, Failed to skip, Cancelled to stop.
    Step MayWrite(const std::string& target);
    bool StopRequested();
    void SetStep(int position, unsigned statusId);
    void SetItemProgress(int start, std::size_t i, std::size_t n, unsigned statusId);
    void RememberSources();
    bool IsSourceFile(const std::string& path) const;
    // name + n + suffix for the first n ("" then 1, 2, ...) that is free in this export.
    std::string UniqueName(const std::string& prefix, const std::string& suffix, bool avoidIndexPage);
    std::vector<std::size_t> LiveRows() const;

    GallerySettings& m_settings;
    GalleryReporter& m_reporter;
    GalleryTemplates m_templates;
    std::vector<GalleryRow> m_rows;
    std::set<std::string> m_givenNames;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_sourceFiles; // device and inode
    int m_progress = 0;
    std::string m_failDetail; // what the message of a failed step adds

private:
    bool BuildFileList();
    Step CopyPictures();
    Step CopyOne(GalleryRow& row, std::size_t i, PicturePool& pool);
};
