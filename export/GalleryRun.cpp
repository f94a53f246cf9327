/*
 * Runs one gallery export on the worker thread, speaking to the screen only through the reporter.
 * RunExport loads the templates, builds the source list, records the sources' file identities,
 * then copies the pictures, makes thumbnails, writes the linked pages and the index, and composes
 * the statistics. Each picture is a row holding its source, copy, page and thumbnail names and a
 * dropped flag; steps after copying work on the rows not dropped. Steps return Ok, Failed or
 * Cancelled: a failure shows a message and the cancel page, a cancel only the cancel page.
 * Overwrite-all and skip-all answers are stored in the settings and hold for the rest of the run.
 */
#include "export/GalleryRun.h"

#include "annotation/CQuillNote.h"
#include "annotation/PathsAndFiles.h"
#include "annotation/StrList.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "export/GalleryPageWriter.h"
#include "export/GalleryReporter.h"
#include "export/GallerySettings.h"
#include "export/PictureResize.h"
#include "platform/AtomicFile.h"
#include "platform/FolderListing.h"
#include "platform/OutputFolder.h"

#include <QString>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The pictures left out that the complete page names one by one; more are counted.
constexpr std::size_t kLeftOutNamed = 10;

// Loads a string resource as a std::string.
std::string Text(unsigned id) {
    return LoadString(id).toStdString();
}

// Formats a string resource with the given arguments.
template <class... Args> std::string Format(unsigned id, Args... args) {
    return FormatString(id, args...).toStdString();
}

// Matches a .jpg or .jpeg suffix case-insensitively ("IMG.JPEG" matches, each character lowered
// before comparing with the lowercase extension); the name must be longer than four characters, so
// ".jpg" alone is refused.
bool IsJpegName(const std::string& name) {
    auto endsWith = [&](const char* ext, std::size_t n) {
        if (name.size() < n)
            return false;
        for (std::size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + k])) != ext[k])
                return false;
        return true;
    };
    return name.size() > 4 && (endsWith(".jpg", 4) || endsWith(".jpeg", 5));
}

// A picture whose note cannot be read counts as untagged.
bool HasTags(const std::string& path) {
    CQuillNote note;
    return note.LoadFromFile(path, false) && note.GetTagCount() > 0;
}

// The page of a copy: the copy's file name without its extension, then ".html"; a copy without a
// folder keeps its extension ("Trip.jpg.html"), as these galleries always named it.
std::string PageNameOf(const std::string& relativeCopy) {
    const std::size_t slash = relativeCopy.rfind('/');
    if (slash == std::string::npos)
        return relativeCopy + ".html";
    std::string name = relativeCopy.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot is kept, so "images/.jpg" gives ".jpg.html".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name + ".html";
}

