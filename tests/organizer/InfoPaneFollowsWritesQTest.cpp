// The information pane of the running program shows what the files hold after a write: the comment
// buttons and Apply Tag Template on a selection that holds the current picture or not, then a click
// on that picture, on another one or a key; a comment another program wrote; and a comment write
// that failed for some of the selected pictures. The edit dialog always starts from the file's text,
// so saving it loses nothing.
#include "OrganizeWindow.h"
#include "TemplateTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTemplatesControl.h"
#include "organizer/CTreeShellCustom.h"
#include "organizer/InfoPaneTexts.h"

#include "annotation/JpegSectionFile.h"
#include "app/document/CDlgComments.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"

#include <QPlainTextEdit>
#include <QtTest>

#include <filesystem>

namespace panewrites {

enum class WriteKind { CommentAdd, CommentEdit, CommentDelete, ApplyTemplate, OtherProgram };
enum class FollowUp { SamePicture, OtherPicture, Keyboard, F5 };

constexpr int kPictures = 6;
constexpr int kCurrent = 1; // the picture clicked before the write
constexpr int kOther = 4;   // written in every case
const char* const kOld = "old";

std::string FileComment(const std::string& path) {
    std::string text;
    CFilesDB::ReadJpegComment(path, text);
    return text;
}

// A comment as the dialog's edit shows it: lines end in a line feed.
QString DialogText(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace panewrites

class InfoPaneFollowsWritesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    int m_template = 0;
    QStringList m_prompts;
    QString m_typed;          // what the comments dialog's user types
    QString m_dialogStart;    // the text the last comments dialog opened with
    bool m_saveDialog = true; // false: the dialog is cancelled

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }

    std::string PathAt(int index) const {
        OrganizerItem item;
        return Grid()->Model().CopyItem(index, item) ? item.path : std::string();
    }
    bool AllThumbnailsShown() const {
        std::lock_guard lock(Grid()->Model().Mutex());
        const auto& items = View()->Items();
        return std::all_of(items.begin(), items.end(),
                           [](const OrganizerItem& item) { return item.flags & kItemThumbnailShown; });
    }
    void ClickCell(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, Grid()->ItemRect(index).center());
    }
    // A fresh folder of pictures with the comment "old" in each file and index row, shown in the grid.
    void ShowFreshFolder(const char* hint) {
        const std::string folder = pvtest::MakeScratchDir(hint) + "/";
        for (int i = 0; i < panewrites::kPictures; ++i)
            WriteJpegComment(orgtest::WriteJpeg(folder + "p" + std::to_string(i) + ".jpg"), panewrites::kOld);
        Frame()->activateWindow();
        Tree()->SelectFolder(QString::fromStdString(folder));
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder));
        QTRY_COMPARE(int(View()->Items().size()), panewrites::kPictures);
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(Grid()->Model().FinishedCount(), panewrites::kPictures);
        QTRY_COMPARE(Grid()->Model().ShownCount(), panewrites::kPictures);
        QTRY_VERIFY(!Grid()->Model().IsThreadRunning());
        QTRY_VERIFY(AllThumbnailsShown());
        for (int i = 0; i < panewrites::kPictures; ++i) {
            int32_t id = 0;
            if (!GetFilesDB().GetImageId(PathAt(i), id))
                id = GetFilesDB().AddImage(PathAt(i));
            GetFilesDB().SetComment(PathAt(i), id, panewrites::kOld);
        }
    }
    // Presses the pane's button: 0 add (or the single picture's pencil), 1 edit, 2 delete.
    void PressPaneButton(int which) {
        const std::vector<QRect> buttons = Pane()->ButtonRects();
        const size_t index = Pane()->IsMultiSelection() ? size_t(which) : (which == 2 ? 1 : 0);
        QVERIFY(index < buttons.size());
        QTest::mouseClick(Pane(), Qt::LeftButton, {}, buttons[index].center());
    }
    // The pane shows the grid's current picture, or its selection, with the texts the files hold.
    void CheckPaneShowsTheFiles() {
        if (Grid()->SelectionCount() > 0) {
            QVERIFY(Pane()->IsMultiSelection());
            std::vector<int> indices = Grid()->Model().selection.Indices();
            const auto matches = [&] {
                const std::vector<CommentRecord>& records = Pane()->Selection();
                if (records.size() != indices.size())
                    return false;
                int commented = 0;
                for (size_t i = 0; i < records.size(); ++i) {
                    const std::string file = panewrites::FileComment(PathAt(indices[i]));
                    commented += file.empty() ? 0 : 1;
                    if (records[i].comment.toStdString() != file)
                        return false;
                }
                return Pane()->CommentedCount() == commented;
            };
            QTRY_VERIFY(matches());
            return;
        }
        const std::string current = PathAt(Grid()->CurrentIndex());
        QTRY_COMPARE(Pane()->CurrentPath(), QString::fromStdString(current));
        QVERIFY(!Pane()->IsMultiSelection());
        if (Pane()->ActiveTab() == CExtraViewBrowse::kTags) {
            QPlainTextEdit shown;
            shown.setPlainText(TagsTextForFile(current));
            QCOMPARE(Pane()->Edit()->toPlainText(), shown.toPlainText());
            Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        }
        // the delete button is enabled exactly while this is not empty
        QCOMPARE(Pane()->CurrentComment().toStdString(), panewrites::FileComment(current));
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
        m_template = tpltest::AddRecord(
            "Faces", tpltest::Write("faces.xml", tpltest::TemplateText(400, 300, {{30, 30, "Who?"}})));
        QVERIFY(m_template > 0);
        QVERIFY(View()->AddTemplateItem(QStringLiteral("Faces"), m_template));
    }

    void cleanupTestCase() {
        CTemplatesControl::SetDialogRunner({});
        SetPromptHandler({});
        orgtest::StopProgram(m_app);
    }

    void init() {
        m_prompts.clear();
        m_saveDialog = true;
        SetPromptHandler([this](const PromptRequest& r) {
            m_prompts << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
        Pane()->SetCommentsDialogRunner([this](CDlgComments& dialog) {
            dialog.OnInitDialog();
            m_dialogStart = dialog.Edit()->toPlainText();
            if (!m_saveDialog)
                return int(QDialog::Rejected);
            dialog.Edit()->setPlainText(m_typed);
            return dialog.OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        CTemplatesControl::SetDialogRunner([this](QDialog& d) {
            auto& dialog = static_cast<CDlgApplyTemplate&>(d);
            dialog.Tree()->setCurrentItem(dialog.FindItemById(m_template));
            dialog.accept();
            return dialog.result();
        });
    }

    void thePaneShowsWhatTheFilesHold_data() {
        using panewrites::FollowUp;
        using panewrites::WriteKind;
        QTest::addColumn<bool>("inside");
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("then");
        const std::pair<const char*, WriteKind> writes[] = {
            {"comment +", WriteKind::CommentAdd},
            {"comment pencil", WriteKind::CommentEdit},
            {"comment x", WriteKind::CommentDelete},
            {"apply template", WriteKind::ApplyTemplate},
        };
        const std::pair<const char*, FollowUp> thens[] = {
            {"the same picture", FollowUp::SamePicture},
            {"another picture", FollowUp::OtherPicture},
            {"a key", FollowUp::Keyboard},
        };
        for (bool inside : {true, false})
            for (const auto& [writeName, write] : writes)
                for (const auto& [thenName, then] : thens)
                    QTest::addRow("current %s the selection, %s, then %s", inside ? "inside" : "outside",
                                  writeName, thenName)
                        << inside << int(write) << int(then);
        // another program changes the current picture's comment; nothing of the program wrote it
        QTest::newRow("another program, then the same picture")
            << true << int(WriteKind::OtherProgram) << int(FollowUp::SamePicture);
        QTest::newRow("another program, then F5")
            << true << int(WriteKind::OtherProgram) << int(FollowUp::F5);
    }

    // A picture is clicked, a selection that holds it (Ctrl+A) or not (Ctrl+clicks) is written, and a
    // picture is reached again: the pane shows the files' texts, and the pencil's dialog opens with
    // the current picture's comment as its file holds it, so saving an added word keeps the rest.
    void thePaneShowsWhatTheFilesHold() {
        using panewrites::FollowUp;
        using panewrites::WriteKind;
        QFETCH(bool, inside);
        QFETCH(int, write);
        QFETCH(int, then);
        ShowFreshFolder("writes");
        Pane()->OnTabCommand(WriteKind(write) == WriteKind::ApplyTemplate ? CExtraViewBrowse::ID_EV_TAGS
                                                                          : CExtraViewBrowse::ID_EV_COMMENT);
        Grid()->setFocus();
        ClickCell(panewrites::kCurrent);
        QTRY_COMPARE(Pane()->CurrentPath(), QString::fromStdString(PathAt(panewrites::kCurrent)));
        if (WriteKind(write) != WriteKind::ApplyTemplate)
            QCOMPARE(Pane()->CurrentComment(), QString::fromLatin1(panewrites::kOld));

        if (WriteKind(write) == WriteKind::OtherProgram) {
            QVERIFY(WriteJpegComment(PathAt(panewrites::kCurrent), "from elsewhere"));
        } else {
            if (inside) {
                QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
            } else {
                // the current picture is clicked out of the selection again, and stays current
                ClickCell(3, Qt::ControlModifier);
                ClickCell(panewrites::kOther, Qt::ControlModifier);
                ClickCell(panewrites::kCurrent, Qt::ControlModifier);
                QCOMPARE(Grid()->CurrentIndex(), panewrites::kCurrent);
            }
            QCOMPARE(Grid()->SelectionCount(), inside ? panewrites::kPictures : 2);
            QTRY_VERIFY(Pane()->IsMultiSelection());
            QTRY_VERIFY(Pane()->CommentedCount() > 0);
            m_typed = QStringLiteral("XNEW");
            switch (WriteKind(write)) {
            case WriteKind::CommentAdd:
                PressPaneButton(0);
                break;
            case WriteKind::CommentEdit:
                PressPaneButton(1);
                break;
            case WriteKind::CommentDelete:
                PressPaneButton(2);
                break;
            default:
                QVERIFY(Grid()->OnGridCommand(CThumbViewBrowse::kCmdApplyTemplate));
                QVERIFY(!g_pEditView->GetDocument()->IsModified());
                // the folder is listed again afterwards
                QTRY_COMPARE(int(View()->Items().size()), panewrites::kPictures);
                QTRY_VERIFY(!View()->IsListingRunning());
                QTRY_COMPARE(Grid()->Model().FinishedCount(), panewrites::kPictures);
                QTRY_COMPARE(Grid()->Model().ShownCount(), panewrites::kPictures);
                break;
            }
            QVERIFY2(m_prompts.filter(QStringLiteral("could not")).isEmpty(),
                     qPrintable(m_prompts.join('|')));
            const std::string expected = WriteKind(write) == WriteKind::CommentAdd      ? "old\r\nXNEW"
                                         : WriteKind(write) == WriteKind::CommentEdit   ? "XNEW"
                                         : WriteKind(write) == WriteKind::CommentDelete ? ""
                                                                                        : panewrites::kOld;
            QCOMPARE(panewrites::FileComment(PathAt(panewrites::kOther)), expected);
            if (WriteKind(write) == WriteKind::ApplyTemplate)
                QVERIFY(TagsTextForFile(PathAt(panewrites::kOther)).contains(QStringLiteral("Who?")));
        }

        switch (FollowUp(then)) {
        case FollowUp::SamePicture:
            ClickCell(panewrites::kCurrent);
            break;
        case FollowUp::OtherPicture:
            ClickCell(panewrites::kOther);
            break;
        case FollowUp::Keyboard:
            Grid()->setFocus();
            QTest::keyClick(Grid(), Qt::Key_Right);
            QTest::keyClick(Grid(), Qt::Key_Left);
            break;
        case FollowUp::F5:
            Grid()->setFocus();
            QTest::keyClick(Grid(), Qt::Key_F5);
            QTRY_VERIFY(!View()->IsListingRunning());
            QTRY_COMPARE(Grid()->Model().FinishedCount(), panewrites::kPictures);
            QTRY_COMPARE(Grid()->Model().ShownCount(), panewrites::kPictures);
            break;
        }
        CheckPaneShowsTheFiles();
        if (QTest::currentTestFailed())
            return;

        // the pencil opens with what the file holds; the word typed is all that changes
        const bool multi = Pane()->IsMultiSelection();
        const std::string path = PathAt(Grid()->CurrentIndex());
        const std::string before = panewrites::FileComment(path);
        if (multi) {
            m_saveDialog = false;
            PressPaneButton(1);
            std::vector<CommentRecord> files;
            for (int index : Grid()->Model().selection.Indices()) {
                CommentRecord record;
                record.comment = QString::fromStdString(panewrites::FileComment(PathAt(index)));
                record.commentLength = CommentLength(record.comment);
                files.push_back(record);
            }
            QCOMPARE(m_dialogStart, panewrites::DialogText(MergeComments(files)));
            return;
        }
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        m_typed = QString::fromStdString(before) + QStringLiteral(" Y");
        PressPaneButton(0);
        QCOMPARE(m_dialogStart, panewrites::DialogText(QString::fromStdString(before)));
        QCOMPARE(panewrites::FileComment(path), before + " Y");
        int32_t rowid = 0;
        TagRecord row;
        QCOMPARE(GetFilesDB().GetComment(path, rowid, row), 1);
        QCOMPARE(row.TagText, before + " Y");
    }

    void aFailedWriteIsToldAndNotCounted_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("movedAway");
        QTest::newRow("+, one of five gone") << 0 << 1;
        QTest::newRow("+, all five gone") << 0 << 5;
        QTest::newRow("pencil, three of five gone") << 1 << 3;
        QTest::newRow("x, two of five gone") << 2 << 2;
    }

    // Five pictures selected, some of their files moved away behind the grid's back, then a comment
    // button and Save (the dialog stays open after the message; the user cancels it): the message
    // names how many could not be written and which; the counts and the delete button follow what
    // the files hold.
    void aFailedWriteIsToldAndNotCounted() {
        QFETCH(int, button);
        QFETCH(int, movedAway);
        ShowFreshFolder("failed");
        const std::string away = pvtest::MakeScratchDir("away") + "/";
        if (button != 2) {
            // without comments, so that a wrong count shows
            for (int i = 0; i < panewrites::kPictures; ++i) {
                WriteJpegComment(PathAt(i), "");
                GetFilesDB().SetComment(PathAt(i), 0, "");
            }
        }
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        Grid()->setFocus();
        ClickCell(0);
        ClickCell(4, Qt::ShiftModifier);
        QCOMPARE(Grid()->SelectionCount(), 5);
        QTRY_VERIFY(Pane()->IsMultiSelection());
        QTRY_COMPARE(int(Pane()->Selection().size()), 5);
        if (button == 2)
            QTRY_COMPARE(Pane()->CommentedCount(), 5);
        QStringList gone;
        for (int i = 0; i < movedAway; ++i) {
            const std::string path = PathAt(4 - i);
            std::filesystem::rename(path, away + std::filesystem::path(path).filename().string());
            gone << QString::fromStdString(path);
        }
        m_typed = QStringLiteral("XADD");
        PressPaneButton(button);
        QCOMPARE(m_prompts.filter(QStringLiteral("could not")).size(), 1);
        const QString told = m_prompts.filter(QStringLiteral("could not")).front();
        if (movedAway == 1) {
            QCOMPARE(told, LoadString(IDS_COMMENT_WRITE_FAILED).replace("%s", gone.front()));
        } else {
            QVERIFY2(
                told.startsWith(
                    LoadString(IDS_COMMENTS_WRITE_FAILED_SOME).replace("%d", QString::number(movedAway))),
                qPrintable(told));
            for (const QString& path : gone)
                QVERIFY2(told.contains(path), qPrintable(told));
        }
        int commented = 0;
        for (int i = 0; i < 5; ++i) {
            const std::string path = PathAt(i);
            const bool there = std::filesystem::exists(path);
            const std::string file = there ? panewrites::FileComment(path) : std::string();
            QCOMPARE(file.empty(), !there || button == 2);
            commented += file.empty() ? 0 : 1;
        }
        if (button == 2)
            commented = movedAway; // the pictures gone keep their comments
        QCOMPARE(Pane()->CommentedCount(), commented);
        QCOMPARE(Pane()->IsMultiSelection(), true);
        QCOMPARE(Pane()->Selection().size(), size_t(5));
        // with a comment nowhere, x has nothing to delete and does nothing
        if (commented == 0) {
            m_prompts.clear();
            PressPaneButton(2);
            QVERIFY(m_prompts.isEmpty());
        }
        for (const QString& path : gone)
            std::filesystem::rename(away + std::filesystem::path(path.toStdString()).filename().string(),
                                    path.toStdString());
    }
};

PV_QTEST_MAIN(InfoPaneFollowsWritesQTest)
#include "InfoPaneFollowsWritesQTest.moc"
