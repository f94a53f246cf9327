#include "organizer/InfoPaneLoader.h"

#include "annotation/IptcText.h"
#include "index/CFilesDB.h"
#include "organizer/InfoPaneTexts.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Image.h"

namespace {

constexpr int kCacheBitmapSide = 128;

QImage CacheBitmapOf(const std::string& path) {
    std::string thumbPath;
    int32_t flags = 0;
    if (GetFilesDB().GetThumbnailPath(path, thumbPath, flags) < 1)
        return {};
    platform::Image bitmap;
    if (!bitmap.Load(thumbPath))
        return {};
    return bitmap.Pixels();
}

QImage DecodedPreview(const std::string& bytes, int side) {
    platform::Image picture;
    platform::JpegDecodeHint hint;
    hint.boxWidth = side;
    hint.boxHeight = side;
    hint.oversample = 1;
    if (picture.LoadJpegData(bytes, hint) || picture.LoadData(bytes))
        return picture.Pixels();
    return {};
}

} // namespace

InfoPaneLoader::InfoPaneLoader(PreviewDone previewDone, CommentsDone commentsDone)
    : m_previewDone(std::move(previewDone)), m_commentsDone(std::move(commentsDone)),
      m_thread([this] { Run(); }) {}

InfoPaneLoader::~InfoPaneLoader() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void InfoPaneLoader::LoadPreview(std::uint64_t serial, const std::string& path, int side) {
    {
        std::lock_guard lock(m_lock);
        m_preview = PreviewJob{serial, path, side};
    }
    m_wake.notify_all();
}

void InfoPaneLoader::ReadComments(std::uint64_t serial, std::vector<ThumbnailModel::SelectedItem> items) {
    {
        std::lock_guard lock(m_lock);
        m_comments = CommentsJob{serial, std::move(items)};
    }
    m_wake.notify_all();
}

void InfoPaneLoader::Run() {
    for (;;) {
        std::optional<PreviewJob> preview;
        std::optional<CommentsJob> comments;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || m_preview || m_comments; });
            if (m_stop)
                return;
            // the selection's comments first: they are quick and the pane waits for them
            if (m_comments)
                comments.swap(m_comments);
            else
                preview.swap(m_preview);
        }
        if (comments && m_commentsDone)
            m_commentsDone(MakeComments(comments->serial, comments->items));
        if (preview && m_previewDone)
            m_previewDone(MakePreview(preview->serial, preview->path, preview->side));
    }
}

std::shared_ptr<InfoPanePreview> InfoPaneLoader::MakePreview(std::uint64_t serial, const std::string& path,
                                                             int side) {
    auto result = std::make_shared<InfoPanePreview>();
    result->serial = serial;
    result->path = path;
    std::string bytes;
    const bool read = platform::ReadWholeFile(path, bytes);
    if (side <= kCacheBitmapSide)
        result->picture = CacheBitmapOf(path);
    if (result->picture.isNull() && read)
        result->picture = DecodedPreview(bytes, std::max(side, 1));
    result->histogram = LuminanceHistogram::Count(result->picture);
    result->exifText = read ? ExifTextFromJpeg(bytes) : std::string();
    result->iptcText = read ? IptcTextFromJpeg(bytes) : std::string(kNoIptcData);
    return result;
}

std::shared_ptr<InfoPaneComments>
InfoPaneLoader::MakeComments(std::uint64_t serial, const std::vector<ThumbnailModel::SelectedItem>& items) {
    auto result = std::make_shared<InfoPaneComments>();
    result->serial = serial;
    CFilesDB& index = GetFilesDB();
    for (const ThumbnailModel::SelectedItem& item : items) {
        CommentRecord record;
        record.imageId = item.imageId;
        record.path = platform::PathText(item.path);
        int32_t imageId = item.imageId;
        TagRecord row;
        const int32_t found = index.GetComment(item.path, imageId, row);
        std::string text = found == 1 ? row.TagText : std::string();
        if (found == 1) {
            record.imageId = imageId;
            record.commentRowId = row.ROWID;
        }
        // what the file holds is what an added comment extends
        CFilesDB::ReadJpegComment(item.path, text);
        record.comment = QString::fromStdString(text);
        record.commentLength = CommentLength(record.comment);
        result->records.push_back(std::move(record));
    }
    return result;
}