// Device and inode identify a file whatever path reaches it.
std::pair<std::uint64_t, std::uint64_t> FileId(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

GalleryRun::GalleryRun(GallerySettings& settings, GalleryReporter& reporter)
    : m_settings(settings), m_reporter(reporter) {}

// The trailing slash is added first because every output path is built as DestinationFolder plus a
// name.
bool GalleryRun::RunExport() {
    try {
        AddTrailingSlash(m_settings.DestinationFolder);
        if (StopRequested())
            return Cancel();
        if (!LoadTemplates())
            return false;
        if (!BuildFileList())
            return false;
        // Source identities are taken before anything is written, so every later name can be
        // checked against them.
        RememberSources();

        SetStep(10, IDS_GALLERY_STATUS_COPY);
        if (StopRequested())
            return Cancel();
        // A failed copy step reports m_failDetail, set by MakeFolders or PictureFailed.
        if (Step s = CopyPictures(); s != Step::Ok)
            return s == Step::Cancelled
                       ? Cancel()
                       : Fail(IDS_GALLERY_COPY_FAILED, IDS_GALLERY_COPY_FAILED_CAPTION, m_failDetail);

        SetStep(30, IDS_GALLERY_STATUS_THUMBNAILS);
        if (StopRequested())
            return Cancel();
        if (Step s = MakeThumbnails(m_settings.Quality); s != Step::Ok)
            return s == Step::Cancelled ? Cancel()
                                        : Fail(IDS_GALLERY_THUMBNAILS_FAILED,
                                               IDS_GALLERY_THUMBNAILS_FAILED_CAPTION, m_failDetail);
        // These two steps already called Fail for their own failures, so a failure here only
        // returns false.
        if (Step s = GeneratePages(); s != Step::Ok)
            return s == Step::Cancelled ? Cancel() : false;
        if (Step s = WriteIndexPage(); s != Step::Ok)
            return s == Step::Cancelled ? Cancel() : false;
        return Complete();
    } catch (...) {
        return Fail(IDS_GALLERY_UNKNOWN_ERROR, IDS_GALLERY_UNKNOWN_ERROR_CAPTION);
    }
}

// Load reports through page which template failed; it starts as Index.
bool GalleryRun::LoadTemplates() {
    GalleryTemplates::Page page = GalleryTemplates::Index;
    TemplateProblem problem;
    std::string path;
    if (m_templates.Load(page, problem, path))
        return true;
    const bool index = page == GalleryTemplates::Index;
    std::string detail;
    // A failed load with no fault means the template file was not found at path.
    if (problem.fault == TemplateFault::None) {
        detail = Format(IDS_GALLERY_TEMPLATE_MISSING, path.c_str());
    } else {
        // The table is indexed by the fault's numeric value, so its order must follow
        // TemplateFault's.
        static const unsigned kReasons[] = {0,
                                            IDS_TEMPLATE_WRONG_KIND,
                                            IDS_TEMPLATE_TOO_MANY,
                                            IDS_TEMPLATE_STAR,
                                            IDS_TEMPLATE_COUNT,
                                            IDS_TEMPLATE_POSITIONAL,
                                            IDS_TEMPLATE_UNKNOWN,
                                            IDS_TEMPLATE_WIDTH,
                                            IDS_TEMPLATE_TRAILING};
        const std::string reason = Text(kReasons[static_cast<int>(problem.fault)]);
        detail = Format(IDS_GALLERY_TEMPLATE_REFUSED, path.c_str(), reason.c_str(),
                        static_cast<int>(problem.position));
    }
    // The failed template decides whether the message speaks of the index or of the pages.
    return index ? Fail(IDS_GALLERY_INDEX_FAILED, IDS_GALLERY_INDEX_FAILED_CAPTION, detail)
                 : Fail(IDS_GALLERY_PAGES_FAILED, IDS_GALLERY_PAGES_FAILED_CAPTION, detail);
}

// A non-empty caller list is taken as it is, neither sorted nor filtered; otherwise the source
// folder is scanned and the result sorted. An empty scan shows a message and the cancel page and
// returns false.
bool GalleryRun::BuildFileList() {
    std::vector<std::string> list;
    if (m_settings.fileList && !m_settings.fileList->empty()) {
        list = *m_settings.fileList;
    } else {
        m_reporter.SetStatusText(Text(IDS_GALLERY_STATUS_LIST));
        AddTrailingSlash(m_settings.SourceFolder);
        if (!ScanFolder(m_settings.SourceFolder, m_settings.SourceSubfoldersFlag, m_settings.TaggedFlag,
                        list))
            return Fail(IDS_GALLERY_FILE_LIST_FAILED, IDS_GALLERY_ERROR);
        if (list.empty()) {
            const std::string text = Format(IDS_GALLERY_NO_JPEG, m_settings.SourceFolder.c_str());
            m_reporter.ShowMessage(text, Text(IDS_GALLERY_WRONG_FOLDER));
            m_reporter.SetProgress(0);
            m_reporter.ShowEndPage(GalleryEndPage::Cancel);
            return false;
        }
        std::sort(list.begin(), list.end());
    }
    m_rows.clear();
    for (const std::string& path : list)
        m_rows.push_back({path, {}, {}, {}, {}, false});
    return true;
}

// The callback always returns true so the walk covers the whole tree; the result is the walker's
// own success.
bool GalleryRun::ScanFolder(const std::string& folder, bool subfolders, bool tagged,
                            std::vector<std::string>& list) {
    return platform::WalkFiles(folder, subfolders, [&](const std::string& path, const std::string& name) {
        if (IsJpegName(name) && (!tagged || HasTags(path)))
            list.push_back(path);
        return true;
    });
}

// Runs the same scan on a copy of the source folder without changing the settings, and tells the
// user why nothing would be exported: no tagged pictures or no JPEGs.
bool GalleryRun::ValidateSourceFolder() {
    std::vector<std::string> list;
    std::string folder = m_settings.SourceFolder;
    AddTrailingSlash(folder);
    if (!ScanFolder(folder, m_settings.SourceSubfoldersFlag, m_settings.TaggedFlag, list)) {
        m_reporter.ShowMessage(Text(IDS_GALLERY_FILE_LIST_FAILED), Text(IDS_GALLERY_ERROR));
        return false;
    }
    if (!list.empty())
        return true;
    if (m_settings.TaggedFlag)
        m_reporter.ShowMessage(Format(IDS_GALLERY_NO_TAGGED, folder.c_str()),
                               Text(IDS_GALLERY_NO_TAGGED_CAPTION));
    else
        m_reporter.ShowMessage(Format(IDS_GALLERY_NO_JPEG, folder.c_str()), Text(IDS_GALLERY_WRONG_FOLDER));
    return false;
}

void GalleryRun::RememberSources() {
    m_sourceFiles.clear();
    for (const GalleryRow& row : m_rows) {
        // A source given as a link counts as the link and as the picture it leads to.
        struct stat st {};
        // A source that cannot be stat'ed adds no identity.
        if (::stat(row.source.c_str(), &st) == 0)
            m_sourceFiles.insert(FileId(st));
        if (::lstat(row.source.c_str(), &st) == 0)
            m_sourceFiles.insert(FileId(st));
    }
}

bool GalleryRun::IsSourceFile(const std::string& path) const {
    // Outputs replace a link at their name, so what is there, not where it leads, is compared.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && m_sourceFiles.count(FileId(st)) > 0;
}

// The detail tells a destination that is a link apart from one that could not be made; RunExport
// shows it through the copy failure.
bool GalleryRun::MakeFolders() {
    const platform::OutputFolderResult made =
        platform::MakeOutputFolder(m_settings.DestinationFolder, m_settings.ImagesSubfolder);
    if (made)
        return true;
    m_failDetail = Format(made.code == platform::OutputFolderResult::Link ? IDS_OUTPUT_FOLDER_IS_LINK
                                                                          : IDS_OUTPUT_FOLDER_NOT_MADE,
                          made.path.c_str());
    return false;
}

// Tries prefix+suffix, then prefix1, prefix2 and so on: if "images/Trip.jpg" is taken,
// "images/Trip1.jpg" follows. A name is refused when given earlier in this run, when it is a
// source file, or, with avoidIndexPage, when its page would be the index page. The loop returns
// only a free name.
std::string GalleryRun::UniqueName(const std::string& prefix, const std::string& suffix,
                                   bool avoidIndexPage) {
    for (int n = 0;; ++n) {
        const std::string name = prefix + (n ? std::to_string(n) : std::string()) + suffix;
        // With a folder the page drops the extension, so "images/index.jpg" clashes with an index
        // named "index.html".
        const bool clashesWithIndex = avoidIndexPage && PageNameOf(name) == m_settings.IndexName;
        if (!m_givenNames.count(name) && !clashesWithIndex &&
            !IsSourceFile(m_settings.DestinationFolder + name)) {
            m_givenNames.insert(name);
            return name;
        }
    }
}

// Indices of the rows not dropped, in list order.
std::vector<std::size_t> GalleryRun::LiveRows() const {
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].dropped)
            live.push_back(i);
    return live;
}

