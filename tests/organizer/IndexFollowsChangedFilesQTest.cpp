// A picture whose file changed while its index row did not (a save that ended after the file was
// replaced, another program's change, a same-size rewrite whose time was put back, a touch) has its
// row brought up to date when the running program next opens it in the editor, reads it again with
// F6 or shows its folder, so a search right after finds what the file holds; an unchanged file is
// not read again for it.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CThumbViewBrowse.h"
#include "organizer/CTreeShellCustom.h"

#include "annotation/JpegSectionFile.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"
#include "app/widgets/DialogResults.h"
#include "index/FileStatus.h"
#include "index/PreparedImage.h"
#include "index/ThumbnailCache.h"
#include "platform/FileNames.h"
#include "platform/Image.h"
#include "support/ChangeTime.h"

#include <QAction>
#include <QComboBox>
#include <QtTest>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

enum class FileChange {
    SaveCutShort, // the program's own save replaced the file, and ended before the index was told
    OtherProgram, // rewritten in place by a program that keeps no annotation: new pixels, new comment
    SameSize,     // a file of the same length with another tag word copied over it, its time put back
    Touch,        // only its modification time moved
    Unchanged,
};

enum class Look {
    Editor,   // opened in the editor from the recent files
    Reload,   // open in the editor before the change, read again with F6
    Organize, // its folder shown in organize mode
};

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A tag and a caption added to the picture's annotation and written as the editor's save writes
// them: into a new file that replaces the old one.
bool SaveTagIntoFile(const std::string& path, const std::string& tagText, const std::string& caption) {
    CQuillNote note;
    if (!note.LoadFromFile(path, false))
        return false;
    note.SetImageSize(kWidth, kHeight);
    note.SetDisplaySize(kWidth, kHeight);
    TagInfo tag;
    tag.x = 20;
    tag.y = 20 + 30 * note.GetTagCount();
    tag.width = 100;
    tag.height = 20;
    tag.text = tagText;
    return note.AddTag(tag) && note.SetCaption(CaptionInfo{10, 200, 200, 20, caption}) &&
           note.SaveToFile(path, path, false);
}

// Writes bytes over the file in place, as a program that opens it for writing does.
bool OverwriteInPlace(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// Writes bytes over the file in place and puts its modification time back, as `cp` of a file over
// it followed by `touch -r` of a copy made before does.
bool OverwriteKeepingTime(const std::string& path, const std::string& bytes) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !OverwriteInPlace(path, bytes))
        return false;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

QRgb CentrePixel(const platform::Image& picture) {
    return picture.Pixels().pixel(picture.Width() / 2, picture.Height() / 2);
}

