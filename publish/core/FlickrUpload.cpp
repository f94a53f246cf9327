// The operations of the photo-sharing client that change the account or the user's files: uploads
// with ticket polling, notes from tags, sets, and the import of a photo's notes.

#include "publish/core/Flickr.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/CQuillNote.h"
#include "annotation/JpegSectionFile.h"
#include "annotation/TextEncodings.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/HttpClient.h"
#include "platform/Image.h"
#include "publish/core/FlickrCall.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Longest description, in bytes, that goes into the JPEG comment; CutUtf8 shortens longer ones.
constexpr std::size_t kMaxJpegComment = 65533;
// Text boxes made from imported notes: as wide as the note (at least this), one line high.
constexpr int kImportedBoxMinWidth = 40;
constexpr int kImportedBoxHeight = 20;

// Invalid UTF-8 becomes U+FFFD; line feeds become CR LF as tag texts hold them.
std::string TagTextFromNote(const std::string& text) {
    // Decoding through QString and encoding back replaces invalid sequences, so later steps only
    // see valid UTF-8.
    const std::string valid = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString();
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // Only a bare LF gets a CR: "a\nb" becomes "a\r\nb", and "a\r\nb" is left as it is.
        if (valid[i] == '\n' && (i == 0 || valid[i - 1] != '\r'))
            out += '\r';
        out += valid[i];
    }
    return out;
}

// A note's box clipped to a width x height picture; false when nothing of it is inside.
bool ClipToPicture(const FlickrNote& note, int width, int height, RegionInfo& region) {
    // Coordinates are clamped into 0..width or 0..height. For example, x = -10 and w = 30 on a
    // 100-wide picture gives left 0 and right 20, so the region is 20 wide.
    const auto clamp = [](std::int64_t v, int hi) { return int(std::clamp<std::int64_t>(v, 0, hi)); };
    // Right and bottom edges computed without overflow for any 64-bit input.
    const std::int64_t right = note.w > 0 && note.x <= INT64_MAX - note.w ? note.x + note.w : note.x;
    const std::int64_t bottom = note.h > 0 && note.y <= INT64_MAX - note.h ? note.y + note.h : note.y;
    const int left = clamp(note.x, width), top = clamp(note.y, height);
    const int r = clamp(right, width), b = clamp(bottom, height);
    if (r <= left || b <= top)
        return false;
    region = {left, top, r - left, b - top, RegionKindRect};
    return true;
}

// A file whose JPEG size cannot be read, or whose size is empty, fails here, so no note is ever
// scaled to a zero size.
bool PictureSize(const std::string& bytes, int& width, int& height) {
    QSize size;
    if (!platform::Image::ReadJpegSize(bytes, size) || size.isEmpty())
        return false;
    width = size.width();
    height = size.height();
    return true;
}

} // namespace

void ForwardUploadProgress(void* client, int percent) {
    // Maps the transfer's 0..100 onto 20..70 of the whole upload; 70..100 is left for the notes.
    // For example, 50% sent reports 45.
    static_cast<Flickr*>(client)->ReportProgress(20 + percent / 2);
}

void Flickr::ReportProgress(int percent) {
    if (m_progress)
        m_progress(m_progressData, percent);
}

bool Flickr::Upload(const std::string& path, const std::string& title, const std::string& description,
                    const std::string& tags) {
    // An earlier error is cleared first. Without a signed-in user name the upload stops with no
    // request sent.
    ClearError();
    if (m_userName.empty())
        return false;
    ReportProgress(20);
    FlickrCall call;
    // The order of the parameters is the order they are sent, and api_sig takes the second place.
    // With "async" set to 1 the answer holds a ticket id, which is read below, instead of a photo
    // id.
    call.Add("api_key", m_settings.apiKey)
        .AddSignature()
        .Add("async", 1)
        .Add("auth_token", m_token)
        .Add("description", AnsiToUtf8(description))
        .Add("title", AnsiToUtf8(title))
        .Add("tags", AnsiToUtf8(tags));

    HTTPRequest request;
    ServiceSettings::Prepare(request, m_settings.apiHost);
    request.m_options.cancel = m_cancel;
    request.Path = kUploadPath;
    // The multipart parts carry the raw values, so they must not be percent-encoded a second time.
    request.EncodeValues = false;
    call.ToParts(request, m_settings.sharedSecret);
    request.AddFilePart("photo", path);
    request.UploadProgress = ForwardUploadProgress;
    request.UploadProgressData = this;
    std::string body;
    if (!request.PostMultipart(body))
        return false;
    ReportProgress(70);

    const FlickrAnswer<std::string> ticket = ReadFlickrTicketId(body);
    if (!Accept(ticket))
        return false;
    // Cleared before waiting, so a failed or cancelled wait leaves no id of an earlier upload for
    // AddNote to use.
    m_lastPhotoId.clear();
    const std::string photoId = WaitForTicket(ticket.value);
    if (photoId.empty())
        return false;
    m_lastPhotoId = photoId;
    // Only after the photo id is known is it added to the edit address and used to create notes.
    // AddNotesFromFile relies on m_lastPhotoId being set just above.
    AddToEditUrl(photoId);
    return AddNotesFromFile(path);
}

