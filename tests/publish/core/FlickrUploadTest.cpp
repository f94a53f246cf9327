/*
 * Exercises uploads and imports of the photo-sharing client against the local service, using
 * generated JPEG files. Upload sends the file as a multipart request and polls its ticket with
 * checkTickets until it finishes, fails or the wait runs out. It then adds one note per tag saved
 * in the file, reporting progress between 20 and 100. Each finished upload's id joins the edit
 * address. ImportPhotoInfo goes the other way: a remote photo's notes and description become the
 * file's tags and comment segment, and the picture gets a row in the files index.
 */
#include "annotation/CQuillNote.h"
#include "annotation/JpegSectionFile.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/SecretStore.h"
#include "publish/core/Flickr.h"

#include "PhotoShareService.h"
#include "support/JpegEncode.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

using pvtest::ParamOf;
using pvtest::PhotoShareServer;
using UploadClock = std::chrono::steady_clock;

// Reads a file whole so bytes can be compared before and after an upload or import.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

// The text of the picture's comment segment, whole.
std::string CommentOf(const std::string& path) {
    JpegSectionFile file;
    EXPECT_TRUE(file.ReadFile(path, JpegReadMetadata));
    // 0xFE is the JPEG comment marker.
    const JpegSection* comment = file.FindSection(0xFE);
    if (!comment)
        return {};
    // The first two bytes of the section data are left out of the returned text.
    return std::string(comment->data.begin() + 2, comment->data.end());
}

// Writes an RGB JPEG, 320×240 by default and at quality 80, into a scratch folder. Row bytes
// follow (i*7 + y*3) & 0xFF, so the picture is not flat.
std::string UploadPicture(const std::string& name, int width = 320, int height = 240) {
    const std::string path = pvtest::MakeScratchDir("pictures") + "/" + name;
    std::ofstream(path, std::ios::binary) << pvtest::EncodeJpegRows(
        width, height, 3, JCS_RGB, 80, [](int y, std::vector<unsigned char>& row) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>((i * 7 + size_t(y) * 3) & 0xFF);
        });
    return path;
}

// Every tag gets a 60×20 label box at (x, y). The region defaults to a value-initialized
// RegionInfo; the upload test expects such a tag to become a 10×10 note box.
TagInfo Tag(int x, int y, const std::string& text, RegionInfo region = {}) {
    TagInfo tag;
    tag.x = x;
    tag.y = y;
    tag.width = 60;
    tag.height = 20;
    tag.text = text;
    tag.region = region;
    return tag;
}

std::string AnnotatedPicture(const std::vector<TagInfo>& tags) {
    const std::string path = UploadPicture("tagged.jpg");
    CQuillNote note;
    // Image and display sizes are equal, so tag coordinates are picture pixels.
    note.SetImageSize(320, 240);
    note.SetDisplaySize(320, 240);
    for (const TagInfo& tag : tags)
        EXPECT_TRUE(note.AddTag(tag));
    // Writes the tags into the picture file itself, which is the file then uploaded.
    EXPECT_TRUE(note.SaveToFile(path, path, false));
    return path;
}

struct Progress {
    std::vector<int> reports;
    // Records each reported percentage so tests can check its order and end points.
    static void Callback(void* data, int percent) { static_cast<Progress*>(data)->reports.push_back(percent); }
};

class FlickrUpload : public ::testing::Test {
public:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        site = std::make_unique<PhotoShareServer>();
        {
            std::lock_guard<std::mutex> guard(site->service.lock);
            // A token the service issued is stored first, so Login signs in through checkToken
            // without a page.
            ASSERT_TRUE(platform::StoreSecret("", "Token", site->service.StoreToken()));
        }
        client = std::make_unique<Flickr>();
        client->SetProgressCallback(&Progress::Callback, &progress);
        ASSERT_TRUE(client->Login());
        ASSERT_EQ(client->GetUserName(), "alice");
    }

    pvtest::PhotoShareService& Service() { return site->service; }

    std::unique_ptr<PhotoShareServer> site;
    std::unique_ptr<Flickr> client;
    Progress progress;
};

