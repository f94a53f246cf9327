/*
 * Tests exporting the tagged regions of an open picture as separate JPEG files: the layout and
 * naming helpers, which tags produce files, independence from zoom, colour profiles, overwrite
 * questions, links in the output folder, and the export command's folder proposals and
 * preconditions. Each test builds a picture with MakePicture and opens it in a Framed editor. It
 * then calls the view's ExportRegions directly or triggers ID_EXPORT_REGIONS, and reads the
 * written files back with ReadRegionFile to check sizes, pixels and notes. Prompts and Dialogs
 * record what was asked and give scripted answers. Every test writes into fresh folders from
 * NewFolder, so one test's files never meet another's.
 */
#include "ExchangeFixture.h"

#include "annotation/PathsAndFiles.h"
#include "app/boxes/CTagRegion.h"
#include "app/editor/RegionExportLayout.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "app/widgets/FormatText.h"
#include "support/JpegTraits.h"

#include <QCheckBox>
#include <QColorSpace>
#include <QLineEdit>

#include <QDir>
#include <QFileInfo>

using namespace exchangetest;

namespace {

// A (region), B (no region), C (region) on a 200 x 100 picture.
const std::vector<Tag> kABC = {
    {20, 20, {100, 10, 60, 40, RegionKindRect}, "A"},
    {20, 50, {}, "B"},
    {20, 75, {10, 60, 30, 20, RegionKindRect}, "C"},
};

// One written region file as read back: its pixels, their size, and the note stored in it. pixel()
// uses image, which is declared below it; member function bodies may use members declared later.
struct RegionFile {
    QSize size;
    CQuillNote note;
    QRgb pixel(QPoint at) const { return image.Pixels().pixel(at); }
    platform::Image image;
};

// Loads the JPEG pixels, then the note from the same file. The note's display size is set to the
// file's own pixel size before any caption or mat is read from it.
RegionFile ReadRegionFile(const QString& path) {
    RegionFile f;
    f.image.LoadJpeg(QFile::encodeName(path).toStdString());
    f.size = f.image.Size();
    f.note.LoadFromFile(QFile::encodeName(path).toStdString(), true);
    f.note.SetDisplaySize(f.size.width(), f.size.height());
    return f;
}

// Allows up to 10 per channel, because JPEG compression shifts colours slightly. For example,
// (135, 55, 168) passes against (130, 60, 160), but (141, 60, 160) does not.
bool RegionNear(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 10 && std::abs(qGreen(a) - qGreen(b)) <= 10 &&
           std::abs(qBlue(a) - qBlue(b)) <= 10;
}

// Each call gives a new scratch folder, so a test's output never meets files left by another case.
QString NewFolder(const char* hint) {
    return QString::fromStdString(pvtest::MakeScratchDir(hint));
}

// Writes "old" so that a later ReadBytes(...) == "old" shows the file was kept rather than
// written. A failing QVERIFY here returns only from this helper; the test goes on, with the
// failure recorded.
void WriteMarker(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("old");
}

} // namespace

class RegionExportQTest : public QObject {
    Q_OBJECT

private slots:
    // For a 60 x 40 crop with a 40 x 10 caption below, the caption sits at (7, 47) and the mat
    // runs from (-5, -5) to (82, 105). A 100-wide crop with a 20-wide caption has its mat's right
    // edge at 105, five past the crop.
    void layoutOfRegionFiles() {
        // Below the picture: the mat widens only for a caption wider than the picture.
        RegionFileLayout below = LayoutRegionFile(60, 40, 40, 10, false);
        QCOMPARE(below.caption, QPoint(7, 47));
        QCOMPARE(below.matte, (IntRect{-5, -5, 60 + 5 + 17, 40 + 5 + 20 + 40}));
        below = LayoutRegionFile(100, 40, 20, 10, false);
        QCOMPARE(below.matte.right, 105);
        // Beside the picture (gallery pages).
        const RegionFileLayout beside = LayoutRegionFile(60, 40, 50, 30, true);
        QCOMPARE(beside.caption, QPoint(67, 27));
        QCOMPARE(beside.matte, (IntRect{-5, -5, 60 + 5 + 80 + 7, 40 + 5 + 10}));

        // A caption background distinct from the text colour is kept. Black on black becomes
        // white, and white on white becomes black.
        QCOMPARE(RegionCaptionBack(0x123456, 0), 0x123456u);
        QCOMPARE(RegionCaptionBack(0, 0), 0xFFFFFFu);
        QCOMPARE(RegionCaptionBack(0xFFFFFF, 0xFFFFFF), 0u);

        // The stem is cut at the first '.', so "beach.final.jpg" gives "beach". A name that starts
        // with '.' is kept whole.
        QCOMPARE(RegionExportStem("/p/beach.final.jpg"), QString("beach"));
        QCOMPARE(RegionExportStem("/p/beach"), QString("beach"));
        QCOMPARE(RegionExportStem("/p/.beach.jpg"), QString(".beach.jpg"));
    }

