/*
 * Tests the Tools menu commands that export a picture's tags to an XML file and import them back,
 * driving a real frame through the Framed fixture. Each test makes pictures in a scratch folder
 * with MakePicture, triggers a command while a FileAnswer answers the file dialog, and then checks
 * the note's tags, the view's boxes and the document's modified flag. The tests cover a byte-exact
 * round trip, refitting to a picture of another size, imports at different zooms, the read limit
 * on long files, refused imports and a failed export.
 */
#include "ExchangeFixture.h"

#include "annotation/TagXmlFile.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

using namespace exchangetest;

namespace {

// These two tags are shared by the tests. The first has an empty region. The second has a rect
// region {100, 10, 60, 40} at (120, 40), and the rescale tests expect it doubled to (240, 80).
const std::vector<Tag> kTags = {
    {20, 20, {}, "Sea & sky"},
    {120, 40, {100, 10, 60, 40, RegionKindRect}, "Boat"},
};

// Answers the file dialog with `file`, keeping the name it proposed.
struct FileAnswer {
    // This is the path the dialog is made to select before it is accepted.
    QString file;
    // This holds the first selected file at the moment the dialog opened, which is the name the
    // command suggested.
    QString proposed;
    bool cancel = false;
    // The handler captures this, so the FileAnswer must stay alive and unmoved while the command
    // runs. The tests' inner braces end its life right after the trigger, which keeps it from
    // answering later dialogs.
    Dialogs dialogs{[this](QDialog& d) {
        // The cast assumes every dialog shown while this object lives is a QFileDialog.
        auto& fd = static_cast<QFileDialog&>(d);
        proposed = fd.selectedFiles().value(0);
        // The suggestion is recorded before cancel is checked, so even a cancelled dialog reports
        // its proposed name.
        if (cancel)
            return int(QDialog::Rejected);
        // Only the selection changes; accepting then hands `file` to the command as the user's
        // choice.
        fd.selectFile(file);
        return int(QDialog::Accepted);
    }};
};

// Any existing content is replaced. A failing QVERIFY or QCOMPARE here returns from this helper
// only, so the calling test goes on running.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// This copies every note tag in index order, so two snapshots compare equal only when the count,
// the order and each tag all match.
std::vector<TagInfo> NoteTags(Framed& e) {
    std::vector<TagInfo> tags;
    for (int i = 0; i < e.doc.m_note.GetTagCount(); ++i)
        tags.push_back(e.NoteTag(i));
    return tags;
}

} // namespace

class TagXmlQTest : public QObject {
    Q_OBJECT

private slots:
    // For each command, the test finds the edit menu bar's top-level menu that holds its action
    // and requires that menu to be Tools. Because no picture has been opened yet, both commands
    // must start disabled.
    void bothCommandsAreOnTheToolsMenu() {
        Framed e;
        for (int id : {ID_EXPORT_TAGS_XML, ID_IMPORT_TAGS_XML}) {
            QMenu* tools = nullptr;
            // If an action sits in several top-level menus, the last one found wins.
            for (QAction* top : e.frame->EditMenuBar()->actions())
                if (top->menu() && top->menu()->actions().contains(e.frame->Action(id)))
                    tools = top->menu();
            QVERIFY(tools);
            QCOMPARE(tools->title(), LoadString(IDS_MENU_TOOLS));
            QVERIFY(!e.Enabled(id));
        }
    }