bool GalleryRun::StopRequested() {
    return m_reporter.IsStopRequested();
}

// Progress never moves back: the larger of the current and the new position is shown.
void GalleryRun::SetStep(int position, unsigned statusId) {
    m_progress = std::max(m_progress, position);
    m_reporter.SetProgress(m_progress);
    m_reporter.SetStatusText(Text(statusId));
}

// Each item stage spans 20 points: start 30, item 3 of 8 gives 30 + 3·20/8 = 37. The 64-bit
// product avoids overflow; n is non-zero because callers call this only inside loops over n items.
void GalleryRun::SetItemProgress(int start, std::size_t i, std::size_t n, unsigned statusId) {
    m_reporter.SetStatusText(Format(statusId, static_cast<int>(i + 1), static_cast<int>(n)));
    const int position =
        start + static_cast<int>(static_cast<std::int64_t>(i) * 20 / static_cast<std::int64_t>(n));
    m_progress = std::max(m_progress, position);
    m_reporter.SetProgress(m_progress);
}

// Failed here means skip this target, and callers treat it as such. The order matters: the
// overwrite setting and a missing target allow writing, then skip-all, then overwrite-all, and a
// stop is checked before asking so no question appears after Cancel. Any other answer, IDCANCEL
// included, cancels.
GalleryRun::Step GalleryRun::MayWrite(const std::string& target) {
    if (m_settings.OverwriteFlag || !platform::OutputExists(target))
        return Step::Ok;
    if (m_settings.skipAll)
        return Step::Failed;
    if (m_settings.overwriteAll)
        return Step::Ok;
    if (StopRequested())
        return Step::Cancelled;
    switch (m_reporter.AskOverwrite(target, Format(IDS_GALLERY_ASK_OVERWRITE, target.c_str()))) {
    case IDC_OVERWRITE:
        return Step::Ok;
    case IDC_OVERWRITE_ALL:
        m_settings.overwriteAll = true;
        return Step::Ok;
    case IDC_SKIP:
        return Step::Failed;
    case IDC_SKIP_ALL:
        m_settings.skipAll = true;
        return Step::Failed;
    default:
        return Step::Cancelled;
    }
}

