#include "app/document/CQuillonEditDoc.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"

#include "DocumentTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "support/TestIsolation.h"

using namespace doctest;

namespace {

struct Folder {
    QString dir;
    explicit Folder(const char* hint) : dir(QString::fromStdString(pvtest::MakeScratchDir(hint))) {}
    QString operator/(const QString& name) const { return dir + "/" + name; }
};

// A folder as the user has it: mixed case extensions, a sub-folder named like a picture, other files.
Folder MixedFolder() {
    Folder f("nav");
    for (const char* name : {"b.JPG", "A.jpg", "c.jpeg"})
        MakeJpeg(f / name, 16, 12);
    QDir(f.dir).mkdir("d.jpg");
    WriteBytes(f / "notes.txt", "not a picture");
    return f;
}

} // namespace

class CQuillonEditDocFolderQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void listIsSortedWithoutCaseAndHoldsFilesOnly() {
        const Folder f = MixedFolder();
        CQuillonEditDoc doc;
        QVERIFY(doc.BuildFolderFileList(f / "c.jpeg"));
        QCOMPARE(doc.m_ppszFiles, (QStringList{"A.jpg", "b.JPG", "c.jpeg"}));
        QCOMPARE(doc.m_nCurrentFile, 2);
        QVERIFY(doc.BuildFolderFileList(f / "gone.jpg"));
        QCOMPARE(doc.m_nCurrentFile, -1);
        QVERIFY(!doc.BuildFolderFileList("no-separator.jpg"));
        QVERIFY(!doc.BuildFolderFileList(f / "missing-folder/x.jpg"));
    }

    void stepsThroughTheFolder() {
        const Folder f = MixedFolder();
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(f / "A.jpg"));
        QVERIFY(doc.CanStepNext());
        QVERIFY(!doc.CanStepPrev());

        struct Step {
            bool next;
            QList<int> answers;
            const char* expected;
            unsigned question; // 0: none
        };
        const Step steps[] = {
            {true, {}, "b.JPG", 0},
            {true, {}, "c.jpeg", 0},
            {true, {IDNO}, "c.jpeg", IDS_LAST_FILE},
            {true, {IDYES}, "A.jpg", IDS_LAST_FILE},
            {false, {IDNO}, "A.jpg", IDS_FIRST_FILE},
            {false, {IDYES}, "c.jpeg", IDS_FIRST_FILE},
            {false, {}, "b.JPG", 0},
        };
        for (const Step& step : steps) {
            Prompts prompts(step.answers);
            if (step.next)
                doc.OnNextImage();
            else
                doc.OnPrevImage();
            QCOMPARE(QFileInfo(doc.PathName()).fileName(), QString(step.expected));
            QCOMPARE(prompts.Texts(), step.question ? QStringList{LoadString(step.question)} : QStringList{});
        }
        QVERIFY(doc.CanStepNext());
        QVERIFY(doc.CanStepPrev());
    }

    void failedStepKeepsThePicture() {
        const Folder f = MixedFolder();
        QVERIFY(WriteBytes(f / "b.JPG", "\x89PNG\r\n\x1a\n not really"));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(f / "A.jpg"));
        const QImage pixels = doc.m_image.Pixels();
        Prompts prompts({IDOK});
        doc.OnNextImage();
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.Texts()[0].startsWith(FormatString(IDS_OPEN_FAILED_FILE, f / "b.JPG")));
        QVERIFY(prompts.Texts()[0].endsWith(LoadString(IDS_NOT_JPEG)));
        QCOMPARE(doc.PathName(), f / "A.jpg");
        QCOMPARE(doc.m_image.Pixels(), pixels);
    }

    void withoutPictureNavigationFailsAndIsDisabled() {
        CQuillonEditDoc doc;
        QVERIFY(!doc.CanStepNext());
        QVERIFY(!doc.CanStepPrev());
        Prompts prompts({IDOK});
        doc.OnNextImage();
        QCOMPARE(prompts.Texts(), QStringList{LoadString(IDS_CANT_LOAD_IMAGE)});
        QCOMPARE(prompts.seen[0].caption, LoadString(IDS_CANT_LOAD_IMAGE_CAPTION));
    }

    void singlePictureReloadsItself() {
        const Folder f("single");
        QVERIFY(MakeJpeg(f / "only.jpg", 16, 16));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(f / "only.jpg"));
        doc.m_note.AddTag(TagInfo{2, 2, 10, 10, {}, "unsaved"});
        doc.SetModifiedFlag(true);
        // Last-file question, then the save question before the picture is read again.
        Prompts prompts({IDYES, IDNO});
        doc.OnNextImage();
        QCOMPARE(prompts.seen.size(), 2);
        QCOMPARE(doc.PathName(), f / "only.jpg");
        QVERIFY(!doc.IsModified());
        QCOMPARE(doc.m_note.GetTagCount(), 0);
    }

    void slideShowWrapsWithoutAsking() {
        const Folder f = MixedFolder();
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(f / "c.jpeg"));
        doc.OnFolderPresentation();
        QVERIFY(doc.m_bFolderSlideShow);
        Prompts prompts;
        doc.OnNextImage();
        QCOMPARE(QFileInfo(doc.PathName()).fileName(), QString("A.jpg"));
        QVERIFY(prompts.seen.isEmpty());
        // Another command's prologue stops the show but the wrap stays until the show is toggled.
        doc.DocumentPrologue();
        QVERIFY(!doc.m_bFolderSlideShow);
        QVERIFY(doc.m_bSlideShowLoop);
        QVERIFY(doc.OpenDocumentFile(f / "c.jpeg"));
        doc.OnNextImage();
        QCOMPARE(QFileInfo(doc.PathName()).fileName(), QString("A.jpg"));
        QVERIFY(prompts.seen.isEmpty());
    }

    void deleteMovesToTheTrash() {
        const Folder f = MixedFolder();
        const QString path = f / "A.jpg";
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        QVERIFY(doc.CanStepNext()); // list cached with the name
        int32_t rowid = 0;
        QVERIFY(GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid));
        Prompts prompts({IDYES});
        doc.OnDeleteImage();
        QCOMPARE(prompts.Texts(), QStringList{QString(LoadString(IDS_DELETE_QUESTION)).replace("%s", path)});
        QVERIFY(!QFileInfo::exists(path));
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
        QVERIFY(QFileInfo::exists(trash + "/files/A.jpg"));
        QVERIFY(QFileInfo::exists(trash + "/info/A.jpg.trashinfo"));
        QVERIFY(!GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid) || rowid <= 0);
        QVERIFY(!doc.HasPicture());
        QCOMPARE(doc.PathName(), path);
        // The cached list still names the deleted file: the next step goes to its neighbour.
        doc.OnNextImage();
        QCOMPARE(doc.PathName(), f / "b.JPG");
    }

    void deleteAnswers_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no") << false << QList<int>{IDNO} << false;
        QTest::newRow("read-only, yes yes") << true << QList<int>{IDYES, IDYES} << true;
        QTest::newRow("read-only, yes no") << true << QList<int>{IDYES, IDNO} << false;
    }
    void deleteAnswers() {
        QFETCH(bool, readOnly);
        QFETCH(QList<int>, answers);
        QFETCH(bool, deleted);
        const Folder f("delask");
        const QString path = f / "p.jpg";
        QVERIFY(MakeJpeg(path, 16, 16));
        if (readOnly)
            QVERIFY(SetMode(path, 0444));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        Prompts prompts(answers);
        doc.OnDeleteImage();
        QCOMPARE(prompts.seen.size(), answers.size());
        QCOMPARE(QFileInfo::exists(path), !deleted);
        QCOMPARE(doc.HasPicture(), !deleted);
    }

    void unwritableTrashRemovesNothing() {
        const Folder f("notrash");
        const QString path = f / "keep.jpg";
        QVERIFY(MakeJpeg(path, 16, 16));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        // A plain file where the trash folder should be: nothing can go in.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
        QVERIFY(QDir(trash).removeRecursively());
        QVERIFY(WriteBytes(trash, "in the way"));
        Prompts prompts({IDYES, IDOK});
        doc.OnDeleteImage();
        QFile::remove(trash);
        QCOMPARE(prompts.seen.size(), 2);
        QCOMPARE(prompts.seen[1].text, QString(LoadString(IDS_DELETE_FAILED)).replace("%s", path));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(doc.HasPicture());
        int32_t rowid = 0;
        QVERIFY(GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid) && rowid > 0);
    }

    void externalEditorThatIsThisProgram() {
        const Folder f("self");
        QVERIFY(MakeJpeg(f / "e.jpg", 16, 16));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(f / "e.jpg"));
        SetDefaultJpegAppQuery([] { return QStringLiteral("plumavista-edit.desktop"); });
        QList<QUrl> opened;
        SetUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        Prompts prompts({IDOK});
        doc.OnEditInExternalEditor();
        SetUrlOpener({});
        SetDefaultJpegAppQuery({});
        QVERIFY(opened.isEmpty());
        QCOMPARE(prompts.Texts(), QStringList{LoadString(IDS_EXTERNAL_EDITOR_IS_SELF)});
    }

    void externalEditorAnnotationComesBack_data() {
        QTest::addColumn<int>("editedWidth");
        QTest::addColumn<int>("expectedX");
        QTest::newRow("same size") << 40 << 20;
        QTest::newRow("halved") << 20 << 10;
    }
    void externalEditorAnnotationComesBack() {
        QFETCH(int, editedWidth);
        QFETCH(int, expectedX);
        const Folder f("editor");
        const QString path = f / "e.jpg";
        QVERIFY(MakeJpeg(path, 40, 40));
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        QVERIFY(doc.m_note.AddTag(TagInfo{20, 20, 10, 10, {}, "restored"}));
        doc.SetModifiedFlag(true);
        SetDefaultJpegAppQuery([] { return QStringLiteral("other-editor.desktop"); });
        // The other program writes a plain picture without the annotation.
        SetUrlOpener([&](const QUrl& url) { return MakeJpeg(url.toLocalFile(), editedWidth, editedWidth); });
        Prompts prompts({IDOK, IDYES});
        doc.OnEditInExternalEditor();
        SetUrlOpener({});
        SetDefaultJpegAppQuery({});
        QCOMPARE(prompts.seen.size(), 2); // save first, then restore
        CQuillNote note;
        QVERIFY(note.LoadFromFile(QFile::encodeName(path).toStdString(), false));
        QCOMPARE(note.GetTagCount(), 1);
        int32_t x = 0, y = 0;
        QVERIFY(note.GetStoredTagPos(0, x, y));
        QCOMPARE(x, expectedX);
        QCOMPARE(doc.m_image.Width(), editedWidth);
        QVERIFY(!doc.IsModified());
    }

    void commandEnabling() {
        const Folder f = MixedFolder();
        CQuillonEditDoc doc;
        struct Case {
            int id;
            bool decided;
            bool withoutPicture;
            bool withPicture;
        };
        const Case cases[] = {
            {ID_FILE_SAVE, true, false, true},           {ID_FILE_SAVE_AS, true, false, true},
            {ID_FILE_CLOSE, true, false, true},          {ID_FILE_PRINT, true, false, true},
            {ID_DELETE_IMAGE, true, false, true},        {ID_EXTERNAL_EDITOR, true, false, true},
            {ID_NEXT_IMAGE, true, false, true},          {ID_PREV_IMAGE, true, false, false},
            {ID_FOLDER_PRESENTATION, true, false, true}, {ID_PUBLISH_TO_BLOG, true, false, false},
            {ID_EXPORT_FOLDER_HTML, true, false, false}, {ID_HELP_FORUM, false, false, false},
            {ID_APP_ABOUT, false, false, false},
        };
        for (bool picture : {false, true}) {
            if (picture)
                QVERIFY(doc.OpenDocumentFile(f / "A.jpg"));
            for (const Case& c : cases) {
                bool enabled = !picture;
                QCOMPARE(doc.CommandEnabled(c.id, enabled), c.decided);
                if (c.decided)
                    QCOMPARE(enabled, picture ? c.withPicture : c.withoutPicture);
            }
        }
    }

    void helpLinksOpenHttpsSettings() {
        CQuillonEditDoc doc;
        const QString site = ReadStringWithDefault(setting::ProductSite);
        QVERIFY(site.startsWith("https://"));
        QList<QUrl> opened;
        SetUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        doc.OnHelpForum();
        doc.OnHelpFeedbackForm();
        doc.OnHelpHome();
        doc.OnHelpOnlineGalleries();
        doc.OnHelpFeedbackEmail();
        WriteSettingString("ProductSite", "http://plain.example");
        doc.OnHelpForum();
        WriteSettingString("FeedbackMail", "a@b.example?cc=c@d.example");
        doc.OnHelpFeedbackEmail();
        SetUrlOpener({});
        QCOMPARE(opened.size(), 5);
        QCOMPARE(opened[0].toString(), site + "/forum");
        QCOMPARE(opened[1].toString(), site + "/feedback1.php");
        QCOMPARE(opened[2].toString(), site + "/");
        QCOMPARE(opened[3].scheme(), QString("https"));
        QCOMPARE(opened[4].scheme(), QString("mailto"));
    }
};

PV_QTEST_MAIN(CQuillonEditDocFolderQTest)
#include "CQuillonEditDocFolderQTest.moc"