    // Runs once with a plain folder and once with a trailing '/'. Only A and C have regions, so
    // the files are named by tag index, 0 and 2, and B leaves no gap-filling file.
    void regionsOfTaggedBoxesOnlyWhateverTheFolderEnding() {
        for (const bool slash : {false, true}) {
            const QString dir = NewFolder("pictures");
            Framed e;
            QVERIFY(e.Open(MakePicture(dir.toStdString(), "picture.jpg", 200, 100, kABC)));
            const QString out = NewFolder("out");
            int answer = 0;
            QCOMPARE(e.view->ExportRegions(slash ? out + "/" : out, false, nullptr, &answer), 2);
            QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"Region_0.jpg", "Region_2.jpg"}));

            const RegionFile a = ReadRegionFile(out + "/Region_0.jpg");
            QCOMPARE(a.size, QSize(60, 40));
            // The crop's centre is the picture's (130, 30).
            QVERIFY(RegionNear(a.pixel({30, 20}), qRgb(130, 60, 160)));
            CaptionInfo caption;
            QVERIFY(a.note.GetCaption(caption));
            QCOMPARE(caption.text, std::string("A"));
            // The caption lands where LayoutRegionFile(60, 40, ...) placed it below the crop in
            // layoutOfRegionFiles.
            QCOMPARE(QPoint(caption.x, caption.y), QPoint(7, 47));
            const RECT mat = a.note.GetMatte();
            QCOMPARE(QPoint(mat.left, mat.top), QPoint(-5, -5));
            // Only the lower bound is checked: at least the 105 that the layout gives for this
            // crop.
            QVERIFY(mat.bottom >= 40 + 5 + 20 + 40);
            QCOMPARE(ReadRegionFile(out + "/Region_2.jpg").size, QSize(30, 20));
        }
    }

    // A region file is the region's piece of the picture in picture pixels, the same at any zoom:
    // nothing of the view's rounding reaches it.
    void aRegionFileIsTheSameAtAnyZoom_data() {
        QTest::addColumn<float>("zoom");
        QTest::newRow("half size") << 0.5f;
        QTest::newRow("0.3, sides that do not divide") << 0.3f;
        QTest::newRow("double size") << 2.0f;
    }
    // Exports once at the opening zoom and once after SetZoom. The two files must match pixel for
    // pixel, whatever the zoom.
    void aRegionFileIsTheSameAtAnyZoom() {
        QFETCH(float, zoom);
        const QString dir = NewFolder("zoom");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "big.jpg", 400, 200,
                                   {{20, 20, {101, 43, 97, 79, RegionKindRect}, "Z"}})));
        const QString real = NewFolder("realout");
        QCOMPARE(e.view->ExportRegions(real, false, nullptr, nullptr), 1);
        QVERIFY(e.view->SetZoom(zoom));
        const QString out = NewFolder("zoomout");
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, nullptr), 1);
        const RegionFile z = ReadRegionFile(out + "/Region_0.jpg");
        QCOMPARE(z.size, QSize(97, 79));
        // File (49, 37) shows picture (150, 80).
        QVERIFY(RegionNear(z.pixel({49, 37}), qRgb(150, 160, 230)));
        QCOMPARE(z.image.Pixels(), ReadRegionFile(real + "/Region_0.jpg").image.Pixels());
    }

    // A region file is a piece of the picture: it carries the picture's colour profile, at any zoom.
    void regionFilesCarryThePicturesColourProfile_data() {
        QTest::addColumn<float>("zoom");
        QTest::newRow("real size") << 1.0f;
        QTest::newRow("half size") << 0.5f;
    }
    void regionFilesCarryThePicturesColourProfile() {
        QFETCH(float, zoom);
        const std::string picture =
            MakePicture(NewFolder("profiled").toStdString(), "adobe.jpg", 200, 100, kABC);
        const std::string profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile().toStdString();
        {
            const QByteArray tagged = ReadBytes(QString::fromStdString(picture));
            QFile file(QString::fromStdString(picture));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(pvtest::WithIccProfile(tagged.toStdString(), profile)));
        }
        Framed e;
        QVERIFY(e.Open(picture));
        QVERIFY(e.view->SetZoom(zoom));
        const QString out = NewFolder("profiledout");
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, nullptr), 2);
        for (const char* name : {"/Region_0.jpg", "/Region_2.jpg"}) {
            const pvtest::JpegTraits traits = pvtest::ReadJpegTraits(ReadBytes(out + name).toStdString());
            QVERIFY(traits.ok);
            QVERIFY2(traits.icc == profile, name);
        }
    }

    void overwriteAnswersCarryOverToTheNextCall_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("firstKept");
        QTest::addColumn<int>("askedAgain"); // questions of a second call with the same answer
        QTest::addColumn<int>("writtenAgain");
        QTest::newRow("skip then overwrite") << QList<int>{IDC_SKIP, IDC_OVERWRITE} << 1 << true << 2 << 0;
        QTest::newRow("skip all") << QList<int>{IDC_SKIP_ALL} << 0 << true << 0 << 0;
        QTest::newRow("overwrite all") << QList<int>{IDC_OVERWRITE_ALL} << 2 << false << 0 << 2;
        QTest::newRow("cancel") << QList<int>{IDCANCEL} << 0 << true << 2 << 0;
    }
    // Both target files already exist as markers. With "skip then overwrite", Region_0 is kept and
    // Region_2 is written, so 1 is returned and answer ends as IDC_OVERWRITE. A second call with
    // that answer still asks twice, while the "all" answers ask nothing.
    void overwriteAnswersCarryOverToTheNextCall() {
        QFETCH(QList<int>, answers);
        QFETCH(int, written);
        QFETCH(bool, firstKept);
        QFETCH(int, askedAgain);
        QFETCH(int, writtenAgain);
        const QString dir = NewFolder("answers");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "picture.jpg", 200, 100, kABC)));
        const QString out = NewFolder("answersout");
        WriteMarker(out + "/Region_0.jpg");
        WriteMarker(out + "/Region_2.jpg");
        Prompts prompts;
        prompts.answers = answers;
        int answer = 0;
        QVERIFY(!e.doc.IsModified());
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, &answer), written);
        QCOMPARE(prompts.texts.size(), answers.size());
        QCOMPARE(prompts.texts.first(), FormatString(IDS_FILE_EXISTS, out + "/Region_0.jpg"));
        QCOMPARE(prompts.buttons.first(), PromptButtons::Overwrite);
        QCOMPARE(ReadBytes(out + "/Region_0.jpg") == "old", firstKept);
        // The caller's answer variable holds the last answer given, and the next call reads it.
        QCOMPARE(answer, answers.last());

        // The second call starts from the answer the first one left.
        for (const char* name : {"/Region_0.jpg", "/Region_2.jpg"})
            WriteMarker(out + name);
        prompts.texts.clear();
        prompts.answers = {IDC_SKIP, IDC_SKIP};
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, &answer), writtenAgain);
        QCOMPARE(prompts.texts.size(), askedAgain);
    }

    // With the overwrite flag set, the owner-read-only marker is replaced without a question, and
    // both regions count.
    void aReadOnlyFileIsMadeWritableAndReplaced() {
        const QString dir = NewFolder("ro");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "picture.jpg", 200, 100, kABC)));
        const QString out = NewFolder("roout");
        WriteMarker(out + "/Region_0.jpg");
        QFile(out + "/Region_0.jpg").setPermissions(QFileDevice::ReadOwner);
        Prompts prompts; // nothing is asked with the overwrite flag
        QCOMPARE(e.view->ExportRegions(out, true, nullptr, nullptr), 2);
        QVERIFY(prompts.texts.isEmpty());
        QCOMPARE(ReadRegionFile(out + "/Region_0.jpg").size, QSize(60, 40));
    }

    void captionColoursOfRegionFiles_data() {
        QTest::addColumn<uint>("back");
        QTest::addColumn<uint>("text");
        QTest::addColumn<uint>("written");
        QTest::newRow("black on black gets white") << 0u << 0u << 0xFFFFFFu;
        QTest::newRow("white on white gets black") << 0xFFFFFFu << 0xFFFFFFu << 0u;
        QTest::newRow("distinct colours kept") << 0x00C8FFC8u << 0x00000080u << 0x00C8FFC8u;
    }
    // The caption colours are set on the view before export. The file's background follows
    // RegionCaptionBack, and its text colour is written unchanged.
    void captionColoursOfRegionFiles() {
        QFETCH(uint, back);
        QFETCH(uint, text);
        QFETCH(uint, written);
        const QString dir = NewFolder("colours");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "picture.jpg", 200, 100, kABC)));
        e.view->m_crCaptionBack = back;
        e.view->m_crCaptionText = text;
        const QString out = NewFolder("coloursout");
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, nullptr), 2);
        const RegionFile f = ReadRegionFile(out + "/Region_2.jpg");
        QCOMPARE(uint(f.note.GetCaptionColor()), written);
        QCOMPARE(uint(f.note.GetCaptionTextColor()), text);
    }

    // With a list (the gallery's pages) the picture is copied first, named up to its first '.', and
    // captions stand beside the crops; the open picture itself is never written.
    void aListGetsThePictureCopyButNeverOverThePicture() {
        const QString dir = NewFolder("copy");
        const std::string path = MakePicture(dir.toStdString(), "beach.day.jpg", 200, 100, kABC);
        Framed e;
        QVERIFY(e.Open(path));
        const QByteArray original = ReadBytes(QString::fromStdString(path));

        const QString out = NewFolder("copyout");
        QStringList files;
        // With a file list, the copy of "beach.day.jpg" is named "beach.jpg" and comes first,
        // before the region files.
        QCOMPARE(e.view->ExportRegions(out + "/", false, &files, nullptr), 2);
        QCOMPARE(files, (QStringList{out + "/beach.jpg", out + "/Region_0.jpg", out + "/Region_2.jpg"}));
        QCOMPARE(ReadBytes(out + "/beach.jpg"), original);
        CaptionInfo caption;
        QVERIFY(ReadRegionFile(out + "/Region_0.jpg").note.GetCaption(caption));
        // (67, 27) is the beside position from layoutOfRegionFiles for a 60 x 40 crop.
        QCOMPARE(QPoint(caption.x, caption.y), QPoint(67, 27));

        // A folder whose "beach.jpg" is a link to the open picture, and the picture's own folder when
        // the picture is that name: the copy is left out, the picture stays byte for byte.
        const QString linked = NewFolder("linked");
        // "beach.jpg" in the output folder is a symbolic link to the open picture, so writing the
        // copy there would rewrite the picture itself.
        QVERIFY(QFile::link(QString::fromStdString(path), linked + "/beach.jpg"));
        files.clear();
        QCOMPARE(e.view->ExportRegions(linked, true, &files, nullptr), 2);
        QCOMPARE(files, (QStringList{linked + "/Region_0.jpg", linked + "/Region_2.jpg"}));
        QCOMPARE(ReadBytes(QString::fromStdString(path)), original);

        // A second picture is actually named beach.jpg and exported into its own folder, where the
        // copy's target is the picture.
        const std::string own = MakePicture(dir.toStdString(), "beach.jpg", 200, 100, kABC);
        QVERIFY(e.Open(own));
        const QByteArray ownBytes = ReadBytes(QString::fromStdString(own));
        files.clear();
        QCOMPARE(e.view->ExportRegions(dir, true, &files, nullptr), 2);
        QCOMPARE(files, (QStringList{dir + "/Region_0.jpg", dir + "/Region_2.jpg"}));
        QCOMPARE(ReadBytes(QString::fromStdString(own)), ownBytes);
    }

    // Links in the output folder are replaced, never written through; a picture whose name cut at its
    // first '.' leaves nothing gets a safe name, not a hidden one.
    void linksAndUnusableNamesInTheOutputFolder() {
        // The picture's name starts with '.', and the expected file list shows its copy named
        // picture_1.jpg.
        const QString dir = NewFolder("unsafe");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), ".hidden.jpg", 200, 100, kABC)));
        const QString outside = NewFolder("outside");
        WriteMarker(outside + "/private.jpg");
        const QByteArray marker = ReadBytes(outside + "/private.jpg");
        for (bool overwrite : {false, true}) {
            const QString out = NewFolder("unsafeout");
            // Two links point at one outside file, and a third, Region_2.jpg, points at a file
            // that does not exist. The export must write none of them through.
            for (const char* name : {"/Region_0.jpg", "/picture_1.jpg"})
                QVERIFY(QFile::link(outside + "/private.jpg", out + name));
            QVERIFY(QFile::link(outside + "/missing.jpg", out + "/Region_2.jpg"));
            Prompts prompts;
            prompts.answers = {IDC_OVERWRITE_ALL};
            QStringList files;
            QCOMPARE(e.view->ExportRegions(out, overwrite, &files, nullptr), 2);
            QCOMPARE(files,
                     (QStringList{out + "/picture_1.jpg", out + "/Region_0.jpg", out + "/Region_2.jpg"}));
            QCOMPARE(ReadBytes(outside + "/private.jpg"), marker);
            QVERIFY(!QFileInfo::exists(outside + "/missing.jpg"));
            for (const QString& file : files)
                QVERIFY2(!QFileInfo(file).isSymLink(), qPrintable(file));
            // Without the overwrite flag, the single question is answered with IDC_OVERWRITE_ALL,
            // which covers every later clash.
            QCOMPARE(prompts.texts.size(), overwrite ? 0 : 1); // the usual question, once for all
        }
    }

    // The command proposes "Plumavista Pictures/<stem>" in the documents folder, then <stem>(1),
    // <stem>(2), ... while those exist, and tells how many regions it saved.
    void theCommandProposesANewFolderEachTime() {
        // The command is disabled before any picture is open.
        const QString dir = NewFolder("command");
        Framed e;
        QVERIFY(!e.Enabled(ID_EXPORT_REGIONS));
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "beach.final.jpg", 200, 100, kABC)));
        const QString base = QString::fromStdString(GetDocumentsFolder()) + "Plumavista Pictures/";
        QStringList proposed;
        Dialogs dialogs([&](QDialog& d) {
            auto* folder = d.findChild<QLineEdit*>("folder");
            auto* overwrite = d.findChild<QCheckBox*>("overwrite");
            if (!folder || !overwrite)
                return int(QDialog::Rejected);
            proposed << folder->text();
            return int(QDialog::Accepted);
        });
        Prompts prompts;
        // Each accepted run creates the proposed folder, so the next proposal moves on: beach/,
        // then beach(1)/, then beach(2)/.
        for (int i = 0; i < 3; ++i)
            e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(proposed, (QStringList{base + "beach/", base + "beach(1)/", base + "beach(2)/"}));
        // The first message reports 2 regions and the first folder, built from IDS_REGIONS_SAVED.
        QCOMPARE(prompts.texts.first(), FormatText(LoadString(IDS_REGIONS_SAVED), {"2", base + "beach/"}));
        QCOMPARE(QDir(base + "beach(2)").entryList(QDir::Files),
                 (QStringList{"Region_0.jpg", "Region_2.jpg"}));
    }

    void theCommandTakesTheTypedFolderAndOverwriteChoice() {
        const QString dir = NewFolder("typed");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "beach.jpg", 200, 100,
                                   {{20, 20, {100, 10, 60, 40, RegionKindRect}, "A"}})));
        // Two levels that do not exist yet, which the export must create.
        const QString out = NewFolder("typedout") + "/new/deeper";
        bool overwrite = false;
        Dialogs dialogs([&](QDialog& d) {
            d.findChild<QLineEdit*>("folder")->setText(out);
            d.findChild<QCheckBox*>("overwrite")->setChecked(overwrite);
            return int(QDialog::Accepted);
        });
        Prompts prompts;
        e.Trigger(ID_EXPORT_REGIONS);
        // One region uses the singular string IDS_REGION_SAVED, and the folder is reported with a
        // trailing '/'.
        QCOMPARE(prompts.texts, QStringList{FormatText(LoadString(IDS_REGION_SAVED), {"1", out + "/"})});
        // Again without overwriting: the question comes; with the box ticked it does not.
        prompts.texts.clear();
        prompts.answers = {IDC_SKIP};
        // The file now exists and the box is unticked, so the existing-file question comes and is
        // answered with Skip.
        e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(prompts.texts, QStringList{FormatString(IDS_FILE_EXISTS, out + "/Region_0.jpg")});
        overwrite = true;
        prompts.texts.clear();
        e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(prompts.texts.size(), 1);
        QVERIFY(prompts.texts.first().startsWith("1 region saved"));

        // A folder that cannot be made is reported.
        dialogs.shown = 0;
        prompts.texts.clear();
        QFile blocker(NewFolder("blocked") + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString impossible = blocker.fileName() + "/sub";
        Dialogs again([&](QDialog& d) {
            d.findChild<QLineEdit*>("folder")->setText(impossible);
            return int(QDialog::Accepted);
        });
        e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_FOLDER_NOT_CREATED)});
    }

    void theCommandNeedsSizedRegionsAndASavedPicture() {
        const QString dir = NewFolder("rules");
        Framed e;
        // One tag's region has zero width and the other has no region, so no file can be written.
        QVERIFY(
            e.Open(MakePicture(dir.toStdString(), "flat.jpg", 200, 100,
                               {{20, 20, {50, 10, 0, 30, RegionKindRect}, "flat"}, {20, 60, {}, "none"}})));
        Dialogs dialogs([](QDialog&) { return int(QDialog::Accepted); });
        Prompts prompts;
        e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_NO_VALID_REGIONS)});
        QCOMPARE(prompts.captions, QStringList{LoadString(IDS_EXPORT_REGIONS_CAPTION)});
        // The export dialog is never shown when no region is usable.
        QCOMPARE(dialogs.shown, 0);

        // A changed picture is saved first; Cancel at that question stops.
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "changed.jpg", 200, 100, kABC)));
        e.doc.SetModifiedFlag(true);
        prompts.texts.clear();
        prompts.answers = {IDCANCEL};
        // A changed picture triggers the IDS_CHANGED_FILE question. Cancel stops before the dialog
        // and leaves the picture modified.
        e.Trigger(ID_EXPORT_REGIONS);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_CHANGED_FILE)});
        QCOMPARE(dialogs.shown, 0);
        QVERIFY(e.doc.IsModified());
    }

    void nothingWithoutBoxesOrPicture() {
        const QString dir = NewFolder("none");
        Framed e;
        const QString out = NewFolder("noneout");
        // With no picture open, nothing is exported. A picture without tags then also gives 0, and
        // the folder stays empty.
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, nullptr), 0);
        QVERIFY(e.Open(MakePicture(dir.toStdString(), "plain.jpg", 200, 100, {})));
        QCOMPARE(e.view->ExportRegions(out, false, nullptr, nullptr), 0);
        QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
    }
};

PV_QTEST_MAIN(RegionExportQTest)
#include "RegionExportQTest.moc"
