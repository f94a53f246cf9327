#pragma once

#include "app/document/CDlgComments.h"
#include "organizer/LuminanceHistogram.h"
#include "organizer/ThumbnailModel.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What the information pane shows of one picture, made off the user-interface thread.
struct InfoPanePreview {
    std::uint64_t serial = 0;
    std::string path;
    QImage picture; // null when nothing loaded
    LuminanceHistogram histogram;
    std::string exifText;
    std::string iptcText;
};

// The comments of a multi-selection, read from the photo index.
struct InfoPaneComments {
    std::uint64_t serial = 0;
    std::vector<CommentRecord> records;
};

// The information pane's worker: one thread that loads the preview of a picture (the index's
// cache bitmap when the side is at most 128, else the JPEG reduced while decoding to no less than
// the side), counts its histogram and builds its EXIF and IPTC texts, and reads the comments of a
// selection. Only the newest request of each kind is kept: a newer one replaces one not yet begun.
// The callbacks run on the worker thread and must only post; the destructor stops and joins it.
class InfoPaneLoader {
public:
    using PreviewDone = std::function<void(std::shared_ptr<InfoPanePreview>)>;
    using CommentsDone = std::function<void(std::shared_ptr<InfoPaneComments>)>;

    InfoPaneLoader(PreviewDone previewDone, CommentsDone commentsDone);
    ~InfoPaneLoader();
    InfoPaneLoader(const InfoPaneLoader&) = delete;
    InfoPaneLoader& operator=(const InfoPaneLoader&) = delete;

    void LoadPreview(std::uint64_t serial, const std::string& path, int side);
    void ReadComments(std::uint64_t serial, std::vector<ThumbnailModel::SelectedItem> items);

    // The work itself, on the caller's thread.
    static std::shared_ptr<InfoPanePreview> MakePreview(std::uint64_t serial, const std::string& path, int side);
    static std::shared_ptr<InfoPaneComments> MakeComments(std::uint64_t serial,
                                                          const std::vector<ThumbnailModel::SelectedItem>& items);

private:
    struct PreviewJob {
        std::uint64_t serial;
        std::string path;
        int side;
    };
    struct CommentsJob {
        std::uint64_t serial;
        std::vector<ThumbnailModel::SelectedItem> items;
    };
    void Run();

    PreviewDone m_previewDone;
    CommentsDone m_commentsDone;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<PreviewJob> m_preview;
    std::optional<CommentsJob> m_comments;
    bool m_stop = false;
    std::thread m_thread; // last: started when everything above exists
};
