// A picture's comment in the running program whatever the order of its file's segments (a comment
// before the EXIF block, between two of them, beside an APP1 that only starts like one, after
// APP13 or an ICC profile, just before the scan, no APP segment at all): the index row and the
// search find it, also after the file was read again; the Comment tab shows it, the selection
// counts it, + adds to it, the pencil opens with it and x removes it. The editor's Edit comment
// stores a long comment whole.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CThumbViewBrowse.h"
#include "organizer/CTreeShellCustom.h"

#include "annotation/JpegSectionFile.h"
#include "app/document/CDlgComments.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"
#include "platform/FileNames.h"
#include "support/CommentOrders.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QComboBox>
#include <QtTest>

namespace commentorder {

std::string FileCommentOf(const std::string& path) {
    std::string text;
    CFilesDB::ReadJpegComment(path, text);
    return text;
}

// The picture's comment row; "<none>" without one.
std::string IndexCommentOf(const std::string& path) {
    int32_t id = 0;
    TagRecord row;
    return GetFilesDB().GetComment(path, id, row) == 1 ? row.TagText : std::string("<none>");
}

// A comment as the dialog's edit shows it: lines end in a line feed.
QString AsDialogText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace commentorder

class CommentSegmentOrderQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    QStringList m_prompts;
    QString m_typed;       // what the comments dialog's user types
    QString m_dialogStart; // the text the last comments dialog opened with
    int m_case = 0;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }
    COVFindDlg* Bar() const { return View()->FindBar(); }

    // The real comments dialog, typed into and saved as a user does it.
    void TypeInDialog(pvtest::ModalDriver& driver) {
        driver.onDialog = [this](QWidget* modal) {
            if (auto* dialog = qobject_cast<CDlgComments*>(modal)) {
                m_dialogStart = dialog->Edit()->toPlainText();
                dialog->Edit()->setPlainText(m_typed);
                dialog->accept();
            }
        };
    }
    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        Frame()->UpdateCommandStates();
        if (Frame()->IsEditMode())
            g_pEditView->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }
    std::string PathAt(int index) const {
        OrganizerItem item;
        return Grid()->Model().CopyItem(index, item) ? item.path : std::string();
    }
    int IndexOf(const std::string& path) const {
        for (int i = 0; i < int(View()->Items().size()); ++i)
            if (PathAt(i) == path)
                return i;
        return -1;
    }
    void ClickCell(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, Grid()->ItemRect(index).center());
    }
    void WaitForListing(int count) {
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
        QTRY_VERIFY(!Grid()->Model().IsThreadRunning());
    }
    void ShowFolder(const std::string& folder, int count) {
        Frame()->activateWindow();
        Tree()->SelectFolder(QString::fromStdString(folder));
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder));
        WaitForListing(count);
    }
    // Presses the pane's button: 0 add (or the single picture's pencil), 1 edit, 2 delete.
    void PressPaneButton(int which) {
        const std::vector<QRect> buttons = Pane()->ButtonRects();
        const size_t index = Pane()->IsMultiSelection() ? size_t(which) : (which == 2 ? 1 : 0);
        QVERIFY(index < buttons.size());
        QTest::mouseClick(Pane(), Qt::LeftButton, {}, buttons[index].center());
    }
    // The grid's paths after an index search for the word, as a click on Find runs it; the search's
    // end is waited for (the bound only ends a search that hangs).
    QStringList SearchHits(const std::string& word) {
        View()->ShowFindPanel(1);
        Bar()->Combo()->setEditText(QString::fromStdString(word));
        Bar()->FindButton()->click();
        if (!QTest::qWaitFor([&] { return !Bar()->IsSearching(); }, 120000))
            return {"the search did not end"};
        QStringList paths;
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
        const std::string start = pvtest::MakeScratchDir("start") + "/";
        orgtest::WriteJpeg(start + "first.jpg");
        WriteSettingString("BrowseFolder", QString::fromStdString(start));
        orgtest::StartInOrganizeMode(m_app);
        if (QTest::currentTestFailed())
            return;
        View()->LeftPane()->ShowFolderTab();
        SetPromptHandler([this](const PromptRequest& r) {
            m_prompts << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
    }

    void cleanupTestCase() {
        SetPromptHandler({});
        if (m_app)
            orgtest::StopProgram(m_app);
    }

    void init() { m_prompts.clear(); }

    void everyReaderFindsTheComment_data() {
        QTest::addColumn<int>("order");
        const std::vector<pvtest::CommentOrder> orders = pvtest::CommentOrders("x");
        for (size_t i = 0; i < orders.size(); ++i)
            QTest::newRow(orders[i].name) << int(i);
    }

    void everyReaderFindsTheComment() {
        QFETCH(int, order);
        const std::string word = "harbour" + std::to_string(++m_case) + "x";
        const pvtest::CommentOrder c = pvtest::CommentOrders(word + " lights")[size_t(order)];
        const std::string expected = c.comment;
        const std::string searched = expected.substr(0, expected.find(' '));
        // the picture of that order and one without a comment, both indexed
        const std::string folder = pvtest::MakeScratchDir("order") + "/";
        const std::string path = folder + "a.jpg";
        const std::string plain = orgtest::WriteJpeg(folder + "b.jpg");
        const std::string bytes = pvtest::WithCommentOrder(orgtest::JpegBytes(40, 30), c);
        QVERIFY(platform::WriteFileAtomically(path, bytes));
        QVERIFY(GetFilesDB().AddImage(path) > 0);
        QVERIFY(GetFilesDB().AddImage(plain) > 0);
        QCOMPARE(commentorder::IndexCommentOf(path), expected);
        QCOMPARE(SearchHits(searched), QStringList{QString::fromStdString(path)});

        // another program changes the file, and F5 has it read again: the row keeps the comment
        ShowFolder(folder, 2);
        QVERIFY(platform::WriteFileAtomically(path, bytes + std::string(64, '\0')));
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_F5);
        WaitForListing(2);
        QTRY_COMPARE(commentorder::IndexCommentOf(path), expected);
        QCOMPARE(SearchHits(searched), QStringList{QString::fromStdString(path)});

        // the Comment tab shows it, and x is there for it
        ShowFolder(folder, 2);
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        Grid()->setFocus();
        const int at = IndexOf(path);
        QVERIFY(at >= 0);
        ClickCell(at);
        QTRY_COMPARE(Pane()->CurrentPath(), QString::fromStdString(path));
        QTRY_COMPARE(Pane()->CurrentComment().toStdString(), expected);
        QCOMPARE(Pane()->Edit()->toPlainText(), commentorder::AsDialogText(expected));
        // the EXIF tab's text names the same comment
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_EXIF);
        QTRY_VERIFY2(Pane()->Edit()->toPlainText().contains(
                         QStringLiteral("Comments:\n \t\t%1\n").arg(QString::fromStdString(expected))),
                     qPrintable(Pane()->Edit()->toPlainText()));
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        QTRY_COMPARE(Pane()->Edit()->toPlainText(), commentorder::AsDialogText(expected));

        // both selected: one of them has a comment, and + adds to it
        QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(Pane()->IsMultiSelection());
        QTRY_COMPARE(int(Pane()->Selection().size()), 2);
        QTRY_COMPARE(Pane()->CommentedCount(), 1);
        QVERIFY(!Pane()->NoCommentAtAll());
        QVERIFY(!Pane()->AllSameComment());
        pvtest::ModalDriver driver;
        TypeInDialog(driver);
        m_typed = QStringLiteral("XADD");
        PressPaneButton(0);
        QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.join('|')));
        QCOMPARE(m_dialogStart, commentorder::AsDialogText(expected));
        const std::string added = expected + "\r\nXADD";
        QCOMPARE(commentorder::FileCommentOf(path), added);
        QCOMPARE(commentorder::IndexCommentOf(path), added);
        QCOMPARE(commentorder::FileCommentOf(plain), std::string("XADD"));

        // the picture alone: the pencil opens with its comment, and Save keeps all of it
        ClickCell(at);
        QTRY_VERIFY(!Pane()->IsMultiSelection());
        QTRY_COMPARE(Pane()->CurrentComment().toStdString(), added);
        m_typed = commentorder::AsDialogText(added) + QStringLiteral(" Y");
        PressPaneButton(0);
        QCOMPARE(m_dialogStart, commentorder::AsDialogText(added));
        QCOMPARE(commentorder::FileCommentOf(path), added + " Y");
        QCOMPARE(commentorder::IndexCommentOf(path), added + " Y");
        QTRY_COMPARE(Pane()->CurrentComment().toStdString(), added + " Y");

        // x removes it from the file and the row
        PressPaneButton(2);
        QCOMPARE(m_prompts, QStringList{QStringLiteral("Comment will be removed. Proceed?")});
        QCOMPARE(commentorder::FileCommentOf(path), std::string());
        const std::string row = commentorder::IndexCommentOf(path);
        QVERIFY2(row.empty() || row == "<none>", row.c_str());
        QTRY_COMPARE(Pane()->CurrentComment(), QString());
    }

    // The pencil on a picture of APP0, APP13 and EXIF without a comment puts its COM segment before
    // the EXIF block; the comment stays in the index and the search after the file is read again.
    void aCommentThePencilAddsBeforeTheExifBlockStays() {
        const std::string folder = pvtest::MakeScratchDir("pencil") + "/";
        const std::string path = folder + "p.jpg";
        pvtest::CommentOrder order = pvtest::CommentOrders("x")[7]; // APP0, APP13, COM, EXIF
        const std::string com = pvtest::JpegSegment(0xFE, "x");
        order.head.erase(order.head.find(com), com.size());
        QVERIFY(
            platform::WriteFileAtomically(path, pvtest::WithCommentOrder(orgtest::JpegBytes(40, 30), order)));
        QVERIFY(GetFilesDB().AddImage(path) > 0);
        ShowFolder(folder, 1);
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        Grid()->setFocus();
        ClickCell(0);
        QTRY_COMPARE(Pane()->CurrentPath(), QString::fromStdString(path));
        QCOMPARE(Pane()->CurrentComment(), QString());
        pvtest::ModalDriver driver;
        TypeInDialog(driver);
        m_typed = QStringLiteral("pencilword on the quay");
        PressPaneButton(0);
        QCOMPARE(commentorder::FileCommentOf(path), std::string("pencilword on the quay"));
        JpegSectionFile file;
        QVERIFY(file.ReadFile(path, JpegReadMetadata));
        std::vector<int> markers;
        for (int i = 0; i < file.Count(); ++i)
            markers.push_back(file.Section(i).marker);
        QCOMPARE(markers[2], 0xFE);
        QCOMPARE(markers[3], 0xE1);
        QCOMPARE(commentorder::IndexCommentOf(path), std::string("pencilword on the quay"));

        QVERIFY(platform::WriteFileAtomically(path, orgtest::FileBytes(path) + std::string(64, '\0')));
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_F5);
        WaitForListing(1);
        QTRY_COMPARE(commentorder::IndexCommentOf(path), std::string("pencilword on the quay"));
        QCOMPARE(SearchHits("pencilword"), QStringList{QString::fromStdString(path)});
    }

    // The editor's Edit comment opens with the file's comment and stores 5000 letters whole, with no
    // message; the index's row holds them and the search finds the first word.
    void editorStoresALongCommentWhole() {
        const std::string folder = pvtest::MakeScratchDir("editor") + "/";
        const std::string path = folder + "e.jpg";
        const pvtest::CommentOrder c = pvtest::CommentOrders("quayside lamps")[0]; // COM, EXIF
        QVERIFY(platform::WriteFileAtomically(path, pvtest::WithCommentOrder(orgtest::JpegBytes(40, 30), c)));
        QVERIFY(GetFilesDB().AddImage(path) > 0);
        if (!Frame()->IsEditMode())
            Trigger(ID_SWITCH_TO_EDIT);
        QTRY_VERIFY(Frame()->IsEditMode());
        m_app->AddToRecentFileList(QString::fromStdString(path));
        Trigger(ID_FILE_MRU_FILE1);
        QTRY_COMPARE(platform::PathBytes(g_pEditView->GetDocument()->PathName()), path);

        const QString text = QStringLiteral("lanternfirst ") + QString(5000 - 13, QChar(0xE9));
        pvtest::ModalDriver driver;
        TypeInDialog(driver);
        m_typed = text;
        Trigger(ID_EDIT_COMMENT);
        QTRY_COMPARE(m_dialogStart, QStringLiteral("quayside lamps"));
        QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.join('|')));
        QCOMPARE(QString::fromStdString(commentorder::FileCommentOf(path)), text);
        QCOMPARE(QString::fromStdString(commentorder::IndexCommentOf(path)), text);

        Trigger(ID_SWITCH_TO_ORGANIZE);
        QTRY_VERIFY(!Frame()->IsEditMode());
        QCOMPARE(SearchHits("lanternfirst"), QStringList{QString::fromStdString(path)});
    }
};

PV_QTEST_MAIN(CommentSegmentOrderQTest)
#include "CommentSegmentOrderQTest.moc"
