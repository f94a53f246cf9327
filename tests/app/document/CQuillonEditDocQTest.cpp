/*
 * Qt Test cases that drive the picture-editing document through opening, saving, re-encoding and
 * closing real JPEG files in scratch directories, then check the files on disk and the rows of the
 * shared files index. Helpers in the anonymous namespace do two jobs: they make edits the way the
 * editor does (a tag, a quarter turn), and they read results back as tag counts, picture sizes,
 * thumbnail paths, inodes and index rows, so each slot can compare document state, file bytes and
 * index contents after one operation. Prompts objects supply dialog answers and record each
 * request in seen, or a prompt handler does this inside forked children. Cases that may hang or be
 * killed run in a forked child whose exit status carries the outcome. initTestCase must initialize
 * the index before any slot reaches GetFilesDB.
 */
#include "annotation/TagXmlFile.h"
#include "app/document/CDlgComments.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentView.h"
#include "app/document/ReadOnlyFile.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "index/PreparedImage.h"

#include "DocumentTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/JpegEncode.h"
#include "support/JpegTraits.h"
#include "support/TestIsolation.h"

using namespace doctest;

namespace {

// Turns the scratch directory made from hint into a QString, so test paths can be built by plain
// concatenation.
QString DocScratch(const char* hint) {
    return QString::fromStdString(pvtest::MakeScratchDir(hint));
}

// Every tag box is 30 by 12 at (x, y), defaulting to (4, 4); callers that need another size change
// fields on the result, as resizeAndQualityReencode does with width.
TagInfo Tag(const char* text, int x = 4, int y = 4) {
    TagInfo tag;
    tag.x = x;
    tag.y = y;
    tag.width = 30;
    tag.height = 12;
    tag.text = text;
    return tag;
}

// An edit as the editor view makes one.
void Annotate(CQuillonEditDoc& doc, const char* text) {
    // The flag is set only after the tag is in the note; slots such as openAsksToSaveChanges rely
    // on it to raise the save-changes prompt.
    QVERIFY(doc.m_note.AddTag(Tag(text)));
    doc.SetModifiedFlag(true);
}

// A quarter turn as the editor's rotate command leaves the document.
void RotateRight(CQuillonEditDoc& doc) {
    // The pixels, the output size and the note's tag places all turn together, so the document
    // stays consistent and the next save must re-encode.
    doc.m_image = doc.m_image.Rotated(1);
    // The output size follows the turn: 40 by 20 becomes 20 by 40, which is what
    // rotateThenSaveReencodesOnce reads back from the saved file.
    std::swap(doc.m_nOutWidth, doc.m_nOutHeight);
    doc.m_note.RotateRight();
    // This flag is what NeedsReencode reports after a turn; rotateThenSaveReencodesOnce checks
    // that the save clears it again.
    doc.m_bPixelsChanged = true;
    doc.SetModifiedFlag(true);
}

// Returns -1 when the file's note cannot be loaded, so an unreadable file is never mistaken for
// one with zero tags.
int TagCount(const QString& path) {
    CQuillNote note;
    if (!note.LoadFromFile(QFile::encodeName(path).toStdString(), false))
        return -1;
    return note.GetTagCount();
}

// An empty QSize on load failure makes any comparison with a real size fail.
QSize PictureSize(const QString& path) {
    platform::Image image;
    return image.Load(QFile::encodeName(path).toStdString()) ? image.Size() : QSize();
}

// Only a result of exactly 1 from the index counts as a thumbnail; any other result gives an empty
// string, and the flags are read but not used.
std::string ThumbnailOf(const QString& path) {
    std::string thumb;
    int32_t flags = 0;
    return GetFilesDB().GetThumbnailPath(QFile::encodeName(path).toStdString(), thumb, flags) == 1
               ? thumb
               : std::string();
}

// Gives 0 when stat fails; the inode tells whether the thumbnail file was kept or replaced by a
// new file with equal bytes.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A lookup that succeeds but yields rowid 0 or less still counts as not indexed.
bool Indexed(const QString& path) {
    int32_t rowid = 0;
    return GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid) && rowid > 0;
}

// A picture's texts as the index keeps them, one line each: flags, comment, caption, tags by place.
QStringList TextLines(int32_t flags, const std::string& comment, const std::string& caption,
                      const std::vector<std::pair<int32_t, std::string>>& tags) {
    // Flags and comment lines are always present; the caption line appears only when non-empty,
    // and empty tag texts are dropped. Example: flags 0, comment "first", no caption, tags (0,
    // "one") and (1, "two") give four lines, in that order.
    QStringList lines{QStringLiteral("flags %1").arg(flags),
                      QStringLiteral("comment ") + QString::fromStdString(comment)};
    if (!caption.empty())
        lines << QStringLiteral("caption ") + QString::fromStdString(caption);
    for (const auto& [place, text] : tags)
        if (!text.empty())
            lines << QStringLiteral("tag %1 ").arg(place) + QString::fromStdString(text);
    return lines;
}

// Both the index and fresh indexing pass their date through FormatDbDate, so equal dates give
// equal text.
QString StatusLine(int32_t size, const SYSTEMTIME& date) {
    return QStringLiteral("size %1 date ").arg(size) + QString::fromStdString(FormatDbDate(date));
}

// What the index holds of a picture: its texts, then its file's size and date.
QStringList RowsInIndex(const QString& path) {
    // Each way of failing gives a single marker line, so a QCOMPARE against RowsOfFile shows why
    // the rows differ.
    const auto db = GetFilesDB().GetDb();
    int32_t rowid = 0;
    ImageRecord rec;
    if (!db || !GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid) ||
        !db->get_image(rowid, rec))
        return {QStringLiteral("not indexed")};
    std::vector<TagRecord> rows;
    if (!db->get_tags(rowid, rows))
        return {QStringLiteral("no tag rows")};
    std::string caption;
    std::vector<std::pair<int32_t, std::string>> tags;
    for (const TagRecord& row : rows) {
        // Caption rows are told apart by their flag; every other row is a tag keyed by its
        // OrderId.
        if (row.Flags == kTagRowCaption)
            caption = row.TagText;
        else
            tags.emplace_back(row.OrderId, row.TagText);
    }
    // Sorting by place, then text, makes the result independent of the order in which the database
    // returns rows.
    std::sort(tags.begin(), tags.end());
    TagRecord comment;
    // The comment counts only when get_comment returns 1; otherwise it is empty, which matches a
    // file without a comment.
    const std::string commentText = db->get_comment(rowid, comment) == 1 ? comment.TagText : std::string();
    // The status line always comes last, so savedRowsAreThoseOfTheFile can drop it with mid and
    // compare texts alone.
    return TextLines(rec.Flags, commentText, caption, tags) << StatusLine(rec.FileSize, rec.FileDate);
}