std::string Flickr::WaitForTicket(const std::string& ticketId) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so the time spent in the polls themselves counts against
    // ticketWaitSeconds.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(m_settings.ticketWaitSeconds);
    std::chrono::milliseconds pause(1000);
    for (;;) {
        if (Cancelled())
            return {};
        bool failed = false;
        const std::string photoId = PollTicket(ticketId, failed);
        if (!photoId.empty())
            return photoId;
        // A ticket the service marks as failed, or a request or answer error, ends the wait at
        // once with an empty id.
        if (failed || m_error)
            return {}; // asking again cannot help
        // Sleep in short steps so a cancel ends the wait quickly.
        if (Clock::now() >= deadline)
            return {};
        // The sleep is capped at the deadline, so the last poll happens no later than the wait
        // allows.
        const Clock::time_point wake = std::min(Clock::now() + pause, deadline);
        while (Clock::now() < wake) {
            if (Cancelled())
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The pause grows 1, 2, 3, 4, 5 seconds and then stays at 5 seconds.
        pause = std::min(pause + std::chrono::milliseconds(1000), std::chrono::milliseconds(5000));
    }
}

// An empty id with failed still false means the ticket is pending, or that the request failed; in
// the latter case m_error tells which.
std::string Flickr::PollTicket(const std::string& ticketId, bool& failed) {
    ClearError();
    failed = false;
    FlickrCall call;
    call.Add("api_key", m_settings.apiKey).Add("method", "flickr.photos.upload.checkTickets").Add("tickets", ticketId);
    std::string body;
    if (!Exchange(call, Form::Query, body))
        return {};
    const FlickrAnswer<FlickrTicket> answer = ReadFlickrTicket(body);
    if (!Accept(answer))
        return {};
    failed = answer.value.failed;
    return answer.value.photoId;
}

// A single poll for callers that do not need to know whether the ticket failed.
std::string Flickr::CheckTicket(const std::string& ticketId) {
    bool failed = false;
    return PollTicket(ticketId, failed);
}

// The first id starts the address and later ids are appended with commas. For example, two uploads
// give ".../tools/uploader_edit.gne?ids=11,12".
void Flickr::AddToEditUrl(const std::string& photoId) {
    if (m_editUrl.empty())
        m_editUrl = ServiceSettings::Url(m_settings.apiHost, "/tools/uploader_edit.gne") +
                    "?ids=" + platform::UrlEncode(photoId);
    else
        m_editUrl += "," + platform::UrlEncode(photoId);
}

// Reads the file's tags, scaled to the picture's own pixel size, and adds each one as a note on
// m_lastPhotoId. The first tag that cannot be read or added stops the loop.
bool Flickr::AddNotesFromFile(const std::string& path) {
    ClearError();
    std::string bytes;
    CQuillNote note;
    int width = 0, height = 0;
    if (!platform::ReadWholeFile(path, bytes) || !note.LoadFromBytes(bytes, false) ||
        !PictureSize(bytes, width, height))
        return false;
    note.SetDisplaySize(width, height);
    note.SetImageSize(width, height);
    const int count = note.GetTagCount();
    // A file without tags counts as success.
    if (count < 1)
        return true;
    for (int i = 0; i < count; ++i) {
        TagInfo tag;
        if (!note.GetTag(i, tag))
            return false;
        const bool region = tag.region.type == RegionKindRect;
        // A rectangle tag is sent as its box. A point tag becomes a 10 x 10 box whose bottom edge
        // is at the point.
        const bool added = region ? AddNote(tag.region.left, tag.region.top, tag.region.width,
                                            tag.region.height, tag.text)
                                  : AddNote(tag.x, tag.y - 10, 10, 10, tag.text);
        if (!added)
            return false;
        // The notes fill 70..100. With 3 tags this reports 80, 90 and 100.
        ReportProgress(70 + (30 * (i + 1)) / count);
    }
    return true;
}