TEST_F(FlickrUpload, PartsInOrderFileIntactTicketPolledAndTagsBecomeNotes) {
    // Two polls answer not done and the third answers done, hence three checkTickets calls below.
    Service().ticketPollsBeforeDone = 2;
    const std::string path = AnnotatedPicture({Tag(40, 80, "first", {10, 20, 30, 40, RegionKindRect}),
                                               Tag(120, 40, "second \xC3\xA9\xE2\x82\xAC"),
                                               Tag(150, 150, "third", {200, 100, 50, 60, RegionKindRect})});
    ASSERT_TRUE(client->Upload(path, "Title \xC3\xA9", "A & B", "one two"));

    const std::vector<pvtest::PhotoCall> calls = Service().Calls();
    const auto upload = std::find_if(calls.begin(), calls.end(),
                                     [](const pvtest::PhotoCall& c) { return c.path == "/services/upload/"; });
    ASSERT_NE(upload, calls.end());
    // The part order is fixed, and the photo part comes last.
    EXPECT_EQ(upload->partNames, (std::vector<std::string>{"api_key", "api_sig", "async", "auth_token", "description", "title",
                                               "tags", "photo"}));
    EXPECT_EQ(ParamOf(upload->params, "async"), "1");
    EXPECT_EQ(ParamOf(upload->params, "title"), "Title \xC3\xA9");
    // The file goes up byte for byte, under its own file name.
    EXPECT_EQ(upload->fileBytes, ReadBytes(path));
    EXPECT_EQ(upload->fileName, "tagged.jpg");

    const auto polls = std::count_if(calls.begin(), calls.end(), [](const pvtest::PhotoCall& c) {
        return c.method() == "flickr.photos.upload.checkTickets";
    });
    EXPECT_EQ(polls, 3);
    const std::string id = client->GetLastPhotoId();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(client->GetEditUrl(), "https://" + site->Host() + "/tools/uploader_edit.gne?ids=" + id);

    const pvtest::PhotoShareService::Photo* photo = Service().FindPhoto(id);
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->notes.size(), 3u);
    const auto box = [](const pvtest::PhotoShareService::Note& n) { return std::vector<int>{n.x, n.y, n.w, n.h}; };
    EXPECT_EQ(box(photo->notes[0]), (std::vector<int>{10, 20, 30, 40}));
    // The tag at (120, 40) without a region becomes a 10×10 note at (120, 30). Tags with a region
    // send the region box unchanged.
    EXPECT_EQ(box(photo->notes[1]), (std::vector<int>{120, 30, 10, 10}));
    EXPECT_EQ(box(photo->notes[2]), (std::vector<int>{200, 100, 50, 60}));
    EXPECT_EQ(photo->notes[1].text, "second \xC3\xA9\xE2\x82\xAC"); // signed and sent as the same bytes

    // Reports rise from 20. After the upload reaches 70, the three notes bring 80, 90 and 100.
    ASSERT_GE(progress.reports.size(), 5u);
    EXPECT_EQ(progress.reports.front(), 20);
    EXPECT_TRUE(std::is_sorted(progress.reports.begin(), progress.reports.end()));
    const std::vector<int> tail(progress.reports.end() - 4, progress.reports.end());
    EXPECT_EQ(tail, (std::vector<int>{70, 80, 90, 100}));
    for (int p : progress.reports)
        EXPECT_TRUE(p >= 20 && p <= 100) << p;
}

TEST_F(FlickrUpload, PictureWithoutTagsStopsAtSeventyAndTwoUploadsShareTheEditAddress) {
    const std::string path = UploadPicture("plain.jpg");
    ASSERT_TRUE(client->Upload(path, "", "", ""));
    // With no tags, progress ends at 70.
    EXPECT_EQ(progress.reports.back(), 70);
    const std::string first = client->GetLastPhotoId();
    ASSERT_TRUE(client->Upload(path, "", "", ""));
    const std::string second = client->GetLastPhotoId();
    EXPECT_NE(first, second);
    // The client keeps each id it uploaded and joins them with commas in the edit address.
    EXPECT_EQ(client->GetEditUrl(),
              "https://" + site->Host() + "/tools/uploader_edit.gne?ids=" + first + "," + second);
}