// With CopySize above 0 the pool encodes resized copies in the background; otherwise it gets no
// items and files are copied as they are. The lambda captures sources by value, so workers never
// touch m_rows.
GalleryRun::Step GalleryRun::CopyPictures() {
    if (!MakeFolders())
        return Step::Failed;
    const int size = m_settings.CopySize();
    const int quality = m_settings.Quality;
    const bool fitMatte = m_settings.MatteAutoResizeFlag;
    std::vector<std::string> sources;
    for (const GalleryRow& row : m_rows)
        sources.push_back(row.source);
    PicturePool pool(
        size > 0 ? sources.size() : 0,
        [sources, size, quality, fitMatte](std::size_t i) {
            EncodedPicture out;
            std::string bytes;
            out.ok = platform::ReadWholeFile(sources[i], bytes) &&
                     EncodeResizedPicture(bytes, size, quality, true, fitMatte, out.bytes);
            return out;
        },
        PicturePool::DefaultThreads());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (StopRequested())
            return Step::Cancelled;
        if (Step s = CopyOne(m_rows[i], i, pool); s != Step::Ok)
            return s;
        // Copying moves progress from 10 towards 30.
        SetItemProgress(10, i, m_rows.size(), IDS_GALLERY_STATUS_COPY_N);
    }
    return Step::Ok;
}

GalleryRun::Step GalleryRun::CopyOne(GalleryRow& row, std::size_t i, PicturePool& pool) {
    const std::string sub =
        m_settings.ImagesSubfolder.empty() ? std::string() : m_settings.ImagesSubfolder + "/";
    // Every copy gets ".jpg", a .jpeg source included; OutputTitle gets the 1-based row number.
    row.copy = UniqueName(sub + platform::OutputTitle(row.source, static_cast<int>(i) + 1), ".jpg", true);
    row.copyPath = m_settings.DestinationFolder + row.copy;
    // The page name comes from the copy name, so pages and copies pair one to one.
    row.page = PageNameOf(row.copy);
    const bool sized = m_settings.CopySize() > 0;
    const Step may = MayWrite(row.copyPath);
    if (may != Step::Ok) {
        if (sized)
            pool.Discard(i);
        // A skipped copy still returns Ok: the row stays live and later steps use whatever file is
        // at copyPath; its encoded result is discarded so the pool does not keep it.
        return may == Step::Failed ? Step::Ok : may;
    }
    if (!sized) {
        if (!platform::CopyToOutputFile(row.source, row.copyPath))
            return PictureFailed(IDS_GALLERY_PICTURE_NOT_WRITTEN, row.source, row.copyPath);
        // Only an unresized copy is matte-fitted in its file; resized copies get fitMatte in the
        // encoder.
        if (m_settings.MatteAutoResizeFlag)
            AutoResizeMatteInFile(row.copyPath);
        return Step::Ok;
    }
    const EncodedPicture copy = pool.Take(i);
    if (!copy.ok) {
        if (StopRequested())
            return Step::Cancelled;
        // No fails the run with the copy message; Yes drops the row and goes on without it.
        if (!m_reporter.AskContinue(Format(IDS_GALLERY_RESIZE_FAILED, row.source.c_str()),
                                    Text(IDS_GALLERY_RESIZE_FAILED_CAPTION)))
            return Step::Failed;
        row.dropped = true;
        return Step::Ok;
    }
    return platform::WriteOutputFile(row.copyPath, copy.bytes)
               ? Step::Ok
               : PictureFailed(IDS_GALLERY_PICTURE_NOT_WRITTEN, row.source, row.copyPath);
}