// What indexing the file afresh gives, in the same lines.
QStringList RowsOfFile(const QString& path) {
    // A nonzero problem or an unread status means the file cannot serve as a reference, so one
    // marker line stands for it.
    const PreparedImage file = PrepareImage(QFile::encodeName(path).toStdString());
    if (file.problem != 0 || !file.statusRead)
        return {QStringLiteral("unreadable")};
    std::vector<std::pair<int32_t, std::string>> tags;
    // Places are numbered from 0 in the file's tag order, so equality with RowsInIndex holds only
    // when the index keeps the same 0-based OrderIds.
    for (size_t i = 0; i < file.tags.size(); ++i)
        tags.emplace_back(int32_t(i), file.tags[i]);
    return TextLines(file.flags, file.comment, file.caption, tags)
           << StatusLine(file.status.size, file.status.date);
}

// The open failure's text names the file, then the reason (without the system's words for it).
bool NamesFileAndReason(const QString& text, const QString& path, unsigned reason) {
    // Only the part of the reason string before its first %s is checked, since the system's text
    // goes where %s stands; if there is no %s, section returns the whole string.
    return text.startsWith(FormatString(IDS_OPEN_FAILED_FILE, path)) &&
           text.contains(LoadString(reason).section(QStringLiteral("%s"), 0, 0));
}

// Records what the document asks of its view.
struct FakeView : IDocumentView {
    // widget gives Widget() a real QWidget to return, matteAnswer is what the mat check answers,
    // and calls logs each request in order.
    QWidget widget;
    bool matteAnswer = true;
    QStringList calls;
    QWidget* Widget() override { return &widget; }
    void CommitTagsToNote() override { calls << "commit"; }
    // Returning matteAnswer lets a slot make the save or the share refuse at the mat check.
    bool CheckTagsInsideMatte(MatteCheck) override {
        calls << "matte";
        return matteAnswer;
    }
    void StopTagPresentation() override { calls << "stop tags"; }
    void SetSlideShowTimer(bool on) override { calls << (on ? "timer on" : "timer off"); }
    void OnDocumentUpdated() override { calls << "updated"; }
    void OnPictureOpened() override { calls << "opened"; }
    void ShowNoPicture() override { calls << "empty"; }
    void OnReload() override { calls << "reload"; }
};

} // namespace