TEST_F(FlickrUpload, TicketsThatNeverFinishOrFailEndTheUploadWithoutAnErrorRecord) {
    const std::string path = UploadPicture("p.jpg");
    // The one-second ticket wait is written before bounded is created, and bounded is the client
    // tested.
    FlickrSettings::WriteTicketWaitSeconds(1);
    Service().ticketsNeverDone = true;
    Flickr bounded;
    ASSERT_TRUE(bounded.Login());
    // Running out of wait fails the upload with no error record, no id and no edit address.
    EXPECT_FALSE(bounded.Upload(path, "", "", ""));
    EXPECT_FALSE(bounded.HasError());
    EXPECT_EQ(bounded.GetLastPhotoId(), "");
    EXPECT_EQ(bounded.GetEditUrl(), "");

    // A ticket the service gave up ends the wait at its first answer.
    Service().ticketsNeverDone = false;
    {
        std::lock_guard<std::mutex> guard(Service().lock);
        // complete=2 means the service gave up, so the upload stops after its first poll.
        Service().fixed["flickr.photos.upload.checkTickets"] =
            "<rsp stat=\"ok\"><uploader><ticket id=\"1\" complete=\"2\"/></uploader></rsp>";
    }
    const size_t before = Service().Calls().size();
    EXPECT_FALSE(client->Upload(path, "", "", ""));
    EXPECT_FALSE(client->HasError());
    EXPECT_EQ(Service().Calls().size(), before + 2); // the upload and one poll
}

TEST_F(FlickrUpload, NotSignedInOrMissingTicketOrFileSendsNothingUseful) {
    const std::string path = UploadPicture("p.jpg");
    Flickr signedOut;
    EXPECT_FALSE(signedOut.Upload(path, "", "", ""));
    // A client that never signed in sends nothing: the log holds only the fixture's checkToken.
    EXPECT_EQ(Service().Calls().size(), 1u); // only the fixture's sign-in

    // A missing file fails before any request is made.
    EXPECT_FALSE(client->Upload(path + ".missing", "", "", ""));
    EXPECT_EQ(Service().Calls().size(), 1u);

    // An upload answer with no ticket fails without an error record; an err answer records its
    // code.
    Service().fixed["upload"] = "<rsp stat=\"ok\"><nothing/></rsp>";
    EXPECT_FALSE(client->Upload(path, "", "", ""));
    EXPECT_FALSE(client->HasError());
    Service().fixed["upload"] = "<rsp stat=\"fail\"><err code=\"3\" msg=\"General upload failure\"/></rsp>";
    EXPECT_FALSE(client->Upload(path, "", "", ""));
    EXPECT_EQ(client->GetErrorCode(), 3);
}

TEST_F(FlickrUpload, NoteFailureStopsAtThatTagAfterTheUpload) {
    const std::string path = AnnotatedPicture({Tag(40, 80, "a", {10, 20, 30, 40, RegionKindRect}), Tag(100, 100, "b")});
    // The upload succeeds, then the first notes.add fails. The id and edit address remain, the
    // error is recorded and progress never passes 70.
    Service().fixed["flickr.photos.notes.add"] = "<rsp stat=\"fail\"><err code=\"1\" msg=\"Photo not found\"/></rsp>";
    EXPECT_FALSE(client->Upload(path, "", "", ""));
    EXPECT_FALSE(client->GetLastPhotoId().empty());
    EXPECT_NE(client->GetEditUrl().find(client->GetLastPhotoId()), std::string::npos);
    EXPECT_TRUE(client->HasError());
    EXPECT_EQ(progress.reports.back(), 70);
}