// Only live rows get thumbnails; the pool is indexed by position k in live, not by row index.
// Names carry "_t" and skip the index check, as thumbnails have no pages.
GalleryRun::Step GalleryRun::MakeThumbnails(int quality) {
    const std::vector<std::size_t> live = LiveRows();
    std::vector<std::string> sources;
    for (std::size_t r : live)
        sources.push_back(m_rows[r].source);
    const int size = m_settings.ThumbnailSize;
    PicturePool pool(
        sources.size(),
        [sources, size, quality](std::size_t i) {
            EncodedPicture out;
            std::string bytes;
            out.ok = platform::ReadWholeFile(sources[i], bytes) &&
                     EncodeResizedPicture(bytes, size, quality, false, false, out.bytes);
            return out;
        },
        PicturePool::DefaultThreads());
    const std::string sub =
        m_settings.ImagesSubfolder.empty() ? std::string() : m_settings.ImagesSubfolder + "/";
    for (std::size_t k = 0; k < live.size(); ++k) {
        if (StopRequested())
            return Step::Cancelled;
        GalleryRow& row = m_rows[live[k]];
        row.thumbnail = UniqueName(
            sub + platform::OutputTitle(row.source, static_cast<int>(live[k]) + 1) + "_t", ".jpg", false);
        const std::string target = m_settings.DestinationFolder + row.thumbnail;
        const Step may = MayWrite(target);
        // A skipped thumbnail discards its encoded result and keeps the existing file.
        if (may == Step::Cancelled)
            return may;
        if (may == Step::Failed) {
            pool.Discard(k);
        } else {
            const EncodedPicture thumb = pool.Take(k);
            if (!thumb.ok) {
                if (StopRequested())
                    return Step::Cancelled;
                if (!m_reporter.AskContinue(Format(IDS_GALLERY_RESIZE_FAILED, row.source.c_str()),
                                            Text(IDS_GALLERY_RESIZE_FAILED_CAPTION)))
                    return Step::Failed;
                // A row dropped here leaves the pages and the index although its copy was written.
                row.dropped = true;
            } else if (!platform::WriteOutputFile(target, thumb.bytes)) {
                return PictureFailed(IDS_GALLERY_THUMBNAIL_NOT_WRITTEN, row.source, target);
            }
        }
        // Thumbnails move progress from 30 towards 50.
        SetItemProgress(30, k, live.size(), IDS_GALLERY_STATUS_THUMBNAILS_N);
    }
    return Step::Ok;
}

// Pages link neighbours among live rows only, so dropped rows are bridged. With a single live
// picture its page is written without the overwrite check.
GalleryRun::Step GalleryRun::GeneratePages() {
    SetStep(50, IDS_GALLERY_STATUS_PAGES);
    if (StopRequested())
        return Step::Cancelled;
    const std::vector<std::size_t> live = LiveRows();
    const std::size_t n = live.size();
    const GalleryPageWriter writer(m_settings, m_templates);
    for (std::size_t k = 0; k < n; ++k) {
        if (StopRequested())
            return Step::Cancelled;
        const GalleryRow& row = m_rows[live[k]];
        const std::string target = m_settings.DestinationFolder + row.page;
        // A page that would replace a source fails the run, checked before any overwrite question.
        if (IsSourceFile(target)) {
            Fail(IDS_GALLERY_PAGES_FAILED, IDS_GALLERY_PAGES_FAILED_CAPTION,
                 Format(IDS_GALLERY_WOULD_REPLACE_SOURCE, target.c_str()));
            return Step::Failed;
        }
        if (n > 1) {
            const Step may = MayWrite(target);
            if (may == Step::Cancelled)
                return may;
            if (may == Step::Failed) {
                // A skipped page still advances progress.
                SetItemProgress(50, k, n, IDS_GALLERY_STATUS_PAGES_N);
                continue;
            }
        }
        const GalleryPicture picture{row.copyPath, row.copy};
        std::string text;
        // With three live rows: k 0 is the first page linking to live[1], k 1 a middle page, k 2
        // the last page linking back to live[1].
        if (n == 1)
            text = writer.WriteExportPage(picture);
        else if (k == 0)
            text = writer.WriteFirstPage(picture, m_rows[live[1]].page);
        else if (k + 1 < n)
            text = writer.WriteMiddlePage(picture, m_rows[live[k - 1]].page, m_rows[live[k + 1]].page);
        else
            text = writer.WriteLastPage(picture, m_rows[live[k - 1]].page);
        if (!platform::WriteOutputFile(target, text)) {
            Fail(IDS_GALLERY_PAGES_FAILED, IDS_GALLERY_PAGES_FAILED_CAPTION,
                 Format(IDS_GALLERY_PAGE_WRITE_FAILED, target.c_str()));
            return Step::Failed;
        }
        SetItemProgress(50, k, n, IDS_GALLERY_STATUS_PAGES_N);
    }
    return Step::Ok;
}

