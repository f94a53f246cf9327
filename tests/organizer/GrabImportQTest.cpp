// The import of the browser's grab queue: records written in the queue's 1056-byte layout, pictures
// in the grabbed-images folder, albums, comments and sharing history in a test index.
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/GrabImport.h"

#include "annotation/JpegSectionFile.h"
#include "annotation/PathsAndFiles.h"
#include "index/GrabQueueFile.h"

#include <QImage>
#include <QtTest>

#include <filesystem>
#include <thread>

namespace {

// Callers append file names and the queue file name straight onto the returned folder.
// create_directories does nothing when it already exists.
std::string GrabFolder() {
    const std::string folder = GetGrabbedImagesFolder();
    std::filesystem::create_directories(folder);
    return folder;
}

// Appends one record to the folder's queue file. QVERIFY in a void helper only leaves the helper
// on failure, so the test goes on.
void Queue(const std::string& folder, const std::string& path, int album, const std::string& comment = {},
           const std::string& page = "https://example.org/page") {
    GrabRecord rec;
    rec.AlbumId = album;
    rec.FilePath = path;
    rec.RefersTo = page;
    rec.Comments = comment;
    rec.Source = "https://example.org/image.jpg";
    QVERIFY(GrabQueueFile::Append(folder + GrabQueueFile::kFileName, rec));
}

// Returns 0 for a path the index lacks, and the tests read 0 as "not indexed".
int32_t IdOf(const std::string& path) {
    int32_t id = 0;
    return GetFilesDB().GetImageId(path, id) ? id : 0;
}

// An unindexed path (id 0) is never reported as in an album.
bool InAlbum(int album, const std::string& path) {
    const int32_t id = IdOf(path);
    return id > 0 && GetFilesDB().IsImageInAlbum(album, id);
}

} // namespace

class GrabImportQTest : public QObject {
    Q_OBJECT
    int m_default = 0;

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        m_default = orgtest::AddAlbum("Default");
    }
    void threeRecordsReachTheirAlbums();
    void pictureTextsAndFormats();
    void recordsOutsideTheFolderAreLeftAlone();
    void theAlbumsTreeImportsOnAWorker();
    void appendsDuringImportsAreImportedOnce();
};

void GrabImportQTest::threeRecordsReachTheirAlbums() {
    const std::string folder = GrabFolder();
    const int trips = orgtest::AddAlbum("Trips");
    const std::string a = orgtest::WriteJpeg(folder + "three_a.jpg");
    const std::string b = orgtest::WriteJpeg(folder + "three_b.jpg");
    const std::string c = orgtest::WriteJpeg(folder + "three_c.jpg");
    Queue(folder, a, 0);
    Queue(folder, b, 0);
    Queue(folder, c, trips);
    // Records with album 0 go to the default album. The third record, the last one, names Trips,
    // and lastAlbum reports Trips.
    const GrabImportResult r = ImportGrabQueue(folder, m_default);
    QCOMPARE(r.linked, 3);
    QCOMPARE(r.lastAlbum, trips);
    QVERIFY(InAlbum(m_default, a) && InAlbum(m_default, b) && InAlbum(trips, c));
    for (const std::string& p : {a, b, c}) {
        std::vector<HistoryRecord> history;
        QVERIFY(GetFilesDB().GetHistory(p, history));
        QCOMPARE(int(history.size()), 1);
        // Each imported picture gets exactly one history record, whose Flags must be 8.
        QCOMPARE(history[0].Flags, 8);
    }
    // The queue file is removed once it is imported, so the second call below finds nothing and
    // links 0.
    QVERIFY(!std::filesystem::exists(folder + GrabQueueFile::kFileName));
    // an empty queue imports nothing
    QCOMPARE(ImportGrabQueue(folder, m_default).linked, 0);
}