TEST_F(FlickrUpload, CreateASetThenAddToIt) {
    const std::string path = UploadPicture("p.jpg");
    ASSERT_TRUE(client->Upload(path, "", "", ""));
    const std::string first = client->GetLastPhotoId();
    ASSERT_TRUE(client->CreateSet("Trip \xC3\xA9", "Summer & sea", first));
    const std::string setId = client->GetNewSetId();
    ASSERT_FALSE(setId.empty());
    EXPECT_EQ(Service().sets.back().title, "Trip \xC3\xA9");
    EXPECT_EQ(Service().sets.back().description, "Summer & sea");

    ASSERT_TRUE(client->Upload(path, "", "", ""));
    // setStat is the stat the service returns when a photo is added to a set; upper-case OK is
    // accepted.
    Service().setStat = "OK";
    EXPECT_TRUE(client->AddPhotoToSet(client->GetLastPhotoId(), setId));
    EXPECT_EQ(Service().sets.back().photos, (std::vector<std::string>{first, client->GetLastPhotoId()}));

    Service().setStat = "fail";
    // A fail stat or an unknown set makes AddPhotoToSet return false; the unknown set records code
    // 1.
    EXPECT_FALSE(client->AddPhotoToSet(first, setId));
    EXPECT_FALSE(client->AddPhotoToSet(first, "no-such-set"));
    EXPECT_EQ(client->GetErrorCode(), 1);
    EXPECT_FALSE(client->CreateSet("x", "", "no-such-photo"));
    // A failed CreateSet keeps the previous new-set id.
    EXPECT_EQ(client->GetNewSetId(), setId);
}

class FlickrImport : public FlickrUpload {
public:
    void SetUp() override {
        FlickrUpload::SetUp();
        // The files index must be ready, because a successful import writes a row for the picture.
        ASSERT_EQ(GetFilesDB().Initialize(), 1);
        std::lock_guard<std::mutex> guard(Service().lock);
        // One remote photo, id 500 with secret s5; the tests pass that secret to ImportPhotoInfo.
        Service().photos = {{"500", "s5", "Remote", "Sunset \xC3\xA9 <b>", 3, {}, {}}};
        photo.id = "500";
    }
    FlickrPhoto photo;
};

TEST_F(FlickrImport, NotesBecomeTagsAndTheDescriptionTheComment) {
    // Four notes: one with an entity, one crossing the right and bottom edges of the 320×240
    // picture, one wholly outside it, and one with an invalid UTF-8 byte.
    Service().photos[0].notes = {{10, 20, 30, 40, "Hello &amp; bye"},
                                 {300, 200, 100, 100, "clipped"},
                                 {400, 400, 10, 10, "outside"},
                                 {5, 5, 10, 10, "bad \xFF utf"}};
    Service().photos[0].description = "Sunset &lt;b&gt;";
    const std::string path = UploadPicture("remote.jpg");
    ASSERT_TRUE(client->ImportPhotoInfo(photo, "s5", path));

    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, true));
    note.SetDisplaySize(320, 240);
    // The note that lies outside is dropped, leaving three tags.
    ASSERT_EQ(note.GetTagCount(), 3);
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.text, "Hello & bye");
    EXPECT_EQ(tag.region, (RegionInfo{10, 20, 30, 40, RegionKindRect}));
    EXPECT_EQ(tag.x, 10);
    // The label sits below the region: x = 10 and y = 20 + 40 = 60.
    EXPECT_EQ(tag.y, 60);
    ASSERT_TRUE(note.GetTag(1, tag));
    // The crossing note keeps its corner and is cut to 320 − 300 = 20 wide and 240 − 200 = 40
    // high.
    EXPECT_EQ(tag.region, (RegionInfo{300, 200, 20, 40, RegionKindRect}));
    ASSERT_TRUE(note.GetTag(2, tag));
    // The invalid byte is replaced, not dropped.
    EXPECT_EQ(tag.text, "bad \xEF\xBF\xBD utf");

    // The description's entities are decoded into the comment segment.
    EXPECT_EQ(CommentOf(path), "Sunset <b>");
    int32_t rowid = 0;
    EXPECT_TRUE(GetFilesDB().GetImageId(path, rowid));
    EXPECT_GT(rowid, 0);
}