bool Flickr::AddNote(int x, int y, int width, int height, const std::string& text) {
    // The note is always put on m_lastPhotoId, so it belongs to the latest upload.
    FlickrCall call = SignedCall("flickr.photos.notes.add");
    call.Add("note_h", height)
        .Add("note_text", AnsiToUtf8(text))
        .Add("note_w", width)
        .Add("note_x", x)
        .Add("note_y", y)
        .Add("photo_id", m_lastPhotoId);
    std::string body;
    return Exchange(call, Form::Multipart, body) && Accept(ReadFlickrNoteAdded(body));
}

bool Flickr::CreateSet(const std::string& title, const std::string& description,
                       const std::string& primaryPhotoId) {
    ClearError();
    FlickrCall call = SignedCall("flickr.photosets.create");
    call.Add("description", AnsiToUtf8(description))
        .Add("primary_photo_id", primaryPhotoId)
        .Add("title", AnsiToUtf8(title));
    std::string body;
    // m_newSetId is only updated when the service accepts the new set.
    if (!Exchange(call, Form::Multipart, body))
        return false;
    const FlickrAnswer<std::string> answer = ReadFlickrCreatedSet(body);
    if (!Accept(answer))
        return false;
    m_newSetId = answer.value;
    return true;
}

bool Flickr::AddPhotoToSet(const std::string& photoId, const std::string& setId) {
    ClearError();
    FlickrCall call = SignedCall("flickr.photosets.addPhoto");
    call.Add("photoset_id", setId).Add("photo_id", photoId);
    std::string body;
    return Exchange(call, Form::Multipart, body) && Accept(ReadFlickrStat(body));
}

bool Flickr::ImportPhotoInfo(const FlickrPhoto& photo, const std::string& photoSecret,
                             const std::string& localPath) {
    // First fetches the photo's notes and description, then rewrites the local file with them as
    // tags and a JPEG comment, and indexes it.
    ClearError();
    FlickrCall call = SignedCall("flickr.photos.getInfo");
    call.Add("photo_id", photo.id).Add("secret", photoSecret);
    std::string body;
    if (!Exchange(call, Form::Query, body))
        return false;
    const FlickrAnswer<FlickrPhotoInfo> answer = ReadFlickrPhotoInfo(body);
    if (!Accept(answer))
        return false;

    std::string bytes;
    int width = 0, height = 0;
    // The notes are clipped to the local file's own size, which may differ from the photo's size
    // on the service.
    if (!platform::ReadWholeFile(localPath, bytes) || !PictureSize(bytes, width, height))
        return false;
    CQuillNote note;
    note.SetImageSize(width, height);
    note.SetDisplaySize(width, height);
    for (const FlickrNote& imported : answer.value.notes) {
        TagInfo tag;
        if (!ClipToPicture(imported, width, height, tag.region))
            continue;
        tag.text = Utf8ToAnsi(TagTextFromNote(imported.text));
        tag.x = tag.region.left;
        // The text box starts just under the note's region and is clamped to the last pixel row.
        tag.y = std::min(tag.region.top + tag.region.height, height - 1);
        // The box is at least kImportedBoxMinWidth wide, but no wider than the picture. For a note
        // 25 wide on a 300-wide picture the box is 40 wide; on a 30-wide picture it is 30.
        tag.width = std::min(std::max(tag.region.width, kImportedBoxMinWidth), width);
        tag.height = kImportedBoxHeight;
        if (!note.AddTag(tag))
            break; // the packet is full: the notes read so far are kept
    }
    if (!note.SaveToFile(localPath, localPath, false))
        return false;
    const std::string& description = answer.value.description;
    const bool commented =
        description.empty() || WriteJpegComment(localPath, CutUtf8(description, kMaxJpegComment));
    // Indexed once the file is complete, so the row holds its tags, comment, size and date; a row
    // already at the path is brought up to date.
    GetFilesDB().AddImageWithNote(localPath, width, height, &note, true, nullptr);
    return commented;
}