void GrabImportQTest::pictureTextsAndFormats() {
    const std::string folder = GrabFolder();
    // a PNG saved under a .jpg name becomes a JPEG under the same name, then gets its comment
    const std::string png = folder + "png_named.jpg";
    QImage pixels(20, 10, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QVERIFY(pixels.save(QString::fromStdString(png), "PNG"));
    Queue(folder, png, 0, "from the web");
    // an empty comment leaves the picture's comment segment as it was
    const std::string commented = orgtest::WriteJpeg(folder + "commented.jpg");
    QVERIFY(WriteJpegComment(commented, "kept"));
    // A byte snapshot of the whole file, so any rewrite, not just a comment change, fails the
    // check below.
    const std::string before = orgtest::FileBytes(commented);
    Queue(folder, commented, 0, "");
    // an album id that names no album means the default album
    const std::string lost = orgtest::WriteJpeg(folder + "lost_album.jpg");
    // 987654 is not an album id made by these tests, so the record falls back to the default
    // album.
    Queue(folder, lost, 987654);
    // two records and a stray tail: the tail is ignored
    {
        // 100 bytes are appended raw after the three whole records queued above. They make a
        // partial record that must not stop the three from linking.
        std::string tail(100, 'x');
        FILE* f = std::fopen((folder + GrabQueueFile::kFileName).c_str(), "ab");
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    const GrabImportResult r = ImportGrabQueue(folder, m_default);
    QCOMPARE(r.linked, 3);
    const std::string converted = orgtest::FileBytes(png);
    // A JPEG starts with the bytes FF D8, the SOI marker.
    QVERIFY(converted.size() > 2 && uint8_t(converted[0]) == 0xFF && uint8_t(converted[1]) == 0xD8);
    QCOMPARE(CFilesDB::ReadJpegComment(png), std::string("from the web"));
    QVERIFY(InAlbum(m_default, png));
    QCOMPARE(orgtest::FileBytes(commented), before);
    QVERIFY(InAlbum(m_default, lost));
}

void GrabImportQTest::recordsOutsideTheFolderAreLeftAlone() {
    const std::string folder = GrabFolder();
    const std::string home = QDir::homePath().toStdString() + "/";
    const std::string outside = orgtest::WriteJpeg(home + "outside.jpg");
    // "../parent.jpg" resolves outside the grab folder even though its text starts with the
    // folder.
    const std::string parent = orgtest::WriteJpeg(folder + "../parent.jpg");
    const std::string linkTarget = orgtest::WriteJpeg(home + "target.jpg");
    // The link sits inside the folder but points outside, so its target must stay untouched and
    // unindexed.
    std::filesystem::create_symlink(linkTarget, folder + "link.jpg");
    const std::string bytes = orgtest::FileBytes(outside);
    Queue(folder, outside, 0, "changed");
    Queue(folder, folder + "../parent.jpg", 0, "changed");
    Queue(folder, folder + "link.jpg", 0, "changed");
    QCOMPARE(ImportGrabQueue(folder, m_default).linked, 0);
    for (const std::string& p : {outside, parent, linkTarget}) {
        // All three files came from WriteJpeg with the same arguments, so they share outside's
        // bytes. A match shows none got the "changed" comment.
        QCOMPARE(orgtest::FileBytes(p), bytes);
        QCOMPARE(IdOf(p), 0);
    }
    // The queue is consumed even when every record is refused.
    QVERIFY(!std::filesystem::exists(folder + GrabQueueFile::kFileName));

    // a picture swapped for a link to outside after the queue was taken is not followed
    const std::string first = orgtest::WriteJpeg(folder + "swap_first.jpg");
    const std::string swapped = orgtest::WriteJpeg(folder + "swap_second.jpg");
    Queue(folder, first, 0, "changed");
    Queue(folder, swapped, 0, "changed");
    // The swap happens when progress reaches 50 percent. The test expects only the first record to
    // link, so 50 must come between the two records.
    const GrabImportResult r = ImportGrabQueue(folder, m_default, [&](int percent) {
        if (percent == 50) {
            std::filesystem::remove(swapped);
            std::filesystem::create_symlink(outside, swapped);
        }
    });
    QCOMPARE(r.linked, 1);
    QVERIFY(InAlbum(m_default, first));
    QCOMPARE(orgtest::FileBytes(outside), bytes);
    QCOMPARE(IdOf(outside), 0);
    // Neither the link's name nor its target enters the index.
    QCOMPARE(IdOf(swapped), 0);
}

void GrabImportQTest::theAlbumsTreeImportsOnAWorker() {
    const std::string folder = GrabFolder();
    const int family = orgtest::AddAlbum("Family");
    const std::string picture = orgtest::WriteJpeg(folder + "tree_import.jpg");
    Queue(folder, picture, family);
    CAlbumsControl tree;
    // Fills the tree from the index so the Family album has an item that can become current.
    tree.FillFromIndex();
    int linked = -1;
    // The call returns 1 at once while the import runs on a worker. The callback later receives
    // the linked count, so the test waits for it.
    QCOMPARE(tree.ImportGrabbedImages([&linked](int n) { linked = n; }), 1);
    QTRY_COMPARE(linked, 1);
    QVERIFY(!tree.IsImporting());
    QCOMPARE(tree.LastImportAlbum(), family);
    // After the import, the tree selects the album of the last imported record.
    QVERIFY(tree.currentItem());
    QCOMPARE(tree.currentItem()->text(0), QStringLiteral("Family"));
    // no queue: nothing starts
    QCOMPARE(tree.ImportGrabbedImages(), 0);
}

void GrabImportQTest::appendsDuringImportsAreImportedOnce() {
    const std::string folder = GrabFolder();
    const int album = orgtest::AddAlbum("Busy");
    // A second thread appends 1000 records while this thread keeps importing. The total must come
    // out exact, with no record lost or imported twice.
    constexpr int kRecords = 1000;
    std::vector<std::string> paths;
    for (int i = 0; i < kRecords; ++i)
        paths.push_back(orgtest::WriteJpeg(folder + "busy_" + std::to_string(i) + ".jpg", 8, 8));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (const std::string& p : paths) {
            GrabRecord rec;
            rec.AlbumId = album;
            rec.FilePath = p;
            GrabQueueFile::Append(folder + GrabQueueFile::kFileName, rec);
        }
        // Set only after the last append, so the loop stops once every record is in the queue.
        written = true;
    });
    int linked = 0;
    while (!written)
        linked += ImportGrabQueue(folder, m_default).linked;
    writer.join();
    // A final import after join picks up records appended after the loop's last pass.
    linked += ImportGrabQueue(folder, m_default).linked;
    QCOMPARE(linked, kRecords);
    for (const std::string& p : paths) {
        std::vector<HistoryRecord> history;
        GetFilesDB().GetHistory(p, history);
        QCOMPARE(int(history.size()), 1);
        // One history record per picture confirms each was imported exactly once, whichever pass
        // took it.
        QVERIFY(InAlbum(album, p));
    }
}

PV_QTEST_MAIN(GrabImportQTest)
#include "GrabImportQTest.moc"