// A skipped index keeps the existing file and the run still completes.
GalleryRun::Step GalleryRun::WriteIndexPage() {
    SetStep(70, IDS_GALLERY_STATUS_INDEX);
    if (StopRequested())
        return Step::Cancelled;
    const std::string target = m_settings.GetIndexPath();
    if (IsSourceFile(target)) {
        Fail(IDS_GALLERY_INDEX_FAILED, IDS_GALLERY_INDEX_FAILED_CAPTION,
             Format(IDS_GALLERY_WOULD_REPLACE_SOURCE, target.c_str()));
        return Step::Failed;
    }
    const Step may = MayWrite(target);
    if (may != Step::Ok)
        return may == Step::Failed ? Step::Ok : may;
    std::vector<IndexCell> cells;
    // Cells follow the live rows, so dropped pictures have no index cell.
    for (std::size_t r : LiveRows())
        cells.push_back({m_rows[r].page, m_rows[r].thumbnail, m_rows[r].copyPath});
    const GalleryPageWriter writer(m_settings, m_templates);
    if (!platform::WriteOutputFile(target, writer.IndexText(cells))) {
        Fail(IDS_GALLERY_INDEX_FAILED, IDS_GALLERY_INDEX_FAILED_CAPTION,
             Format(IDS_GALLERY_INDEX_WRITE_FAILED, target.c_str()));
        return Step::Failed;
    }
    return Step::Ok;
}

// A destination shorter than four characters skips the folder size; otherwise it is shown in whole
// MiB (5,767,168 bytes shifted right by 20 give 5). The statistics take the live count twice and
// the count plus one.
void GalleryRun::ComposeStatistics() {
    const int n = static_cast<int>(LiveRows().size());
    const std::string& d = m_settings.DestinationFolder;
    if (d.size() < 4) {
        m_settings.statistics = Format(IDS_GALLERY_STATISTICS, n, n, n + 1);
    } else {
        const int megabytes = static_cast<int>(GetFolderSize(d) >> 20);
        m_settings.statistics = Format(IDS_GALLERY_STATISTICS_SIZE, megabytes, n, n, n + 1);
    }
    // a gallery with gaps says which pictures are missing from it
    m_settings.leftOut.clear();
    for (const GalleryRow& row : m_rows)
        if (row.dropped)
            m_settings.leftOut.push_back(row.source);
    const std::size_t left = m_settings.leftOut.size();
    if (left == 0)
        return;
    m_settings.statistics += "\r\n\r\n" + Format(IDS_GALLERY_LEFT_OUT, static_cast<int>(left));
    // At most ten left-out sources are named: with 13, ten paths follow and the last 3 are only
    // counted.
    for (std::size_t i = 0; i < std::min(left, kLeftOutNamed); ++i)
        m_settings.statistics += "\r\n" + m_settings.leftOut[i];
    if (left > kLeftOutNamed)
        m_settings.statistics +=
            "\r\n" + Format(IDS_GALLERY_LEFT_OUT_MORE, static_cast<int>(left - kLeftOutNamed));
}

// The detail goes on its own line after the text; progress is reset to 0 and the cancel page
// shown. It always returns false so callers can return its result.
bool GalleryRun::Fail(unsigned textId, unsigned captionId, const std::string& detail) {
    const std::string text = detail.empty() ? Text(textId) : Text(textId) + "\n" + detail;
    m_reporter.ShowMessage(text, Text(captionId));
    m_reporter.SetProgress(0);
    m_reporter.ShowEndPage(GalleryEndPage::Cancel);
    return false;
}

// Only stores the detail; RunExport's Fail shows it.
GalleryRun::Step GalleryRun::PictureFailed(unsigned textId, const std::string& picture,
                                           const std::string& target) {
    m_failDetail = Format(textId, picture.c_str(), target.c_str());
    return Step::Failed;
}

// Shows no message and leaves progress as it is.
bool GalleryRun::Cancel() {
    m_reporter.ShowEndPage(GalleryEndPage::Cancel);
    return false;
}

// Progress is set straight to 90, and the statistics are written into the settings before the
// complete page is requested.
bool GalleryRun::Complete() {
    m_progress = 90;
    m_reporter.SetProgress(90);
    ComposeStatistics();
    m_reporter.ShowEndPage(GalleryEndPage::Complete);
    return true;
}
