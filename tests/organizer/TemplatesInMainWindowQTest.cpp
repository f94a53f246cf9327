// The templates tab of the organizer in the program's main window: a template shown and edited in
// the grid pane, the apply and save dialogs, applying a template to pictures in a batch, and the
// organizer's options. With PV_SCREENSHOT set, the window showing a template is saved there.

#include "TemplateTestFiles.h"

#include "app/shell/CommandIds.h"
#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CDlgOvOptions.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/CThumbViewBrowse.h"

#include <QMenu>
#include "organizer/CTemplatesControl.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CDlgTagText.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CCustomColorsDlg.h"
#include "app/widgets/CDlgAddTemplate.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CSampleButton4.h"
#include "app/widgets/CScrollEdit.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

using namespace tpltest;

namespace {

// Delivers the event synchronously, skipping the event queue. A move names no button but passes
// the held buttons, while a press or release names the left button. A drag is therefore press,
// move with Qt::LeftButton held, then release with no buttons held.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Loads the note stored in the picture file and counts its tags. It returns -1 when the load
// fails, so an unreadable picture is not mistaken for one with zero tags.
int TagsIn(const std::string& picture) {
    CQuillNote note;
    return note.LoadFromFile(picture, true) ? note.GetTagCount() : -1;
}

} // namespace

// All slots share one application instance made in initTestCase and run in declaration order.
// Later slots rely on the first one having saved Trip with three tags: the apply dialog's preview
// and the batch apply both expect 3.
class TemplatesInMainWindowQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // The organizer view found inside the main frame. The helpers below reach the tree, grid and
    // panes through it.
    CBrowserView2* m_view = nullptr;
    // Row ids of the templates added in initTestCase.
    int m_trip = 0;
    int m_bare = 0;
    // Row id of the index's record carrying flag 2. It stays 0 if no record has that flag.
    int m_default = 0;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CTemplatesControl* Tree() const { return m_view->LeftPane()->TemplatesTree(); }
    // Clicks the tab by handing the centre of its rectangle to the left pane's click handler,
    // rather than sending a real mouse event.
    void ClickTab(int tab) { m_view->LeftPane()->OnTabClick(m_view->LeftPane()->TabRect(tab).center()); }

    // Three small pictures, read-only when asked.
    std::vector<std::string> ShowPictures(const char* hint, bool readOnly) {
        // The trailing slash lets the file names below be appended directly.
        const std::string folder = pvtest::MakeScratchDir(hint) + "/";
        std::vector<std::string> paths;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            paths.push_back(orgtest::WriteJpeg(folder + name, 80, 60));
            if (readOnly)
                ::chmod(paths.back().c_str(), 0444);
        }
        // Leaves the templates tab, whose grid shows a template preview, before the folder is
        // listed.
        ClickTab(CTreeShellCustom::kFoldersTab);
        m_view->ShowFolder(QString::fromStdString(folder));
        // QTRY macros return from the enclosing function on failure, and this function returns a
        // vector, so the wait sits in a void lambda. It polls for up to 20 s while the listing
        // fills the grid.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_view->Grid()->Model().ShownCount(), 3, 20000); }();
        for (int i = 0; i < 3; ++i)
            m_view->Grid()->Model().selection.Add(i);
        // in the order the command takes them
        paths.clear();
        // Lets callers treat paths[1] as the second picture the apply command visits.
        m_view->Grid()->Model().GetSelectedFiles(paths);
        return paths;
    }