// Each slot builds its own document and scratch files; the only shared state is the files index
// opened in initTestCase.
class CQuillonEditDocQTest : public QObject {
    Q_OBJECT

private slots:
    // Every later slot reads or writes the index, so a failure here is reported before any of them
    // runs.
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    // A picture that cannot be opened is named with the reason; the open picture, its note and its
    // changes stay.
    void failedOpenKeepsPictureNoteAndChanges_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<unsigned>("reason");
        // A valid PNG, so only the file's format is wrong, not its data.
        QImage png(8, 8, QImage::Format_RGB32);
        png.fill(Qt::red);
        QByteArray pngBytes;
        {
            QBuffer buffer(&pngBytes);
            buffer.open(QIODevice::WriteOnly);
            png.save(&buffer, "PNG");
        }
        QByteArray jpeg;
        {
            std::string bytes;
            QVERIFY(platform::Image(64, 48, Qt::darkCyan).EncodeJpeg(bytes, 90));
            jpeg = QByteArray::fromStdString(bytes);
        }
        // The frame header claims 7-bit samples: no decoder can read what follows.
        QByteArray badFrame = jpeg;
        // The search looks for the baseline frame marker; sof + 4 skips its two marker bytes and
        // two length bytes to reach the sample precision byte.
        const qsizetype sof = badFrame.indexOf("\xFF\xC0");
        // The marker cannot be at 0, where the start-of-image marker sits, so a hit must be
        // greater than 0.
        QVERIFY(sof > 0);
        badFrame[sof + 4] = 7;
        QTest::newRow("png named .jpg") << "file" << pngBytes << unsigned(IDS_NOT_JPEG);
        // The length is given explicitly because the literal holds a zero byte, at which a plain
        // const char* constructor would stop; the ten bytes end right after the JFIF identifier.
        QTest::newRow("jpeg start, then nothing")
            << "file" << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << unsigned(IDS_OPEN_INCOMPLETE);
        QTest::newRow("cut in the middle")
            << "file" << jpeg.left(jpeg.size() / 2) << unsigned(IDS_OPEN_INCOMPLETE);
        QTest::newRow("damaged frame header") << "file" << badFrame << unsigned(IDS_OPEN_DAMAGED);
        // Rows that are not "file" write no bytes: "missing" creates nothing and "folder" makes a
        // directory under the picture's name.
        QTest::newRow("missing file") << "missing" << QByteArray() << unsigned(IDS_OPEN_UNREADABLE);
        QTest::newRow("a folder named .jpg") << "folder" << QByteArray() << unsigned(IDS_OPEN_NOT_REGULAR);
    }
    void failedOpenKeepsPictureNoteAndChanges() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(unsigned, reason);
        const QString dir = DocScratch("open");
        const QString good = dir + "/good.jpg";
        const QString bad = dir + "/bad.jpg";
        // The good picture is opened and annotated first, so the failed open has state it must not
        // disturb.
        QVERIFY(MakeJpeg(good, 24, 16));
        if (kind == "file")
            QVERIFY(WriteBytes(bad, bytes));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(bad));

        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(good));
        Annotate(doc, "kept");
        // Pixels, packet and title are captured before the failed open and compared after it.
        const QImage pixels = doc.m_image.Pixels();
        const std::string packet = doc.m_note.GetPacketText();
        const QString title = doc.Title();

        // One IDOK answers the single error message the failed open is expected to show.
        Prompts prompts({IDOK});
        QVERIFY(!doc.OnOpenDocument(bad));
        QCOMPARE(prompts.seen.size(), 1);
        QVERIFY(NamesFileAndReason(prompts.seen[0].text, bad, reason));
        // The caption is the same for every reason row; only the text differs.
        QCOMPARE(prompts.seen[0].caption, LoadString(IDS_NOT_JPEG_CAPTION));
        QCOMPARE(doc.PathName(), good);
        QCOMPARE(doc.Title(), title);
        QCOMPARE(doc.m_image.Pixels(), pixels);
        QCOMPARE(doc.m_note.GetPacketText(), packet);
        // Still modified means the annotation made before the failed open is still pending.
        QVERIFY(doc.IsModified());
        // The kept picture still saves into its own file.
        QVERIFY(doc.SaveDocument());
        // One tag in the good file shows that the pending annotation went to the kept path, not to
        // bad.jpg.
        QCOMPARE(TagCount(good), 1);
    }

    // A FIFO named like a picture: every open refuses it at once instead of waiting for a writer
    // that never comes. Run in a child, so a hang ends there (the alarm) and not in the test runner.
    void fifoNamedLikeAPictureIsRefusedAtOnce() {
        const QString dir = DocScratch("fifo");
        const QString fifo = dir + "/x.jpg";
        // Mode 0600 and a result of 0 confirm that the FIFO exists before the child tries to open
        // it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const std::string path = QFile::encodeName(fifo).toStdString();

        // Only the child touches the FIFO; the parent just waits for its status.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // If any call blocks on the FIFO, SIGALRM ends the child after 20 seconds, and the
            // parent sees a non-exit status.
            alarm(20);
            // Each of the six checks below adds at most 1, so the exit status can never overflow
            // and 0 means all passed.
            int failures = 0;
            QStringList texts;
            // The handler answers IDOK to every message and records its text for the check below.
            SetPromptHandler([&texts](const PromptRequest& r) {
                texts << r.text;
                return int(IDOK);
            });
            CQuillonEditDoc doc;
            failures += doc.OnOpenDocument(fifo) ? 1 : 0;
            failures += doc.BeginOpenDocumentFile(fifo) ? 1 : 0;
            // Both open paths must show exactly one message each, and each must name the FIFO as
            // not a regular file.
            failures += texts.size() == 2 && NamesFileAndReason(texts[0], fifo, IDS_OPEN_NOT_REGULAR) &&
                                NamesFileAndReason(texts[1], fifo, IDS_OPEN_NOT_REGULAR)
                            ? 0
                            : 1;
            // The JPEG test, the note loader and the tag XML reader must also refuse the FIFO
            // rather than read it.
            failures += IsJpegFile(fifo) ? 1 : 0;
            CQuillNote note;
            failures += note.LoadFromFile(path, false) ? 1 : 0;
            std::string text;
            failures += ReadTagXmlFile(path, text) ? 1 : 0;
            // _exit ends the child without running atexit handlers or static destructors over its
            // forked copy of the parent's state.
            _exit(failures);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A status that is not a normal exit means the alarm fired, that is, some call blocked.
        QVERIFY2(WIFEXITED(status), "the child hung on the FIFO");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void damagedPacketStillOpensAndIsIndexed() {
        const QString dir = DocScratch("packet");
        const QString path = dir + "/broken.jpg";
        QVERIFY(MakeJpeg(path, 20, 10));
        std::string bytes = ReadBytes(path).toStdString();
        JpegSectionFile sections;
        QVERIFY(sections.ReadSections(bytes, JpegReadMetadata | JpegReadImage));
        const std::string junk = "<rdf:RDF><pvx:description><pvx:label x=\"1\" <<< &&& ";
        // A JPEG segment length is two big-endian bytes that count themselves, so a payload of n
        // bytes gives a length of n + 2.
        std::vector<std::uint8_t> data{std::uint8_t((junk.size() + 2) >> 8), std::uint8_t(junk.size() + 2)};
        data.insert(data.end(), junk.begin(), junk.end());
        QVERIFY(sections.CreateSection(JpegMarkerAPP9, data));
        QVERIFY(sections.WriteToBuffer(bytes));
        QVERIFY(WriteBytes(path, QByteArray::fromStdString(bytes)));

        CQuillonEditDoc doc;
        // No answers are given because none should be needed: the broken packet must not raise any
        // prompt.
        Prompts prompts;
        QVERIFY(doc.OpenDocumentFile(path));
        QVERIFY(prompts.seen.isEmpty());
        QCOMPARE(doc.m_image.Size(), QSize(20, 10));
        // The quality still comes out as 90 and the index entry is still made, so the damaged
        // segment stops neither the decode nor the indexing.
        QCOMPARE(doc.m_nJpegQuality, 90);
        QVERIFY(Indexed(path));
    }

    void annotationOnlySaveKeepsImageData() {
        const QString path = DocScratch("annot") + "/a.jpg";
        QVERIFY(MakeJpeg(path, 40, 30, "a comment"));
        // The scan data taken before the save is compared byte for byte afterwards, to prove that
        // only metadata was rewritten.
        const QByteArray scan = ScanData(ReadBytes(path));
        QVERIFY(!scan.isEmpty());

        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "first");
        QVERIFY(doc.SaveDocument());
        // After the save the document is clean, counts as current, and has re-encoded nothing.
        QVERIFY(!doc.IsModified());
        QVERIFY(doc.SavedCurrent());
        QCOMPARE(doc.ReencodeCount(), 0);
        QCOMPARE(ScanData(ReadBytes(path)), scan);
        QCOMPARE(TagCount(path), 1);
        // The file's JPEG comment survives the metadata rewrite.
        QCOMPARE(CFilesDB::ReadJpegComment(QFile::encodeName(path).toStdString()), std::string("a comment"));
    }

    // After a save the index holds what indexing the saved file afresh gives: flags, tag rows,
    // comment, size and date.
    void savedRowsAreThoseOfTheFile_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("flags");
        // The tags named here are those Annotate adds in the slot: "one" before the first save,
        // "two" before the second.
        const QStringList both{QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("tags added") << "add" << both << "first" << 0;
        // Removing the only tag leaves the picture marked kImageNotAnnotated in the index.
        QTest::newRow("tags removed to none")
            << "remove" << QStringList() << "first" << int(kImageNotAnnotated);
        // The file is no longer the one opened: written anew from the picture in memory, which
        // brings no comment of the other program's along.
        QTest::newRow("comment changed by another program") << "comment" << both << "" << 0;
        QTest::newRow("comment removed") << "uncomment" << both << "" << 0;
        QTest::newRow("saved under a new name") << "save as" << both << "first" << 0;
        // The save must recreate the index row that was removed before it.
        QTest::newRow("row gone from the index") << "forget" << both << "first" << 0;
        QTest::newRow("turned, so re-encoded") << "turn" << both << "first" << 0;
    }
    void savedRowsAreThoseOfTheFile() {
        QFETCH(QString, edit);
        QFETCH(QStringList, tags);
        QFETCH(QString, comment);
        QFETCH(int, flags);
        const QString dir = DocScratch("rows");
        const QString path = dir + "/p.jpg";
        const std::string file = QFile::encodeName(path).toStdString();
        QVERIFY(MakeJpeg(path, 40, 30, "first"));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // The first save sets up the baseline file and index rows that the second save then
        // changes.
        Annotate(doc, "one");
        QVERIFY(doc.SaveDocument());

        if (edit == "remove") {
            // Tag 0 is the only tag, so this edit leaves the note empty.
            QVERIFY(doc.m_note.RemoveTag(0));
            doc.SetModifiedFlag(true);
        } else {
            Annotate(doc, "two");
        }
        if (edit == "comment") {
            // Writing the comment behind the document's back is what makes this save ask once and
            // re-encode, as the two checks after the save expect.
            QVERIFY(WriteJpegComment(file, "second"));
        } else if (edit == "uncomment") {
            // As the comment dialog does it.
            QVERIFY(WriteCommentToFile(path, QString()));
            // After the dialog's own write, KeepOpenFile makes the save accept the changed file
            // without prompting; the uncomment row expects no prompt.
            doc.KeepOpenFile();
            GetFilesDB().SetComment(file, 0, std::string());
        } else if (edit == "forget") {
            GetFilesDB().RemoveImage(file);
            QVERIFY(!Indexed(path));
        } else if (edit == "turn") {
            RotateRight(doc);
        }
        // Only the "save as" row writes to q.jpg; every other row saves over p.jpg.
        const QString saved = edit == "save as" ? dir + "/q.jpg" : path;
        // IDYES answers the one prompt the comment row raises; the other rows must not use it.
        Prompts prompts({IDYES});
        QVERIFY(doc.OnSaveDocument(saved));
        QCOMPARE(prompts.seen.size(), edit == "comment" ? 1 : 0);
        // Only a turn or a foreign change to the file forces re-encoding; every other edit is
        // saved as annotation only.
        QCOMPARE(doc.ReencodeCount(), edit == "turn" || edit == "comment" ? 1 : 0);

        const QStringList inIndex = RowsInIndex(saved);
        // The index rows after the save must equal what indexing the saved file afresh yields.
        QCOMPARE(inIndex, RowsOfFile(saved));
        std::vector<std::pair<int32_t, std::string>> expected;
        // Expected places run from 0 in list order, matching how RowsOfFile numbers the file's
        // tags.
        for (const QString& tag : tags)
            expected.emplace_back(int32_t(expected.size()), tag.toStdString());
        // The status line is dropped, and no caption is expected, so only flags, comment and tags
        // are checked against the row's data.
        QCOMPARE(inIndex.mid(0, inIndex.size() - 1), TextLines(flags, comment.toStdString(), {}, expected));
    }

    void rotateThenSaveReencodesOnce() {
        const QString path = DocScratch("rotate") + "/r.jpg";
        QVERIFY(MakeJpeg(path, 40, 20, "kept through re-encoding"));
        const QByteArray original = ScanData(ReadBytes(path));

        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "tag");
        RotateRight(doc);
        // The turn alone must be enough for the document to report that the next save re-encodes.
        QVERIFY(doc.NeedsReencode());
        QVERIFY(doc.SaveDocument());
        QCOMPARE(doc.ReencodeCount(), 1);
        QVERIFY(!doc.m_bPixelsChanged);
        // The 40 by 20 source saves as 20 by 40.
        QCOMPARE(PictureSize(path), QSize(20, 40));
        const QByteArray rotated = ScanData(ReadBytes(path));
        QVERIFY(rotated != original);
        QCOMPARE(TagCount(path), 1);
        // The JPEG comment is carried through the re-encode too, not only through annotation-only
        // saves.
        QCOMPARE(CFilesDB::ReadJpegComment(QFile::encodeName(path).toStdString()),
                 std::string("kept through re-encoding"));

        // Another edit saves the annotation only.
        Annotate(doc, "second");
        QVERIFY(doc.SaveDocument());
        // The count stays 1 because m_bPixelsChanged was cleared by the first save, so this save
        // rewrites metadata only.
        QCOMPARE(doc.ReencodeCount(), 1);
        // The scan data equals that of the rotated save, so the second save left the image data
        // alone.
        QCOMPARE(ScanData(ReadBytes(path)), rotated);
        QCOMPARE(TagCount(path), 2);
    }

    // A re-encoding save keeps what the source says of its colours: its chroma sampling (turned with
    // the picture) and its colour profile, once.
    void reencodingSaveKeepsSamplingAndProfile_data() {
        // source and saved hold luma horizontal and vertical sampling factors: 1x1 is 4:4:4, 2x1
        // is 4:2:2 and 2x2 is 4:2:0; a turn swaps them, so 2x1 saves as 1x2, while a resize keeps
        // them.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QSize>("saved");
        QTest::newRow("4:4:4 turned") << QSize(1, 1) << "turn" << QSize(1, 1);
        QTest::newRow("4:4:4 halved") << QSize(1, 1) << "resize" << QSize(1, 1);
        QTest::newRow("4:2:2 turned") << QSize(2, 1) << "turn" << QSize(1, 2);
        QTest::newRow("4:2:0 halved") << QSize(2, 2) << "resize" << QSize(2, 2);
    }
    void reencodingSaveKeepsSamplingAndProfile() {
        QFETCH(QSize, source);
        QFETCH(QString, change);
        QFETCH(QSize, saved);
        const QString path = DocScratch("sampling") + "/s.jpg";
        pvtest::JpegEncodeOptions options;
        options.lumaH = source.width();
        options.lumaV = source.height();
        // The profile is compared byte for byte after the save, and must appear in exactly one
        // segment.
        options.icc = pvtest::FakeIccProfile("RGB ");
        QVERIFY(WriteBytes(path, QByteArray::fromStdString(pvtest::EncodeJpegRows(
                                     64, 32, 3, JCS_RGB, 90,
                                     [](int y, std::vector<unsigned char>& row) {
                                         // The byte at index x of row y is (x * 3 + y * 7) & 0xFF;
                                         // for example row 1, byte 2 gives 13, so the picture is
                                         // not flat.
                                         for (std::size_t x = 0; x < row.size(); ++x)
                                             row[x] = static_cast<unsigned char>(
                                                 (x * 3 + std::size_t(y) * 7) & 0xFF);
                                     },
                                     options))));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "tag");
        if (change == "turn") {
            RotateRight(doc);
        } else {
            // Halving the output size without a turn also forces one re-encode.
            doc.m_nOutWidth = 32;
            doc.m_nOutHeight = 16;
        }
        QVERIFY(doc.SaveDocument());
        QCOMPARE(doc.ReencodeCount(), 1);
        const pvtest::JpegTraits traits = pvtest::ReadJpegTraits(ReadBytes(path).toStdString());
        QVERIFY(traits.ok);
        QCOMPARE(QSize(traits.lumaH, traits.lumaV), saved);
        // The chroma factors are expected to be 1x1 both before and after the re-encode.
        QCOMPARE(QSize(traits.chromaH, traits.chromaV), QSize(1, 1));
        // Exactly one ICC segment means the profile was not written twice.
        QCOMPARE(traits.iccSegments, 1);
        QVERIFY(traits.icc == options.icc);
        QCOMPARE(TagCount(path), 1);
    }

    // The index gets the pixels the document holds: opening decodes once, an annotation-only save
    // keeps the thumbnail file, a re-encoding save makes it anew from memory.
    void openAndSaveDecodeOnce() {
        const QString path = DocScratch("decodes") + "/d.jpg";
        QVERIFY(MakeJpeg(path, 80, 40));

        CQuillonEditDoc doc;
        // Only the difference from this starting count is checked, so decodes by earlier slots do
        // not matter.
        const std::uint64_t before = platform::Image::DecodeCount();
        QVERIFY(doc.OpenDocumentFile(path));
        QCOMPARE(platform::Image::DecodeCount() - before, std::uint64_t(1));
        const std::string thumb = ThumbnailOf(path);
        QVERIFY(!thumb.empty());
        const QByteArray opened = ReadBytes(QString::fromStdString(thumb));
        QVERIFY(!opened.isEmpty());
        // The inode is recorded to tell later whether the thumbnail file itself was kept.
        const ino_t inode = InodeOf(thumb);

        Annotate(doc, "only words");
        QVERIFY(doc.SaveDocument());
        QCOMPARE(doc.ReencodeCount(), 0);
        QCOMPARE(platform::Image::DecodeCount() - before, std::uint64_t(1));
        QCOMPARE(ReadBytes(QString::fromStdString(thumb)), opened);
        // Same bytes and same inode: the annotation-only save left the thumbnail file untouched.
        QCOMPARE(InodeOf(thumb), inode);
        QCOMPARE(TagCount(path), 1);

        RotateRight(doc);
        QVERIFY(doc.SaveDocument());
        QCOMPARE(doc.ReencodeCount(), 1);
        // Still one decode after the re-encode, so the new thumbnail was made from the pixels in
        // memory rather than by reading the saved file.
        QCOMPARE(platform::Image::DecodeCount() - before, std::uint64_t(1));
        // The thumbnail keeps its path but its content changes.
        QCOMPARE(ThumbnailOf(path), thumb);
        QVERIFY(ReadBytes(QString::fromStdString(thumb)) != opened);
        platform::Image turned;
        QVERIFY(turned.Load(thumb));
        // The 80 by 40 picture turned a quarter is taller than it is wide, and its thumbnail must
        // be too.
        QVERIFY(turned.Height() > turned.Width());
    }

    void resizeAndQualityReencode() {
        const QString path = DocScratch("resize") + "/s.jpg";
        QVERIFY(MakeJpeg(path, 80, 60));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // narrow enough to stay where its place scales to on the half-size picture
        TagInfo scaled = Tag("scaled", 40, 30);
        scaled.width = 10;
        QVERIFY(doc.m_note.AddTag(scaled));
        doc.m_nOutWidth = 40;
        doc.m_nOutHeight = 30;
        // A new quality together with a new size makes both the copy and the save re-encode.
        doc.m_nJpegQuality = 75;
        doc.SetModifiedFlag(true);
        // An upload copy leaves the open file alone.
        const QString copy = QFileInfo(path).path() + "/upload.jpg";
        const QByteArray before = ReadBytes(path);
        // The copy is written at the new size, while the open file's bytes stay as they were.
        QVERIFY(doc.ReencodePicture(copy));
        QCOMPARE(PictureSize(copy), QSize(40, 30));
        QCOMPARE(ReadBytes(path), before);
        QVERIFY(doc.SaveDocument());
        QCOMPARE(PictureSize(path), QSize(40, 30));
        // After the save the picture in memory has the new size as well.
        QCOMPARE(doc.m_image.Size(), QSize(40, 30));
        CQuillNote note;
        QVERIFY(note.LoadFromFile(QFile::encodeName(path).toStdString(), false));
        int32_t x = 0, y = 0;
        // The tag placed at (40, 30) on the 80 by 60 picture is stored at half those values, (20,
        // 15), on the 40 by 30 one.
        QVERIFY(note.GetStoredTagPos(0, x, y));
        QCOMPARE(x, 20);
        QCOMPARE(y, 15);
    }

    void oversizedPacketLeavesFileAndChanges() {
        const QString path = DocScratch("big") + "/big.jpg";
        QVERIFY(MakeJpeg(path, 30, 20));
        const QByteArray before = ReadBytes(path);
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        QVERIFY(doc.m_note.AddTag(Tag("small")));
        // An update that outgrows the segment is kept in the note, so only the save can refuse it.
        doc.m_note.UpdateTag(Tag(std::string(70000, 'x').c_str()), 0);
        doc.SetModifiedFlag(true);

        Prompts prompts({IDOK});
        QVERIFY(!doc.SaveDocument());
        QCOMPARE(prompts.seen.size(), 1);
        // The message starts with the save-failed text, a blank line, then the path.
        QVERIFY(prompts.seen[0].text.startsWith(LoadString(IDS_SAVE_FAILED) + "\n\n" + path));
        // The original bytes and the pending changes both survive the refused save.
        QCOMPARE(ReadBytes(path), before);
        QVERIFY(doc.IsModified());
        // Only big.jpg remains, so no temporary file was left behind.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"big.jpg"});
    }

    void fullFileSystemLeavesFileAndChanges_data() {
        QTest::addColumn<bool>("rotate");
        QTest::newRow("annotation only") << false;
        QTest::newRow("re-encoded") << true;
    }
    void fullFileSystemLeavesFileAndChanges() {
        QFETCH(bool, rotate);
        const QString path = DocScratch("full") + "/full.jpg";
        QVERIFY(MakeJpeg(path, 200, 150));
        const QByteArray before = ReadBytes(path);
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "does not fit");
        if (rotate)
            RotateRight(doc);

        // The file-size limit is set only in the child, which saves its forked copy of the
        // document; the parent's document and limits stay as they are.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // No file may grow past 1 KB in here: the temporary copy is cut short.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
            const bool saved = doc.SaveDocument();
            // Bit 1 means saved and bit 2 means still modified; the expected status 2 means the
            // save failed and the changes are kept.
            _exit((saved ? 1 : 0) | (doc.IsModified() ? 2 : 0));
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 2); // not saved, still modified
        QCOMPARE(ReadBytes(path), before);
        // After the failed write, neither a changed original nor a leftover temporary file may
        // exist.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"full.jpg"});
    }

    void readOnlyFileAsksAndKeepsItsMode_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yes") << int(IDYES) << true;
        QTest::newRow("no") << int(IDNO) << false;
    }
    void readOnlyFileAsksAndKeepsItsMode() {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        const QString path = DocScratch("readonly") + "/ro.jpg";
        QVERIFY(MakeJpeg(path, 30, 20));
        // Mode 0444 makes the save ask before overwriting.
        QVERIFY(SetMode(path, 0444));
        const QByteArray before = ReadBytes(path);

        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "on a read-only file");
        Prompts prompts({answer});
        QCOMPARE(doc.SaveDocument(), saved);
        QCOMPARE(prompts.seen.size(), 1);
        QCOMPARE(prompts.seen[0].caption, LoadString(IDS_READ_ONLY_CAPTION));
        // The prompt names the file in double quotes.
        QVERIFY(prompts.seen[0].text.contains("\"" + path + "\""));
        // Even a save the user agreed to leaves the mode at 0444.
        QCOMPARE(ModeOf(path), 0444u);
        // The changes stay pending only when the user declined.
        QCOMPARE(doc.IsModified(), !saved);
        if (saved)
            QCOMPARE(TagCount(path), 1);
        else
            QCOMPARE(ReadBytes(path), before);
    }

    // The save of a read-only picture the user agreed to overwrite dies half-way (the file-size
    // limit kills the child writing the temporary file): the picture is still read-only and whole,
    // as it was never made writable.
    void killedReadOnlySaveLeavesTheFileReadOnly_data() {
        QTest::addColumn<bool>("rotate");
        QTest::newRow("annotation only") << false;
        QTest::newRow("re-encoded") << true;
    }
    void killedReadOnlySaveLeavesTheFileReadOnly() {
        QFETCH(bool, rotate);
        const QString path = DocScratch("killed") + "/ro.jpg";
        QVERIFY(MakeJpeg(path, 200, 150));
        // The picture must be larger than the 1 KB limit, so writing its temporary copy is sure to
        // cross it.
        QVERIFY(ReadBytes(path).size() > 1024);
        QVERIFY(SetMode(path, 0444));
        const QByteArray before = ReadBytes(path);
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "killed while saving");
        if (rotate)
            RotateRight(doc);

        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // With the default action, crossing the limit kills the child with SIGXFSZ while it is
            // writing.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit noCore{0, 0};
            // A core limit of 0 keeps that kill from leaving a core file.
            setrlimit(RLIMIT_CORE, &noCore);
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            // IDYES agrees to overwrite the read-only file, so the save goes as far as writing.
            SetPromptHandler([](const PromptRequest&) { return int(IDYES); });
            doc.SaveDocument();
            // _exit(0) is reached only if the save never crossed the limit, in which case the
            // signal checks below fail.
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGXFSZ);
        // Mode and bytes unchanged after the kill show that the original was never made writable
        // or touched.
        QCOMPARE(ModeOf(path), 0444u);
        QCOMPARE(ReadBytes(path), before);
    }

    void saveAsOtherNameOfSameFileKeepsIt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("dot path") << "dot";
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("hard link") << "hardlink";
    }
    void saveAsOtherNameOfSameFileKeepsIt() {
        QFETCH(QString, how);
        const QString dir = DocScratch("same");
        const QString path = dir + "/x.jpg";
        QVERIFY(MakeJpeg(path, 30, 20));
        QString other;
        // A dot path, a symbolic link and a hard link each name the same file as path.
        if (how == "dot") {
            other = dir + "/./x.jpg";
        } else if (how == "symlink") {
            other = dir + "/link.jpg";
            QVERIFY(QFile::link(path, other));
        } else {
            other = dir + "/hard.jpg";
            // ::link makes a second directory entry for the same inode.
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "same file");
        QVERIFY(doc.OnSaveDocument(other));
        // The document keeps its original path when the target turns out to be the same file.
        QCOMPARE(doc.PathName(), path);
        QCOMPARE(PictureSize(path), QSize(30, 20));
        QCOMPARE(TagCount(path), 1);
        // The symbolic link stays a link, not replaced by a regular file.
        if (how == "symlink")
            QVERIFY(QFileInfo(other).isSymLink());
    }

    void saveAsCopiesSegmentsAndComment() {
        const QString dir = DocScratch("saveas");
        const QString path = dir + "/from.jpg";
        const QString copy = dir + "/to.jpg";
        QVERIFY(MakeJpeg(path, 30, 20, "carried"));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // The index comment is set to other text, yet the copy's comment row ends up as "carried",
        // the file's JPEG comment.
        QVERIFY(GetFilesDB().SetComment(QFile::encodeName(path).toStdString(), 0, "from the index") != 0);
        const QByteArray before = ReadBytes(path);
        Annotate(doc, "copied");
        QVERIFY(doc.OnSaveDocument(copy));
        QCOMPARE(doc.PathName(), copy);
        QCOMPARE(ReadBytes(path), before);
        // The copy has the same scan data as the original, so Save As did not re-encode.
        QCOMPARE(ScanData(ReadBytes(copy)), ScanData(before));
        QCOMPARE(TagCount(copy), 1);
        TagRecord row;
        int32_t rowid = 0;
        QCOMPARE(GetFilesDB().GetComment(QFile::encodeName(copy).toStdString(), rowid, row), 1);
        QCOMPARE(row.TagText, std::string("carried"));
    }

    void batchOfReadOnlyFiles_data() {
        QTest::addColumn<int>("firstAnswer");
        QTest::addColumn<int>("savedFiles");
        // Overwrite-all saves all three files; cancel and skip-all save none.
        QTest::newRow("overwrite all") << int(IDC_OVERWRITE_ALL) << 3;
        QTest::newRow("cancel") << int(IDCANCEL) << 0;
        QTest::newRow("skip all") << int(IDC_SKIP_ALL) << 0;
    }
    void batchOfReadOnlyFiles() {
        QFETCH(int, firstAnswer);
        QFETCH(int, savedFiles);
        const QString dir = DocScratch("batch");
        QStringList files;
        QList<QByteArray> before;
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
            files << dir + "/" + name;
            QVERIFY(MakeJpeg(files.last(), 20, 20));
            QVERIFY(SetMode(files.last(), 0444));
            before << ReadBytes(files.last());
        }
        CQuillonEditDoc doc;
        Prompts prompts({firstAnswer});
        // Batch mode with no remembered answers, so the first read-only file asks.
        doc.m_bBatch = true;
        doc.m_nBatchAnswers = 0;
        int saved = 0;
        // The organizer's loop: rotate each picture through the document, stop on the cancel bit.
        for (const QString& file : files) {
            QVERIFY(doc.OpenDocumentFile(file));
            RotateRight(doc);
            if (doc.SaveDocument())
                ++saved;
            else
                doc.SetModifiedFlag(false);
            if (doc.m_nBatchAnswers & kBatchCancelled)
                break;
        }
        doc.m_bBatch = false;
        // A single prompt across all three files: overwrite-all and skip-all are remembered, and
        // cancel ends the loop.
        QCOMPARE(prompts.seen.size(), 1);
        QCOMPARE(prompts.seen[0].buttons, PromptButtons::Overwrite);
        QCOMPARE(saved, savedFiles);
        for (int i = 0; i < files.size(); ++i) {
            // Every file keeps mode 0444, whether it was saved or not.
            QCOMPARE(ModeOf(files[i]), 0444u);
            if (savedFiles == 0)
                QCOMPARE(ReadBytes(files[i]), before[i]);
            else
                QCOMPARE(PictureSize(files[i]), QSize(20, 20));
        }
        QCOMPARE(bool(doc.m_nBatchAnswers & kBatchCancelled), firstAnswer == IDCANCEL);
    }

    void askBatchAnswerTable() {
        // kind is passed to AskBatchAnswer, dialog is the answer the prompt gives, result is the
        // expected return and bits the expected m_nBatchAnswers.
        struct Case {
            int kind;
            int dialog;
            int result;
            std::uint32_t bits;
        };
        const Case cases[] = {
            {1, IDC_OVERWRITE, 1, 0},
            {1, IDC_OVERWRITE_ALL, 1, kBatchOverwriteAll},
            {1, IDC_SKIP, 2, 0},
            {1, IDC_SKIP_ALL, 2, kBatchSkipAll},
            {1, IDCANCEL, -1, kBatchCancelled},
            {2, IDC_OVERWRITE_ALL, 1, kBatchMatteYesAll},
            {2, IDC_SKIP_ALL, 2, kBatchMatteNoAll},
            {3, IDC_OVERWRITE, -1, 0},
        };
        for (const Case& c : cases) {
            CQuillonEditDoc doc;
            // Outside batch mode the call returns 0, and the later seen count of 1 shows it did
            // not prompt.
            QCOMPARE(doc.AskBatchAnswer(c.kind), 0);
            doc.m_bBatch = true;
            Prompts prompts({c.dialog});
            QCOMPARE(doc.AskBatchAnswer(c.kind), c.result);
            QCOMPARE(doc.m_nBatchAnswers, c.bits);
            // Only the remembered yes answers are checked for a second call: it must return 1
            // without asking again.
            if (c.bits == kBatchOverwriteAll || c.bits == kBatchMatteYesAll) {
                QCOMPARE(doc.AskBatchAnswer(c.kind), 1); // remembered, not asked
                QCOMPARE(prompts.seen.size(), 1);
            }
        }
    }

    void openAsksToSaveChanges_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("tagsInFirst");
        QTest::newRow("yes saves") << int(IDYES) << true << 1;
        QTest::newRow("no drops") << int(IDNO) << true << 0;
        QTest::newRow("cancel stays") << int(IDCANCEL) << false << 0;
    }
    void openAsksToSaveChanges() {
        QFETCH(int, answer);
        QFETCH(bool, opened);
        QFETCH(int, tagsInFirst);
        const QString dir = DocScratch("ask");
        QVERIFY(MakeJpeg(dir + "/1.jpg", 20, 20));
        QVERIFY(MakeJpeg(dir + "/2.jpg", 20, 20));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(dir + "/1.jpg"));
        Annotate(doc, "pending");
        // The single answer goes to the save-changes prompt raised by opening a second file.
        Prompts prompts({answer});
        QCOMPARE(doc.OpenDocumentFile(dir + "/2.jpg"), opened);
        QCOMPARE(prompts.seen.size(), 1);
        QCOMPARE(TagCount(dir + "/1.jpg"), tagsInFirst);
        // Cancel leaves the document on the first file; yes and no both move on to the second.
        QCOMPARE(doc.PathName(), opened ? dir + "/2.jpg" : dir + "/1.jpg");
    }

    void saveAsksTheView_data() {
        QTest::addColumn<bool>("skipCommit");
        QTest::addColumn<bool>("matteAnswer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("calls");
        // The expected log order is stop tags, timer off, commit, then the mat check.
        QTest::newRow("boxes committed, mat checked")
            << false << true << true << QStringList{"stop tags", "timer off", "commit", "matte"};
        QTest::newRow("mat check cancels")
            << false << false << false << QStringList{"stop tags", "timer off", "commit", "matte"};
        QTest::newRow("template adoption skips both")
            << true << false << true << QStringList{"stop tags", "timer off"};
    }
    void saveAsksTheView() {
        QFETCH(bool, skipCommit);
        QFETCH(bool, matteAnswer);
        QFETCH(bool, saved);
        QFETCH(QStringList, calls);
        const QString path = DocScratch("view") + "/v.jpg";
        QVERIFY(MakeJpeg(path, 20, 20));
        const QByteArray before = ReadBytes(path);
        FakeView view;
        view.matteAnswer = matteAnswer;
        CQuillonEditDoc doc;
        doc.SetView(&view);
        QVERIFY(doc.OpenDocumentFile(path));
        // Opening tells the view "opened" and then "updated", before any save.
        QCOMPARE(view.calls, (QStringList{"opened", "updated"}));
        Annotate(doc, "boxed");
        // The folder presentation set here must be switched off by the save, as checked after it.
        doc.OnFolderPresentation();
        view.calls.clear();
        // Skipping the commit also skips the mat check, so the save goes ahead even though
        // matteAnswer is false; the flag is reset after the save.
        doc.m_bSkipCommit = skipCommit;
        QCOMPARE(doc.SaveDocument(), saved);
        QCOMPARE(view.calls, calls);
        QVERIFY(!doc.m_bSkipCommit);
        QVERIFY(!doc.m_bFolderSlideShow);
        QCOMPARE(doc.IsModified(), !saved);
        if (!saved)
            QCOMPARE(ReadBytes(path), before);
        doc.SetView(nullptr);
    }

    void fileRemovedBehindTheDocumentIsWrittenAnew() {
        const QString path = DocScratch("gone") + "/gone.jpg";
        QVERIFY(MakeJpeg(path, 24, 12));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Annotate(doc, "not lost");
        // Removing the file behind the document makes the save ask whether to write it anew or
        // save under another name.
        QVERIFY(QFile::remove(path));
        Prompts prompts({IDYES});
        QVERIFY(doc.SaveDocument());
        QCOMPARE(prompts.seen.size(), 1);
        // The prompt offers save-over or save-as, and IDYES writes the picture back under its old
        // path.
        QCOMPARE(prompts.seen[0].buttons, PromptButtons::SaveOverSaveAs);
        QCOMPARE(PictureSize(path), QSize(24, 12));
        QCOMPARE(TagCount(path), 1);
    }

    void confirmSaveBeforeShare_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("checkMat");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("matteAnswer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("tagsOnDisk");
        // A modified picture asks once; OK saves unless the view refuses at the mat check. An
        // unchanged one never asks, and only checkMat lets the mat answer decide.
        QTest::newRow("modified, ok saves") << true << false << int(IDOK) << true << true << 1;
        QTest::newRow("modified, cancel") << true << false << int(IDCANCEL) << true << false << 0;
        QTest::newRow("modified, mat refused") << true << false << int(IDOK) << false << false << 0;
        QTest::newRow("unchanged, mat checked") << false << true << int(IDOK) << false << false << 0;
        QTest::newRow("unchanged, no check") << false << false << int(IDOK) << false << true << 0;
    }
    void confirmSaveBeforeShare() {
        QFETCH(bool, modified);
        QFETCH(bool, checkMat);
        QFETCH(int, answer);
        QFETCH(bool, matteAnswer);
        QFETCH(bool, result);
        QFETCH(int, tagsOnDisk);
        const QString path = DocScratch("share") + "/s.jpg";
        QVERIFY(MakeJpeg(path, 20, 20));
        FakeView view;
        view.matteAnswer = matteAnswer;
        CQuillonEditDoc doc;
        doc.SetView(&view);
        QVERIFY(doc.OpenDocumentFile(path));
        if (modified)
            Annotate(doc, "shared");
        Prompts prompts({answer});
        QCOMPARE(doc.ConfirmSaveBeforeShare(checkMat), result);
        // The confirmation prompt appears only for a modified document.
        QCOMPARE(prompts.seen.size(), modified ? 1 : 0);
        QCOMPARE(TagCount(path), tagsOnDisk);
        doc.SetView(nullptr);
    }

    void templateTextReplacesTheAnnotation() {
        const QString path = DocScratch("template") + "/t.jpg";
        QVERIFY(MakeJpeg(path, 20, 20));
        CQuillonEditDoc source;
        QVERIFY(source.OpenDocumentFile(path));
        QVERIFY(source.m_note.AddTag(Tag("from the template")));
        QVERIFY(source.m_note.AddTag(Tag("second")));
        // The packet holds both tags; source is never saved, so the file on disk stays untouched.
        const std::string packet = source.m_note.GetPacketText();

        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // A null text must leave the document unchanged and not modified.
        doc.ApplyTemplateText(nullptr);
        QVERIFY(!doc.IsModified());
        doc.ApplyTemplateText(packet.c_str());
        QCOMPARE(doc.m_note.GetTagCount(), 2);
        QVERIFY(doc.IsModified());
        // Applying the template leaves the JPEG quality at 90.
        QCOMPARE(doc.m_nJpegQuality, 90);
    }

    void closeEmptiesTheDocument() {
        const QString path = DocScratch("close") + "/c.jpg";
        QVERIFY(MakeJpeg(path, 20, 20));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // After closing, the document has no picture or path, its title falls back to the
        // application title, and saving to the old path fails.
        doc.CloseImage();
        QVERIFY(!doc.HasPicture());
        QVERIFY(doc.PathName().isEmpty());
        QCOMPARE(doc.Title(), LoadString(AFX_IDS_APP_TITLE));
        QVERIFY(!doc.OnSaveDocument(path));
    }
};

// The included moc output is needed because the Q_OBJECT class is declared in this .cpp file.
PV_QTEST_MAIN(CQuillonEditDocQTest)
#include "CQuillonEditDocQTest.moc"