bool CloseColours(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// Where the picture's index row (texts, comment, flags, size, date, and with withThumbnail its
// thumbnail) differs from a fresh read of its file; empty when it holds what the file holds.
QString RowAgainstFile(const std::string& path, bool withThumbnail = true) {
    const PreparedImage file = PrepareImage(path);
    if (file.problem != 0 || !file.statusRead)
        return QStringLiteral("the file does not read");
    const auto db = GetFilesDB().GetDb();
    int32_t id = 0;
    ImageRecord row;
    std::vector<TagRecord> tags;
    if (!GetFilesDB().GetImageId(path, id) || id <= 0 || !db->get_image(id, row) || !db->get_tags(id, tags))
        return QStringLiteral("no row");
    QStringList differences;
    if (QSize(row.SizeW, row.SizeH) != file.size)
        differences << QStringLiteral("picture size %1x%2").arg(row.SizeW).arg(row.SizeH);
    if (row.FileSize != file.status.size)
        differences
            << QStringLiteral("file size %1 stored, %2 on disk").arg(row.FileSize).arg(file.status.size);
    if (FormatDbDate(row.FileDate) != FormatDbDate(file.status.date))
        differences << QStringLiteral("date");
    if (!StatusMatches(file.status, row.FileSize, row.FileMTime, row.FileCTime))
        differences << QStringLiteral("file times");
    if ((row.Flags & (kImageNotAnnotated | kImageEmptyAnnotation)) != file.flags)
        differences << QStringLiteral("flags %1 stored, %2 read").arg(row.Flags).arg(file.flags);
    std::string caption;
    std::vector<std::pair<int32_t, std::string>> ordered;
    for (const TagRecord& tag : tags) {
        if (tag.Flags & kTagRowCaption)
            caption = tag.TagText;
        else
            ordered.emplace_back(tag.OrderId, tag.TagText);
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> tagTexts;
    for (const auto& tag : ordered)
        tagTexts.push_back(tag.second);
    if (caption != file.caption)
        differences << QStringLiteral("caption \"%1\"").arg(QString::fromStdString(caption));
    if (tagTexts != file.tags)
        differences << QStringLiteral("%1 tags").arg(tagTexts.size());
    TagRecord comment;
    const std::string stored = db->get_comment(id, comment) == 1 ? comment.TagText : std::string();
    if (stored != file.comment)
        differences << QStringLiteral("comment \"%1\"").arg(QString::fromStdString(stored));
    platform::Image thumbnail;
    if (withThumbnail && (!thumbnail.Load(ThumbnailPathFor(GetFilesDB().GetDataFolder(), id)) ||
                          thumbnail.Pixels().size() != file.thumbnail.Pixels().size() ||
                          !CloseColours(CentrePixel(thumbnail), CentrePixel(file.thumbnail))))
        differences << QStringLiteral("thumbnail");
    return differences.join(QStringLiteral("; "));
}

} // namespace

Q_DECLARE_METATYPE(FileChange)
Q_DECLARE_METATYPE(Look)

class IndexFollowsChangedFilesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_root;
    int m_case = 0;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }
    COVFindDlg* Bar() const { return View()->FindBar(); }

    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        Frame()->UpdateCommandStates();
        if (Frame()->IsEditMode())
            g_pEditView->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }

    void ToOrganizeMode() {
        if (Frame()->IsEditMode())
            Trigger(ID_SWITCH_TO_ORGANIZE);
        QTRY_VERIFY(!Frame()->IsEditMode());
    }

    // The grid's paths after an index search for the word on the bar, as a click on Find runs it.
    // The search's end is what is waited for (the grid holds every hit by then); the bound only
    // ends a search that hangs, as the other waits on a worker's end do.
    QStringList SearchHits(const std::string& word) {
        View()->ShowFindPanel(1);
        Bar()->Combo()->setEditText(QString::fromStdString(word));
        Bar()->FindButton()->click();
        QStringList paths;
        if (!QTest::qWaitFor([&] { return !Bar()->IsSearching(); }, 120000))
            return {"the search did not end"};
        for (const OrganizerItem& item : View()->Items())
            paths << QString::fromStdString(item.path);
        return paths;
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        SetPromptHandler(
            [](const PromptRequest& r) { return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDYES); });
        m_root = pvtest::MakeScratchDir("changed");
        WriteSettingString("BrowseFolder", QString::fromStdString(pvtest::MakeScratchDir("start")));
        WriteSettingDword(setting::MainState, 1);
        orgtest::StartInOrganizeMode(m_app);
    }

    void cleanupTestCase() {
        if (m_app)
            orgtest::StopProgram(m_app);
        SetPromptHandler({});
    }

    void rowFollowsTheFile_data() {
        QTest::addColumn<FileChange>("change");
        QTest::addColumn<Look>("look");
        QTest::newRow("save cut short, opened in the editor") << FileChange::SaveCutShort << Look::Editor;
        QTest::newRow("save cut short, folder shown") << FileChange::SaveCutShort << Look::Organize;
        QTest::newRow("another program, opened in the editor") << FileChange::OtherProgram << Look::Editor;
        QTest::newRow("another program, folder shown") << FileChange::OtherProgram << Look::Organize;
        QTest::newRow("same size, time put back, opened in the editor")
            << FileChange::SameSize << Look::Editor;
        QTest::newRow("same size, time put back, F6") << FileChange::SameSize << Look::Reload;
        QTest::newRow("same size, time put back, folder shown") << FileChange::SameSize << Look::Organize;
        QTest::newRow("touched, folder shown") << FileChange::Touch << Look::Organize;
        QTest::newRow("save cut short, F6") << FileChange::SaveCutShort << Look::Reload;
        QTest::newRow("another program, F6") << FileChange::OtherProgram << Look::Reload;
        QTest::newRow("unchanged, opened in the editor") << FileChange::Unchanged << Look::Editor;
        QTest::newRow("unchanged, F6") << FileChange::Unchanged << Look::Reload;
        QTest::newRow("unchanged, folder shown") << FileChange::Unchanged << Look::Organize;
    }

    void rowFollowsTheFile() {
        QFETCH(FileChange, change);
        QFETCH(Look, look);
        // An indexed picture with a tag, a caption and a comment, in a folder of the case's own.
        const std::string n = std::to_string(++m_case);
        const std::string oldWord = "oldharbour" + n + "x";
        const std::string newWord = "h7tagr72case" + n + "x";
        const std::string folder = m_root + "/case" + n;
        QVERIFY(std::filesystem::create_directories(folder));
        const std::string path = folder + "/p.jpg";
        const std::string picture = orgtest::JpegBytes(kWidth, kHeight, 200, 40, 40);
        QVERIFY(platform::WriteFileAtomically(path, picture));
        QVERIFY(WriteJpegComment(path, "old words"));
        // the same picture with a tag word of the same length, made aside, for the same-size change
        const std::string sameWord = "newharbour" + n + "x";
        const std::string aside = m_root + "/aside" + n + ".jpg";
        QCOMPARE(sameWord.size(), oldWord.size());
        QVERIFY(std::filesystem::copy_file(path, aside));
        QVERIFY(SaveTagIntoFile(aside, "the " + sameWord, "old caption"));
        QVERIFY(SaveTagIntoFile(path, "the " + oldWord, "old caption"));
        QVERIFY(GetFilesDB().AddImage(path) > 0);
        QVERIFY2(RowAgainstFile(path).isEmpty(), qPrintable(RowAgainstFile(path)));
        // The cached thumbnail is swapped for a green one: it stays only where nothing was read again.
        int32_t id = 0;
        QVERIFY(GetFilesDB().GetImageId(path, id));
        const std::string thumbnail = ThumbnailPathFor(GetFilesDB().GetDataFolder(), id);
        QVERIFY(SaveThumbnail(platform::Image(128, 96, QColor(0, 200, 0)), thumbnail));
        const std::string marker = orgtest::FileBytes(thumbnail);
        const ino_t markerInode = InodeOf(thumbnail);

        if (look == Look::Editor || look == Look::Reload) {
            if (!Frame()->IsEditMode())
                QTest::keyClick(Frame(), Qt::Key_G, Qt::ControlModifier);
            QTRY_VERIFY(Frame()->IsEditMode());
            m_app->AddToRecentFileList(QString::fromStdString(path));
        }
        if (look == Look::Reload) {
            Trigger(ID_FILE_MRU_FILE1);
            QTRY_COMPARE(platform::PathBytes(g_pEditView->GetDocument()->PathName()), path);
        }
        QVERIFY(pvtest::PassChangeTimeOf(path));
        switch (change) {
        case FileChange::SaveCutShort:
            QVERIFY(SaveTagIntoFile(path, newWord, "new caption"));
            break;
        case FileChange::OtherProgram:
            QVERIFY(OverwriteInPlace(path, orgtest::JpegBytes(400, 300, 30, 40, 210)));
            QVERIFY(WriteJpegComment(path, "another program's words"));
            break;
        case FileChange::SameSize: {
            const std::string bytes = orgtest::FileBytes(aside);
            QCOMPARE(bytes.size(), orgtest::FileBytes(path).size());
            QVERIFY(OverwriteKeepingTime(path, bytes));
            break;
        }
        case FileChange::Touch:
            QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
            break;
        case FileChange::Unchanged:
            break;
        }
        const bool changed = change != FileChange::Unchanged;
        QCOMPARE(!RowAgainstFile(path, false).isEmpty(), changed);

        const std::uint64_t decodesBefore = platform::Image::DecodeCount();
        switch (look) {
        case Look::Editor:
            Trigger(ID_FILE_MRU_FILE1);
            QTRY_VERIFY(Frame()->IsEditMode());
            QTRY_COMPARE(platform::PathBytes(g_pEditView->GetDocument()->PathName()), path);
            // the picture the editor decoded makes the thumbnail: nothing is decoded again
            QCOMPARE(platform::Image::DecodeCount() - decodesBefore, std::uint64_t(1));
            break;
        case Look::Reload:
            QTest::keyClick(Frame(), Qt::Key_F6);
            QTRY_COMPARE(platform::Image::DecodeCount() - decodesBefore, std::uint64_t(1));
            QCOMPARE(platform::PathBytes(g_pEditView->GetDocument()->PathName()), path);
            break;
        case Look::Organize:
            ToOrganizeMode();
            Tree()->SelectFolder(QString::fromStdString(folder));
            QTRY_VERIFY(!Tree()->IsListing());
            QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder + "/"));
            QTRY_COMPARE(int(View()->Items().size()), 1);
            QTRY_COMPARE(Grid()->Model().FinishedCount(), 1);
            QTRY_COMPARE(Grid()->Model().ShownCount(), 1);
            QTRY_VERIFY(!View()->IsListingRunning());
            // the grid shows the file's picture, or for an unchanged file the cached one
            FinishedThumbnail shown;
            QVERIFY(Grid()->Model().FinishedAt(0, shown));
            const QRgb expected = changed ? CentrePixel(PrepareImage(path).thumbnail) : qRgb(0, 200, 0);
            QVERIFY2(CloseColours(shown.picture.pixel(shown.picture.rect().center()), expected),
                     "the grid's thumbnail");
            break;
        }
        QVERIFY2(RowAgainstFile(path, changed).isEmpty(), qPrintable(RowAgainstFile(path, changed)));
        if (!changed) {
            QVERIFY2(orgtest::FileBytes(thumbnail) == marker, "the thumbnail was made again");
            QCOMPARE(InodeOf(thumbnail), markerInode);
        }

        // a search right after finds what the file holds, and nothing it no longer holds
        ToOrganizeMode();
        const QStringList found{QString::fromStdString(path)};
        const QStringList none;
        const bool oldGone = change == FileChange::OtherProgram || change == FileChange::SameSize;
        QCOMPARE(SearchHits(oldWord), oldGone ? none : found);
        QCOMPARE(SearchHits(newWord), change == FileChange::SaveCutShort ? found : none);
        QCOMPARE(SearchHits(sameWord), change == FileChange::SameSize ? found : none);
    }
};

PV_QTEST_MAIN(IndexFollowsChangedFilesQTest)
#include "IndexFollowsChangedFilesQTest.moc"