private slots:
    void initTestCase() {
        // Registers a font file so text in the window has a known font. If the file is absent the
        // call simply fails.
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        m_app = std::make_unique<CQuillonEditApp>();
        // Builds the main frame with no command-line arguments. Everything after this needs
        // Frame().
        QVERIFY(m_app->InitInstance({}));
        Frame()->resize(1000, 700);
        Frame()->show();
        // Waits until the window is exposed so later grabs and widget geometry are real.
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        m_view = Frame()->findChild<CBrowserView2*>();
        QVERIFY(m_view);
        // templates made meanwhile reach the tree as the editor's do
        const std::string trip = TemplateText(400, 300, {{30, 30, "Who is this?"}, {250, 40, "Where?"}},
                                              "Caption: None", RECT{-40, 0, 440, 320}, 0xE0C8A0);
        // Trip has two tags, a caption and a mat from -40 to 440, wider than the 400-unit
        // template, in its own colour. Bare has only a caption, so it later shows that a template
        // without tags cannot be chosen.
        m_trip = AddRecord("Trip", Write("trip.xml", trip));
        m_bare = AddRecord("Bare", Write("bare.xml", TemplateText(400, 300, {}, "Only a caption")));
        std::vector<TemplateRecord> all;
        GetFilesDB().GetTemplates(all);
        // Finds Default by flag 2 among all records. If several records carry the flag, the last
        // one wins.
        for (const TemplateRecord& rec : all)
            if (rec.Flags & 2)
                m_default = rec.ROWID;
        // Adds the items to the tree by hand, named from the stored records.
        for (int id : {m_trip, m_bare})
            QVERIFY(m_view->AddTemplateItem(QString::fromStdString(Record(id).Name), id));
    }

    void cleanupTestCase() {
        // Clears the dialog runner, so later dialogs would run normally.
        CTemplatesControl::SetDialogRunner({});
        Prompts closing;
        // Any question asked while closing gets Cancel and then No, and its text is kept. The
        // check at the end fails, listing those texts, if closing asked anything at all.
        closing.answers = {IDCANCEL, IDNO};
        // Clears the editor document's modified flag so closing does not ask to save it.
        if (g_pEditView && g_pEditView->GetDocument())
            g_pEditView->GetDocument()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        QVERIFY2(closing.texts.isEmpty(), qPrintable(closing.texts.join('|')));
    }

    // The templates tab shows the chosen template in the grid pane, where the mouse moves its boxes
    // and the view's commands add to it; leaving the tab asks to save.
    void templateShownAndEditedInTheGridPane() {
        // The organizer is only reachable outside edit mode, and OnSwitchMode toggles between the
        // two.
        if (Frame()->IsEditMode())
            Frame()->OnSwitchMode();
        QVERIFY(!Frame()->IsEditMode());
        ClickTab(CTreeShellCustom::kTemplatesTab);
        QCOMPARE(m_view->ViewMode(), int(CBrowserView2::kTemplate));
        QVERIFY(Tree()->isVisible());
        // At least Trip and Bare are listed; the index may hold more.
        QVERIFY(m_view->GetTemplateCount() >= 2);
        // Default is kept out of the templates tree.
        QVERIFY(!Tree()->FindItemById(m_default));
        Tree()->setCurrentItem(Tree()->FindItemById(m_trip));
        QCOMPARE(m_view->m_nCurrentTemplateId, m_trip);

        QWidget* pane = m_view->Grid()->viewport();
        // Renders the grid viewport into an image so single pixels can be checked.
        QImage shot = pane->grab().toImage();
        const TemplatePreviewLayout layout = Tree()->Layout();
        // The mat was made wider than the template, so the layout reports it.
        QVERIFY(layout.matteWider);
        QCOMPARE(shot.pixelColor(layout.originX + layout.pictureWidth / 2, layout.originY + layout.pictureHeight - 4),
                 QColor(192, 192, 192));
        // COLORREF keeps red in the low byte, so 0xE0C8A0 reads back as red A0, green C8, blue E0.
        // Corner pixel (2, 2) falls on the mat, outside the picture.
        QCOMPARE(shot.pixelColor(2, 2), QColor(0xA0, 0xC8, 0xE0));
        // Three boxes: the two tags plus the caption.
        QCOMPARE(Tree()->Boxes().size(), size_t(3));

        // a box dragged with the mouse in the grid pane
        const CAnnotationEdit& box = Tree()->Boxes()[1];
        // Pressing 4 px inside the box's corner lands inside the box rather than on its edge.
        const QPoint from = Tree()->ImageOrigin() + QPoint(box.m_x + 4, box.m_y + 4);
        const int x = box.m_x;
        SendMouse(pane, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouse(pane, QEvent::MouseMove, from + QPoint(-30, 20), Qt::LeftButton);
        SendMouse(pane, QEvent::MouseButtonRelease, from + QPoint(-30, 20), Qt::NoButton);
        // The mouse moved -30 px and m_x moved -30, so one pane pixel is one template unit in this
        // layout.
        QCOMPARE(Tree()->Boxes()[1].m_x, x - 30);
        QVERIFY(Tree()->IsModified());

        // the grid's own menu over a free spot of the preview, and its Add Tag
        {
            // Point (150, 150) from the image origin falls on none of Trip's boxes. The unique_ptr
            // owns and deletes the returned menu.
            std::unique_ptr<QMenu> menu(m_view->Grid()->BuildContextMenu(Tree()->ImageOrigin() + QPoint(150, 150)));
            QVERIFY(menu);
            QList<int> ids;
            for (QAction* action : menu->actions())
                ids << action->data().toInt();
            // The free-spot menu offers exactly these three commands, in this order.
            QCOMPARE(ids, (QList<int>{CThumbViewBrowse::kCmdAddTag, CThumbViewBrowse::kCmdFontsColors,
                                      CThumbViewBrowse::kCmdBalloons}));
            // OnGridCommand returns true when it handled the command.
            QVERIFY(m_view->Grid()->OnGridCommand(CThumbViewBrowse::kCmdAddTag));
        }
        // The new tag gets its default text from the string table.
        QCOMPARE(m_view->GetTemplateTagText(), LoadString(IDS_NEW_TAG_TEXT));

        // Installed before leaving the tab so the save question is answered OK and recorded.
        Prompts prompts;
        prompts.answers = {IDOK};
        ClickTab(CTreeShellCustom::kFoldersTab);
        // Leaving the modified template asks exactly one question: whether to save.
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_TPL_SAVE_CHANGES)});
        CQuillNote saved;
        // Reads the file from disk, not the in-memory note. The three tags are Trip's two plus the
        // added one; the caption is not counted as a tag.
        saved.SetPacketText(ReadBytes(Record(m_trip).FileName));
        QCOMPARE(saved.GetTagCount(), 3);
        QVERIFY(!Tree()->IsModified());

        ClickTab(CTreeShellCustom::kTemplatesTab);
        Tree()->setCurrentItem(Tree()->FindItemById(m_trip));
        // Reselects Trip and repaints so a screenshot shows the template, not a stale frame.
        m_view->Grid()->viewport()->repaint();
        if (const QByteArray path = qgetenv("PV_SCREENSHOT"); !path.isEmpty())
            QVERIFY(Frame()->grab().save(QString::fromLocal8Bit(path)));
    }

    // The apply dialog: no "Default", notes stored cut to 126 characters, a rename that reaches the
    // templates tree and no album, and no choosing a template without tags.
    void applyDialog() {
        // an album with the id of the renamed template keeps its name
        AlbumFileRecord album;
        album.Name = "Twin album";
        QVERIFY(GetFilesDB().AddAlbum(album));
        // Adds copies of Trip until a template row id reaches the album's id. For example, with
        // album id 7 and the next template ids 5, 6 and 7, the loop stops at 7. The extra copies
        // stay in the index.
        int twin = 0;
        while (twin < album.Id)
            twin = AddRecord("Twin", Write("twin.xml", ReadBytes(Record(m_trip).FileName)));
        QCOMPARE(twin, album.Id);
        m_view->AddTemplateItem("Twin", twin);

        CDlgApplyTemplate dialog(Frame(), m_trip);
        // Forwards renames made in the dialog to the main view, so the organizer's tree follows
        // them.
        dialog.m_onRenamed = [this](const QString& name, int id) { m_view->RenameTemplateItem(name, id); };
        QVERIFY(!dialog.FindItemById(m_default));
        QCOMPARE(dialog.m_nSelectedTemplate, m_trip);
        QVERIFY(dialog.OkButton()->isEnabled());
        // Three tags, as saved by the first slot.
        QCOMPARE(dialog.Preview()->m_note.GetTagCount(), 3);

        // The note is stored against the template selected at the time, when the selection moves
        // away. Choosing Bare therefore writes Trip's comment, cut from 300 characters to 126.
        dialog.NoteEdit()->setPlainText(QString(300, 'n'));
        dialog.Tree()->setCurrentItem(dialog.FindItemById(m_bare));
        QCOMPARE(Record(m_trip).Comment, std::string(126, 'n'));
        // Bare has no tags, so OK is disabled while it is selected.
        QVERIFY(!dialog.OkButton()->isEnabled());

        // Editing an item's text in the dialog renames the record in the index.
        dialog.FindItemById(twin)->setText(0, "Journey");
        QCOMPARE(Record(twin).Name, std::string("Journey"));
        QCOMPARE(Tree()->FindItemById(twin)->text(0), QString("Journey"));
        AlbumFileRecord after;
        after.Id = twin;
        // The album sharing the id is looked up by that id. Its name must be unchanged, both in
        // the index and in the album tree if one exists.
        QVERIFY(GetFilesDB().GetAlbum(after));
        QCOMPARE(after.Name, album.Name);
        if (CAlbumsControl* albums = m_view->AlbumsTree())
            if (QTreeWidgetItem* item = albums->FindItemById(twin))
                QCOMPARE(item->text(0), QString::fromStdString(album.Name));
    }

    // Applied to three pictures, the template changes and saves each; Cancel at the second
    // overwrite question leaves the second and the third as they were.
    void applyingToThreePictures() {
        // Stands in for running the dialog: it chooses Trip and accepts. The static_cast assumes
        // only the apply dialog reaches this runner.
        CTemplatesControl::SetDialogRunner([this](QDialog& d) {
            auto& dialog = static_cast<CDlgApplyTemplate&>(d);
            dialog.Tree()->setCurrentItem(dialog.FindItemById(m_trip));
            dialog.accept();
            return dialog.result();
        });
        Prompts prompts;
        // With no answers queued, any question would get Cancel; its text is recorded either way.
        std::vector<std::string> paths = ShowPictures("apply", false);
        QCOMPARE(paths.size(), size_t(3));
        m_view->ApplyTemplateToSelection();
        QVERIFY2(prompts.texts.isEmpty(), qPrintable(prompts.texts.join('|'))); // no question for pictures without tags
        for (const std::string& path : paths)
            QCOMPARE(TagsIn(path), 3);
        // The batch works on the files and leaves the editor's open document unmodified.
        QVERIFY(!g_pEditView->GetDocument()->IsModified());

        // Read-only pictures make the apply ask an overwrite question for each one.
        paths = ShowPictures("apply-readonly", true);
        QCOMPARE(paths.size(), size_t(3));
        const std::string second = ReadBytes(paths[1]);
        const std::string third = ReadBytes(paths[2]);
        // Overwrite answers the first picture's question and Cancel answers the second. Cancel
        // ends the batch, so the third picture is never asked about, and exactly two questions are
        // recorded.
        prompts.answers = {IDC_OVERWRITE, IDCANCEL};
        m_view->ApplyTemplateToSelection();
        QCOMPARE(prompts.texts.size(), 2);
        QCOMPARE(TagsIn(paths[0]), 3);
        QCOMPARE(ReadBytes(paths[1]), second);
        QCOMPARE(ReadBytes(paths[2]), third);
        QVERIFY(!g_pEditView->GetDocument()->IsModified());
        // Clears the runner so the next slots run their own dialogs.
        CTemplatesControl::SetDialogRunner({});
    }

    void saveDialogNeedsAName() {
        // The dialog starts with the name "beach", so OK begins enabled.
        CDlgAddTemplate dialog(Frame(), "beach");
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.NameEdit()->setPlainText("");
        QVERIFY(!dialog.OkButton()->isEnabled());
        dialog.NameEdit()->setPlainText("sea");
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.NoteEdit()->setPlainText("a note");
        dialog.accept();
        // Accepting copies the edited name and note into the dialog's members.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_strName, QString("sea"));
        QCOMPARE(dialog.m_strNote, QString("a note"));
    }

    // The options box is the inverse of options flag 1, which the settings keep.
    void organizerOptions() {
        // Pass one, with autoAdd false, expects the box shown ticked, unticks it, and flag 1
        // becomes 1. Pass two expects the box shown unticked, ticks it, and flag 1 becomes 0.
        for (bool autoAdd : {false, true}) {
            bool shownChecked = !autoAdd;
            // The runner captures autoAdd and shownChecked by reference. It is replaced each pass
            // and cleared after the loop.
            CTemplatesControl::SetDialogRunner([&](QDialog& d) {
                auto& dialog = static_cast<CDlgOvOptions&>(d);
                shownChecked = dialog.AutoAddBox()->isChecked();
                dialog.AutoAddBox()->setChecked(autoAdd);
                return int(QDialog::Accepted);
            });
            // the organize menu's Options
            if (Frame()->IsEditMode())
                Frame()->OnSwitchMode();
            // Looks up the frame's action by command id. It must exist and be enabled in organizer
            // mode.
            QAction* options = Frame()->Action(ID_OPTIONS);
            QVERIFY(options && options->isEnabled());
            options->trigger();
            QCOMPARE(shownChecked, !autoAdd); // the box showed the state before
            QCOMPARE(m_view->OptionsFlags() & 1, autoAdd ? 0 : 1);
            // The same bit must reach the stored setting, not only the view.
            QCOMPARE(int(ReadSettingDword("OptionsFlags") & 1), autoAdd ? 0 : 1);
        }
        CTemplatesControl::SetDialogRunner({});
    }

    // The information pane beside a shown template says which of its tags is selected and shows its
    // text; its buttons set the template's fonts and colours, edit the tag and delete it after a
    // question. With PV_SCREENSHOT_DIR set, the window is saved there.
    void infoPaneFollowsTheTemplateTag() {
        // Pier is a fresh template with two tags and the caption "Evening", so edits made by
        // earlier slots do not affect it.
        const int pier = AddRecord(
            "Pier",
            Write("pier.xml", TemplateText(400, 300, {{30, 30, "Boat"}, {250, 60, "Lamp"}}, "Evening")));
        QVERIFY(m_view->AddTemplateItem("Pier", pier));
        if (Frame()->IsEditMode())
            Frame()->OnSwitchMode();
        ClickTab(CTreeShellCustom::kTemplatesTab);
        Tree()->setCurrentItem(Tree()->FindItemById(pier));
        CExtraViewBrowse* pane = m_view->InfoPane();
        QVERIFY(pane->IsTemplateState());
        QCOMPARE(pane->TemplateHeader(), QStringLiteral("No Tag selected"));
        QVERIFY(!pane->IsEditHidden());
        // With nothing selected, the edit box shows the template's name.
        QCOMPARE(pane->Edit()->toPlainText(), QStringLiteral("Pier"));
        // The three buttons come in the order Set Fonts and Colors, Edit Tag, Delete Tag.
        const std::vector<QRect> buttons = pane->ButtonRects();
        QCOMPARE(buttons.size(), size_t(3));
        const QPoint fonts = buttons[0].center();
        const QPoint edit = buttons[1].center();
        const QPoint remove = buttons[2].center();

        QWidget* preview = m_view->Grid()->viewport();
        m_view->Grid()->viewport()->repaint();
        QCOMPARE(Tree()->Boxes().size(), size_t(3));
        // Selects a box with a click (press and release) 4 px inside its corner.
        const auto select = [&](int box) {
            const CAnnotationEdit& b = Tree()->Boxes()[size_t(box)];
            const QPoint at = Tree()->ImageOrigin() + QPoint(b.m_x + 4, b.m_y + 4);
            SendMouse(preview, QEvent::MouseButtonPress, at, Qt::LeftButton);
            SendMouse(preview, QEvent::MouseButtonRelease, at, Qt::NoButton);
        };
        const int caption = Tree()->CaptionBox();
        QVERIFY(caption >= 0);
        // Picks whichever of boxes 0 and 1 is not the caption: if the caption is box 0, the tag is
        // box 1, otherwise box 0.
        const int tag = caption == 0 ? 1 : 0;
        // without a selected tag, Edit Tag and Delete Tag do nothing
        Prompts prompts;
        QTest::mouseClick(pane, Qt::LeftButton, {}, remove);
        QVERIFY(prompts.texts.isEmpty());
        select(tag);
        // The header numbers the tag by its box index.
        QCOMPARE(pane->TemplateHeader(), QString("Tag #%1 selected").arg(tag));
        QCOMPARE(pane->Edit()->toPlainText(), QString::fromStdString(Tree()->Boxes()[size_t(tag)].m_strText));
        select(caption);
        QCOMPARE(pane->TemplateHeader(), QStringLiteral("Caption selected"));
        QCOMPARE(pane->Edit()->toPlainText(), QStringLiteral("Evening"));

        // Edit Tag: the tag's text dialog
        select(tag);
        QString offered;
        // dynamic_cast throws std::bad_cast if some other dialog arrives here. The runner keeps
        // the offered text and returns a new one.
        CTemplatesControl::SetDialogRunner([&offered](QDialog& d) {
            auto& dialog = dynamic_cast<CDlgTagText&>(d);
            offered = dialog.m_strText;
            dialog.m_strText = QStringLiteral("Fishing boat");
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(pane, Qt::LeftButton, {}, edit);
        QCOMPARE(offered, QStringLiteral("Boat"));
        // The accepted text reaches both the box and the info pane's edit box.
        QCOMPARE(QString::fromStdString(Tree()->Boxes()[size_t(tag)].m_strText),
                 QStringLiteral("Fishing boat"));
        QCOMPARE(pane->Edit()->toPlainText(), QStringLiteral("Fishing boat"));

        // Set Fonts and Colors: the template's colours dialog
        CTemplatesControl::SetDialogRunner([](QDialog& d) {
            // Sets the tag background colour in the colours dialog. Accepting applies it to the
            // shown template.
            dynamic_cast<CCustomColorsDlg&>(d).m_crTagBack = 0x4080C0;
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(pane, Qt::LeftButton, {}, fonts);
        QCOMPARE(Tree()->TagBackColor(), COLORREF(0x4080C0));
        CTemplatesControl::SetDialogRunner({});

        // Repaints first so the saved window shows the edited template.
        if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty()) {
            m_view->Grid()->viewport()->repaint();
            QVERIFY(Frame()->grab().save(dir + "/organize-template-pane.png"));
        }

        // Delete Tag asks first: No keeps the tag, Yes removes it
        const size_t boxes = Tree()->Boxes().size();
        prompts.answers = {IDNO, IDYES};
        QTest::mouseClick(pane, Qt::LeftButton, {}, remove);
        // Only the first click's question is compared here. The second click's question, answered
        // Yes, is appended afterwards.
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_EV_REMOVE_TAG_Q)});
        QCOMPARE(Tree()->Boxes().size(), boxes);
        QTest::mouseClick(pane, Qt::LeftButton, {}, remove);
        QCOMPARE(Tree()->Boxes().size(), boxes - 1);
        // Three boxes became two, and the caption is not a tag, so the note keeps one tag.
        QCOMPARE(Tree()->Note().GetTagCount(), 1);
        // Deleting the selected tag clears the selection, so the pane returns to showing the
        // template's name.
        QCOMPARE(pane->TemplateHeader(), QStringLiteral("No Tag selected"));
        QCOMPARE(pane->Edit()->toPlainText(), QStringLiteral("Pier"));

        // leaving the tab saves the changed template on OK
        prompts.texts.clear();
        prompts.answers = {IDOK};
        ClickTab(CTreeShellCustom::kFoldersTab);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_TPL_SAVE_CHANGES)});
        // Leaving the tab ends the pane's template state.
        QVERIFY(!pane->IsTemplateState());
    }
};

PV_QTEST_MAIN(TemplatesInMainWindowQTest)
#include "TemplatesInMainWindowQTest.moc"