TEST_F(FlickrImport, EmptyNotesStillIndexAndALongDescriptionIsCutOnACharacter) {
    std::string description;
    // The description reaches at least 70,000 bytes of three-byte characters, more than the
    // comment segment keeps.
    while (description.size() < 70000)
        description += "\xE2\x82\xAC"; // three bytes each
    Service().photos[0].description = description;
    const std::string path = UploadPicture("remote.jpg");
    ASSERT_TRUE(client->ImportPhotoInfo(photo, "s5", path));
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, true));
    EXPECT_EQ(note.GetTagCount(), 0);
    // 65532 bytes is exactly 21844 whole characters.
    const std::string comment = CommentOf(path);
    EXPECT_EQ(comment.size(), 65532u); // 65533 would split a character
    EXPECT_TRUE(comment == description.substr(0, 65532));
}

// The index row of an imported picture holds the file as the import left it: its tag, its comment,
// and its size and date, so a later Add to index finds the picture unchanged. A row left at the path
// by an earlier file is brought up to date the same way.
class FlickrImportIndexRow : public FlickrImport, public ::testing::WithParamInterface<bool> {};

TEST_P(FlickrImportIndexRow, HoldsTheFileAsImported) {
    Service().photos[0].notes = {{10, 20, 30, 40, "Kite"}};
    Service().photos[0].description = "Windy day";
    const std::string path = UploadPicture("remote.jpg");
    // With the parameter true the picture is indexed before the import, so the import must bring
    // an existing row up to date.
    if (GetParam()) {
        ASSERT_GT(GetFilesDB().AddImage(path), 0);
    }
    ASSERT_TRUE(client->ImportPhotoInfo(photo, "s5", path));

    int32_t rowid = 0;
    ASSERT_TRUE(GetFilesDB().GetImageId(path, rowid));
    ImageRecord row;
    ASSERT_TRUE(GetFilesDB().GetDb()->get_image(rowid, row));
    // The row's size must match the file as the import left it, compared as 32-bit unsigned
    // values.
    EXPECT_EQ(uint32_t(row.FileSize), uint32_t(ReadBytes(path).size()));
    EXPECT_TRUE(CFilesDB::IsUnchanged(row, path));
    TagRecord comment;
    EXPECT_EQ(GetFilesDB().GetComment(path, rowid, comment), 1);
    EXPECT_EQ(comment.TagText, "Windy day");
    std::vector<TagRecord> tags;
    ASSERT_TRUE(GetFilesDB().GetDb()->get_tags(rowid, tags));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].TagText, "Kite");
}

INSTANTIATE_TEST_SUITE_P(Picture, FlickrImportIndexRow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two cases New and IndexedBefore.
                             return std::string(info.param ? "IndexedBefore" : "New");
                         });

TEST_F(FlickrImport, ErrorAnswerLeavesTheFileByteIdentical) {
    const std::string path = UploadPicture("remote.jpg");
    const std::string before = ReadBytes(path);
    // A wrong secret draws an error answer, and the file must stay byte-identical.
    EXPECT_FALSE(client->ImportPhotoInfo(photo, "wrong-secret", path));
    EXPECT_TRUE(client->HasError());
    EXPECT_EQ(ReadBytes(path), before);
    // An answer without notes also fails, again with no write.
    Service().fixed["flickr.photos.getInfo"] = "<rsp stat=\"ok\"><photo><description>d</description></photo></rsp>";
    EXPECT_FALSE(client->ImportPhotoInfo(photo, "s5", path));
    EXPECT_EQ(ReadBytes(path), before);
    int32_t rowid = 0;
    // The picture must not have been indexed: either no id is found or it is not positive.
    EXPECT_FALSE(GetFilesDB().GetImageId(path, rowid) && rowid > 0);
}

} // namespace