    // Export writes the packet byte for byte; importing it after the tags were deleted brings back the
    // same tags at the same places.
    void exportThenImportGivesTheSameTags() {
        const std::string dir = pvtest::MakeScratchDir("roundtrip");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "beach.day.jpg", 200, 100, kTags, "Morning")));
        const std::vector<TagInfo> before = NoteTags(e);
        const QString xml = QString::fromStdString(dir) + "/saved.xml";
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_EXPORT_TAGS_XML);
            QCOMPARE(answer.dialogs.shown, 1);
            // The suggested name drops only the last extension, so "beach.day.jpg" becomes
            // "beach.day.xml" in the picture's folder.
            QCOMPARE(answer.proposed, QString::fromStdString(dir) + "/beach.day.xml");
        }
        // The exported file must equal the note's packet text byte for byte, with nothing added or
        // re-encoded.
        QCOMPARE(ReadBytes(xml), QByteArray::fromStdString(e.doc.m_note.GetPacketText()));

        // Clearing the note, reloading the view from it and saving leaves the picture with no
        // tags, so the import has to restore all of them.
        e.doc.m_note.Clear();
        e.view->LoadTagsFromNote();
        QVERIFY(e.doc.OnSaveDocument(e.doc.m_strPath));
        QCOMPARE(e.doc.m_note.GetTagCount(), 0);
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_IMPORT_TAGS_XML);
            QCOMPARE(answer.dialogs.shown, 1);
        }
        QCOMPARE(NoteTags(e), before);
        QCOMPARE(e.view->m_nBoxes, 3);
        // Box 1 is the "Boat" tag, back at its original x of 120.
        QCOMPARE(e.view->m_boxes[1].m_x, 120);
        QVERIFY(e.view->m_bShowCaption);
        // The import leaves the document modified; the command itself does not save.
        QVERIFY(e.doc.IsModified());
    }

    // A file made on a picture of another size is refitted: 200 x 100 into 400 x 200 doubles places.
    void anotherSizeIsRescaled() {
        const std::string dir = pvtest::MakeScratchDir("rescale");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "small.jpg", 200, 100, kTags)));
        const QString xml = QString::fromStdString(dir) + "/small.xml";
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_EXPORT_TAGS_XML);
        }
        // A 400 x 200 picture with no tags replaces the first one in the same frame, while the XML
        // was written for 200 x 100.
        QVERIFY(e.Open(MakePicture(dir, "large.jpg", 400, 200, {})));
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_IMPORT_TAGS_XML);
        }
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);
        // The scale is 400 / 200 = 2 on both axes, so (120, 40) becomes (240, 80).
        QCOMPARE(QPoint(e.NoteTag(1).x, e.NoteTag(1).y), QPoint(240, 80));
        // Every region field doubles too: {100, 10, 60, 40} becomes {200, 20, 120, 80}.
        QCOMPARE(e.NoteTag(1).region, (RegionInfo{200, 20, 120, 80, RegionKindRect}));
        QCOMPARE(e.view->m_boxes[1].m_x, 240);
        // The mat the view takes covers the whole picture.
        const IntRect mat = e.view->m_matte.GetRect();
        QVERIFY(mat.Width() >= 400 && mat.Height() >= 200);
    }

    // Imported below or above real size, the places are this picture's pixels: zooming afterwards
    // moves none of them, and the save stores them with the picture's own size.
    void anImportAtAnyZoomKeepsPicturePixels_data() {
        // One zoom is below real size and one above, so a mix-up between view and picture pixels
        // shows up in both directions.
        QTest::addColumn<float>("zoom");
        QTest::newRow("36 %") << 0.36f;
        QTest::newRow("200 %") << 2.0f;
    }

    void anImportAtAnyZoomKeepsPicturePixels() {
        QFETCH(float, zoom);
        const std::string dir = pvtest::MakeScratchDir("zoomed");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "small.jpg", 200, 100, kTags, "Morning")));
        const QString xml = QString::fromStdString(dir) + "/small.xml";
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_EXPORT_TAGS_XML);
        }
        const std::string large = MakePicture(dir, "large.jpg", 400, 200, {});
        QVERIFY(e.Open(large));
        QVERIFY(e.view->SetZoom(zoom));
        {
            FileAnswer answer;
            answer.file = xml;
            e.Trigger(ID_IMPORT_TAGS_XML);
        }
        // Each check requires picture-pixel places: the doubled tag 1, a caption at (20, 140) and
        // a stored matte of the whole 400 x 200 picture. The `when` text names the stage in
        // failure messages.
        auto expectPlaces = [&](CQuillNote& note, const char* when) {
            TagInfo tag;
            QVERIFY2(note.GetTag(1, tag), when);
            QVERIFY2(QPoint(tag.x, tag.y) == QPoint(240, 80),
                     qPrintable(QStringLiteral("%1: %2, %3").arg(when).arg(tag.x).arg(tag.y)));
            QVERIFY2(tag.region == (RegionInfo{200, 20, 120, 80, RegionKindRect}), when);
            CaptionInfo caption;
            QVERIFY2(note.GetCaption(caption) && QPoint(caption.x, caption.y) == QPoint(20, 140), when);
            QVERIFY2(note.GetStoredMatte() == (RECT{0, 0, 400, 200}), when);
        };
        // Read unscaled: the note's display size follows the zoom.
        auto inPixels = [&] {
            // The check works on a copy, so setting the display size to the picture's 400 x 200
            // leaves the document's note free to follow the zoom.
            CQuillNote note = e.doc.m_note;
            note.SetDisplaySize(400, 200);
            return note;
        };
        CQuillNote imported = inPixels();
        expectPlaces(imported, "imported");
        // The view's box is in zoomed pixels: at 36 % it is qRound(86.4) = 86, and at 200 % it is
        // 480.
        QCOMPARE(e.view->m_boxes[1].m_x, qRound(240 * zoom));

        // Each zoom change is followed by a commit from the view into the note, including one zoom
        // just off the import zoom. The places must stay exact after every step, so no rounding
        // from the view may creep into the note.
        for (const float step : {1.0f, zoom * 1.1f, 0.5f}) {
            QVERIFY(e.view->SetZoom(step));
            e.view->CommitTagsToNote();
            CQuillNote zoomed = inPixels();
            expectPlaces(zoomed, qPrintable(QString::number(step)));
        }

        Prompts prompts;
        e.Trigger(ID_FILE_SAVE);
        QVERIFY(!e.doc.IsModified());
        CQuillNote onDisk;
        // Reading the saved file back shows that the stored image size is the picture's own 400 x
        // 200, not a zoomed size.
        QVERIFY(onDisk.LoadFromFile(large, true));
        int32_t w = 0, h = 0;
        onDisk.GetStoredImageSize(w, h);
        QCOMPARE(QSize(w, h), QSize(400, 200));
        onDisk.SetImageSize(400, 200);
        expectPlaces(onDisk, "saved");
    }

    // Only the first 61440 bytes count: a packet followed by a long tail still imports.
    void aLongFileIsCutAt61440Bytes() {
        const std::string dir = pvtest::MakeScratchDir("long");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "source.jpg", 200, 100, kTags)));
        QByteArray packet = QByteArray::fromStdString(e.doc.m_note.GetPacketText());
        const QString xml = QString::fromStdString(dir) + "/long.xml";
        // The file holds the packet, then 70000 spaces, then a stray size element. That element
        // lies beyond the read limit, so it is never seen.
        WriteFile(xml, packet + QByteArray(70000, ' ') + "<pvx:size_x>5</pvx:size_x>");
        std::string text;
        QVERIFY(ReadTagXmlFile(QFile::encodeName(xml).toStdString(), text));
        // Exactly kTagXmlReadLimit bytes come back, not the file's full length.
        QCOMPARE(text.size(), kTagXmlReadLimit);

        QVERIFY(e.Open(MakePicture(dir, "target.jpg", 200, 100, {})));
        FileAnswer answer;
        answer.file = xml;
        e.Trigger(ID_IMPORT_TAGS_XML);
        // The cut text still holds the whole packet, so both tags import at their original places.
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);
        QCOMPARE(e.NoteTag(1).x, 120);
    }

    // Unreadable or unrelated files and a failed save change nothing.
    void importRefusals() {
        const std::string dir = pvtest::MakeScratchDir("refuse");
        const QString folder = QString::fromStdString(dir);
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "picture.jpg", 200, 100, kTags)));
        const std::vector<TagInfo> before = NoteTags(e);
        // This well-formed XML is not a tag packet, even though it contains one element name also
        // used in the long-file test.
        WriteFile(folder + "/unrelated.xml",
                  "<?xml version=\"1.0\"?><note><to>Tove</to><pvx:size_x>9</pvx:size_x></note>");
        Prompts prompts;
        // An unrelated file and a missing one must each give exactly one failure message with its
        // caption, and must leave the tags and the modified flag unchanged.
        for (const QString& file : {folder + "/unrelated.xml", folder + "/missing.xml"}) {
            prompts.texts.clear();
            FileAnswer answer;
            answer.file = file;
            e.Trigger(ID_IMPORT_TAGS_XML);
            QCOMPARE(prompts.texts, QStringList{LoadString(IDS_IMPORT_METADATA_FAILED)});
            QCOMPARE(prompts.captions.last(), LoadString(IDS_IMPORT_METADATA_FAILED_CAPTION));
            QCOMPARE(NoteTags(e), before);
            QVERIFY(!e.doc.IsModified());
        }

        // A changed picture whose save fails (its folder went away): no file is asked for.
        e.doc.SetModifiedFlag(true);
        // Renaming the scratch folder removes the picture's folder, so the save the import asks
        // for first must fail.
        QVERIFY(QDir().rename(folder, folder + "-gone"));
        prompts.texts.clear();
        // Every prompt is accepted, including the changed-file question; the save then fails and
        // the command stops before the file dialog.
        prompts.answers = {IDOK, IDOK, IDOK};
        FileAnswer answer;
        e.Trigger(ID_IMPORT_TAGS_XML);
        QCOMPARE(prompts.texts.first(), LoadString(IDS_CHANGED_FILE));
        QCOMPARE(answer.dialogs.shown, 0);
        QVERIFY(e.doc.IsModified());
        QCOMPARE(NoteTags(e), before);
    }

    // Writing into folders that don't exist makes the export fail after the dialog is accepted,
    // and the test expects exactly one failure message with its caption.
    void aFailedExportIsReported() {
        const std::string dir = pvtest::MakeScratchDir("exportfail");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "picture.jpg", 200, 100, kTags)));
        Prompts prompts;
        FileAnswer answer;
        answer.file = QString::fromStdString(dir) + "/no/such/folder/out.xml";
        e.Trigger(ID_EXPORT_TAGS_XML);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_EXPORT_METADATA_FAILED)});
        QCOMPARE(prompts.captions, QStringList{LoadString(IDS_EXPORT_METADATA_FAILED_CAPTION)});
    }
};

PV_QTEST_MAIN(TagXmlQTest)
#include "TagXmlQTest.moc"
