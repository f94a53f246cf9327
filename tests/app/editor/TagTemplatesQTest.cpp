/*
 * Tests that save an open picture's tags as template files and apply them back to pictures, each
 * time through the editor's commands. While a NameAnswer or ChoiceAnswer exists, its Dialogs
 * member answers the name question or the template choice, and a Prompts object records the
 * message boxes and supplies their answers. Template files go to the data folder's TagTemplates/
 * directory, and the index rows are read through GetFilesDB(). init() removes every index row, so
 * the counts in each test start from zero.
 */
#include "ExchangeFixture.h"

#include "annotation/PathsAndFiles.h"
#include "annotation/TagXmlFile.h"
#include "app/shell/CommandIds.h"
#include "app/shell/OrganizerHooks.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"

#include "app/widgets/CDlgAddTemplate.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CScrollEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>

using namespace exchangetest;

namespace {

// Stands in for the organizer: keeps the templates the editor adds to its tree.
struct RecordingOrganizer : IOrganizerView {
    QWidget* widget = new QWidget; // owned by the frame once shown there
    QList<QPair<QString, int>> added;
    QWidget* Widget() override { return widget; }
    // Keeps each name and id pair, so tests can compare them with the index rows, and reports
    // success.
    bool AddTemplateItem(const QString& name, int id) override {
        added << qMakePair(name, id);
        return true;
    }
};

// The editor in a main window that has an organizer.
struct WithOrganizer {
    CQuillonEditDoc doc;
    CQuillonEditView* view = new CQuillonEditView(&doc);
    RecordingOrganizer* organizer = new RecordingOrganizer;
    std::unique_ptr<CMainFrame> frame;
    // The view is attached to the document before the frame is built with the organizer, and the
    // frame is then attached back to the document.
    WithOrganizer() {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, organizer);
        doc.AttachFrame(frame.get());
        frame->resize(900, 600);
        frame->show();
    }
    ~WithOrganizer() {
        // The view is detached and the frame destroyed before the organizer it was given is
        // deleted.
        doc.SetView(nullptr);
        frame.reset();
        delete organizer;
    }
};

QString TemplatesFolder() {
    return QString::fromStdString(GetFilesDB().GetDataFolder()) + "TagTemplates/";
}

// Reads every index row into a fresh vector on each call.
std::vector<TemplateRecord> Templates() {
    std::vector<TemplateRecord> rows;
    GetFilesDB().GetTemplates(rows);
    return rows;
}

void RemoveAllTemplates() {
    for (const TemplateRecord& t : Templates())
        GetFilesDB().DeleteTemplate(t.ROWID);
}

// Answers the name question with `name` (the proposal kept in `proposed`).
struct NameAnswer {
    QString name;
    QString comment;
    QString proposed;
    // Every dialog passes through this callback, and anything other than the name question is
    // rejected. The proposed name is read before it is overwritten with name and comment.
    Dialogs dialogs{[this](QDialog& d) {
        auto* question = qobject_cast<CDlgAddTemplate*>(&d);
        if (!question)
            return int(QDialog::Rejected);
        proposed = question->NameEdit()->toPlainText();
        question->NameEdit()->setPlainText(name);
        question->NoteEdit()->setPlainText(comment);
        question->accept();
        return question->result();
    }};
};

// Chooses the template whose file is `file`, combining or not.
struct ChoiceAnswer {
    QString file;
    bool combine = false;
    QStringList offered;
    // Walks every item in the tree and records its text in offered. The UserRole holds an index
    // row id; the item whose row names the wanted file becomes current, and if none matches, the
    // current item is left as it was.
    Dialogs dialogs{[this](QDialog& d) {
        auto* choice = qobject_cast<CDlgApplyTemplate*>(&d);
        if (!choice)
            return int(QDialog::Rejected);
        for (QTreeWidgetItemIterator it(choice->Tree()); *it; ++it) {
            offered << (*it)->text(0);
            TemplateRecord rec;
            rec.ROWID = (*it)->data(0, Qt::UserRole).toInt();
            if (GetFilesDB().GetTemplate(rec) && QString::fromStdString(rec.FileName) == file)
                choice->Tree()->setCurrentItem(*it);
        }
        choice->CombineBox()->setChecked(combine);
        choice->accept();
        return choice->result();
    }};
};

// Saves the open picture's tags as a template and returns its file.
QString SaveTemplate(Framed& e, const QString& name) {
    // Returns an empty string unless the command added exactly one index row, taking the last row
    // as the new one; callers check for emptiness.
    const int before = int(Templates().size());
    NameAnswer answer;
    answer.name = name;
    e.Trigger(ID_SAVE_TEMPLATE);
    const std::vector<TemplateRecord> rows = Templates();
    if (int(rows.size()) != before + 1)
        return {};
    return QString::fromStdString(rows.back().FileName);
}

} // namespace

class TagTemplatesQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }
    void init() { RemoveAllTemplates(); }

    // Files are named after the picture whatever the typed names, which are what the index and the
    // organizer's tree get.
    void savingTwiceAndThriceNumbersTheFiles() {
        const std::string dir = pvtest::MakeScratchDir("save");
        WithOrganizer e;
        QVERIFY(e.doc.OnOpenDocument(QString::fromStdString(
            MakePicture(dir, "beach.jpg", 200, 100, {{20, 20, {}, "Sea"}, {185, 85, {}, "far out"}}))));
        // The third name is 127 copies of é, which in UTF-8 takes 254 bytes.
        const QStringList typed = {"Holiday", "Second", QString(127, QChar(0xE9))};
        for (const QString& name : typed) {
            NameAnswer answer;
            answer.name = name;
            answer.comment = "note of " + name;
            e.view->OnCommand(ID_SAVE_TEMPLATE);
            // Whatever name is typed, the proposal is always the picture's base name.
            QCOMPARE(answer.proposed, QString("beach"));
        }
        const std::vector<TemplateRecord> rows = Templates();
        QCOMPARE(rows.size(), size_t(3));
        const QString folder = TemplatesFolder();
        // The first file takes the picture's base name, and later saves add _1 and _2.
        const QStringList files = {"beach.xml", "beach_1.xml", "beach_2.xml"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QString::fromStdString(rows[i].FileName), folder + files[i]);
            QCOMPARE(e.organizer->added[i], qMakePair(QString::fromStdString(rows[i].Name), rows[i].ROWID));
        }
        QCOMPARE(QString::fromStdString(rows[0].Name), QString("Holiday"));
        QCOMPARE(rows[1].Comment, std::string("note of Second"));
        // 127 bytes at most, cut between characters: 63 two-byte letters.
        QCOMPARE(QString::fromStdString(rows[2].Name), QString(63, QChar(0xE9)));
        // The saved file's bytes equal the document's packet text.
        QCOMPARE(ReadBytes(folder + "beach.xml"), QByteArray::fromStdString(e.doc.m_note.GetPacketText()));

        // The saved mat covers the tag that reaches beyond the picture.
        CQuillNote saved;
        saved.SetPacketText(ReadBytes(folder + "beach.xml").toStdString());
        saved.SetDisplaySize(200, 100);
        QVERIFY(saved.GetMatte().right > 200);
    }

    void proposedNames() {
        const std::string dir = pvtest::MakeScratchDir("names");
        Framed e;
        for (const auto& [file, proposal] :
             {std::pair{"beach.day.jpg", "beach.day"}, {".jpg", "TagTemplate"}}) {
            QVERIFY(e.Open(MakePicture(dir, file, 200, 100, {{20, 20, {}, "A"}})));
            NameAnswer answer;
            answer.name = "x";
            e.Trigger(ID_SAVE_TEMPLATE);
            QCOMPARE(answer.proposed, QString(proposal));
        }
    }

    void whenEveryNumberIsTakenNothingIsOverwritten() {
        const std::string dir = pvtest::MakeScratchDir("taken");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "full.jpg", 200, 100, {{20, 20, {}, "A"}})));
        const QString folder = TemplatesFolder();
        QVERIFY(QDir().mkpath(folder));
        // Creates empty files for full.xml and full_1.xml to full_10000.xml, 10001 in all, so the
        // save reports IDS_EXPORT_METADATA_FAILED, adds no row and leaves the last file empty.
        for (int n = 0; n <= 10000; ++n) {
            QFile f(folder + (n == 0 ? QString("full.xml") : QString("full_%1.xml").arg(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Prompts prompts;
        NameAnswer answer;
        answer.name = "late";
        e.Trigger(ID_SAVE_TEMPLATE);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_EXPORT_METADATA_FAILED)});
        QVERIFY(Templates().empty());
        QCOMPARE(QFileInfo(folder + "full_10000.xml").size(), 0);
        // The folder full of empty files is removed.
        QDir(folder).removeRecursively();
    }

    void applyIsEnabledWhileTheIndexHoldsTemplates() {
        const std::string dir = pvtest::MakeScratchDir("enabled");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "p.jpg", 200, 100, {{20, 20, {}, "A"}})));
        // Apply is disabled with no index rows, enabled after one save and disabled again once the
        // rows are removed.
        QVERIFY(!e.Enabled(ID_APPLY_TEMPLATE));
        QVERIFY(!SaveTemplate(e, "one").isEmpty());
        QVERIFY(e.Enabled(ID_APPLY_TEMPLATE));
        RemoveAllTemplates();
        QVERIFY(!e.Enabled(ID_APPLY_TEMPLATE));
    }

    // Combining a template made on 1000 x 1000 into 2000 x 1000 doubles x and keeps y; the picture's
    // own caption stays, even against "Caption: None"; a picture without one takes the template's.
    void combiningScalesTheTemplatesTags() {
        const std::string dir = pvtest::MakeScratchDir("combine");
        Framed e;
        // The tag at (100, 200) on 1000 x 1000 goes into a 2000 x 1000 picture as (200, 200): x
        // times 2000 / 1000, y times 1000 / 1000; it lands after the picture's own tag, at index
        // 1.
        QVERIFY(e.Open(MakePicture(dir, "square.jpg", 1000, 1000,
                                   {{100, 200, {300, 300, 100, 50, RegionKindRect}, "T"}}, "Caption: None")));
        const QString none = SaveTemplate(e, "none");
        QVERIFY(e.Open(MakePicture(dir, "theirs.jpg", 1000, 1000, {{100, 200, {}, "T"}}, "Theirs")));
        const QString theirs = SaveTemplate(e, "theirs");
        QVERIFY(!none.isEmpty() && !theirs.isEmpty());

        for (const QString& templ : {none, theirs}) {
            // The wide picture is named after the template's base name, so each pass opens a new
            // file.
            const std::string wide = MakePicture(dir, QFileInfo(templ).baseName().toStdString() + "-wide.jpg",
                                                 2000, 1000, {{40, 40, {}, "own"}}, "Mine");
            QVERIFY(e.Open(wide));
            ChoiceAnswer answer;
            answer.file = templ;
            answer.combine = true;
            Prompts prompts;
            e.Trigger(ID_APPLY_TEMPLATE);
            QVERIFY(prompts.texts.isEmpty());
            QCOMPARE(e.doc.m_note.GetTagCount(), 2);
            QCOMPARE(QPoint(e.NoteTag(1).x, e.NoteTag(1).y), QPoint(200, 200));
            QCOMPARE(e.doc.m_note.GetCapText(), std::string("Mine"));
            QCOMPARE(e.view->m_nBoxes, 3);
            // Written into the picture at once.
            QVERIFY(!e.doc.IsModified());
            CQuillNote onDisk;
            QVERIFY(onDisk.LoadFromFile(wide, true));
            QCOMPARE(onDisk.GetTagCount(), 2);
            QCOMPARE(onDisk.GetCapText(), std::string("Mine"));
        }

        // A picture with no caption of its own takes "Theirs", and the choice offers the
        // templates' names in saving order.
        QVERIFY(e.Open(MakePicture(dir, "bare.jpg", 2000, 1000, {{40, 40, {}, "own"}})));
        ChoiceAnswer answer;
        answer.file = theirs;
        answer.combine = true;
        e.Trigger(ID_APPLY_TEMPLATE);
        QCOMPARE(answer.offered, (QStringList{"none", "theirs"}));
        QCOMPARE(e.doc.m_note.GetCapText(), std::string("Theirs"));
    }

    // The saved mat is the union of the template's (scaled to the picture) and the picture's own, at
    // any zoom: a caption in the picture's lower mat strip stays inside it.
    void combiningKeepsTheMatAroundTheCaption_data() {
        // Each row runs the test at one zoom of the view.
        QTest::addColumn<float>("zoom");
        QTest::newRow("36 %") << 0.36f;
        QTest::newRow("100 %") << 1.0f;
        QTest::newRow("200 %") << 2.0f;
    }

    void combiningKeepsTheMatAroundTheCaption() {
        QFETCH(float, zoom);
        const std::string dir = pvtest::MakeScratchDir("combinemat");
        Framed e;
        // a template made on a picture of half the size, its mat reaching 10 px past the left
        QVERIFY(e.Open(MakePicture(dir, "source.jpg", 200, 125, {{50, 40, {}, "T"}})));
        const QString templ = SaveTemplate(e, "half");
        QVERIFY(!templ.isEmpty());
        {
            CQuillNote note;
            note.SetImageSize(200, 125);
            note.SetDisplaySize(200, 125);
            TagInfo tag;
            tag.x = 50;
            tag.y = 40;
            tag.text = "T";
            QVERIFY(note.AddTag(tag));
            // The template file is rewritten with a mat whose left edge is -10, past the picture's
            // left side.
            QVERIFY(note.SetMatte(-10, 0, 200, 125, true));
            QVERIFY(note.RebuildPacket(false));
            QFile file(templ);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(note.GetPacketText()));
        }

        const std::string path = MakePicture(dir, "framed.jpg", 400, 250, {{40, 40, {}, "own"}});
        // The picture's own mat reaches past every side; its lower strip runs to 310, and the
        // caption at y 270, 20 high, ends at 290, inside it.
        const RECT own{-26, -10, 426, 310};
        {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(path, true));
            note.SetImageSize(400, 250);
            note.SetDisplaySize(400, 250);
            QVERIFY(note.SetCaption(CaptionInfo{10, 270, 80, 20, "Below"}));
            QVERIFY(note.SetMatte(own.left, own.top, own.right, own.bottom, true));
            QVERIFY(note.SaveToFile(path, path, false));
        }
        QVERIFY(e.Open(path));
        QVERIFY(e.view->SetZoom(zoom));
        {
            ChoiceAnswer answer;
            answer.file = templ;
            answer.combine = true;
            e.Trigger(ID_APPLY_TEMPLATE);
        }
        QVERIFY(!e.doc.IsModified());
        CQuillNote onDisk;
        QVERIFY(onDisk.LoadFromFile(path, true));
        onDisk.SetImageSize(400, 250);
        QCOMPARE(onDisk.GetTagCount(), 2);
        const RECT mat = onDisk.GetStoredMatte();
        // The template's left of -10 scaled by 400 / 200 gives -20, inside the picture's own -26,
        // so the union equals the picture's own mat.
        QCOMPARE(mat, (RECT{-26, -10, 426, 310}));
        CaptionInfo caption;
        QVERIFY(onDisk.GetCaption(caption));
        QCOMPARE(QPoint(caption.x, caption.y), QPoint(10, 270));
        QVERIFY(caption.y + caption.height <= mat.bottom);
        // the template's mat alone would reach further left: the union takes it
        QVERIFY(e.Open(MakePicture(dir, "bare.jpg", 400, 250, {{40, 40, {}, "own"}})));
        QVERIFY(e.view->SetZoom(zoom));
        {
            ChoiceAnswer answer;
            answer.file = templ;
            answer.combine = true;
            e.Trigger(ID_APPLY_TEMPLATE);
        }
        // -10 x 400 / 200, within the scaling's rounding
        const RECT both = e.doc.m_note.GetStoredMatte();
        QVERIFY2(std::abs(both.left + 20) <= 1, qPrintable(QString::number(both.left)));
        // Apart from the left edge, the template's 200 x 125 mat scaled by 2 covers exactly 400 x
        // 250.
        QCOMPARE((RECT{0, both.top, both.right, both.bottom}), (RECT{0, 0, 400, 250}));
    }

    // The picture turned and not saved: combining saves it with its turn.
    void aTurnedPictureKeepsItsTurn() {
        const std::string dir = pvtest::MakeScratchDir("turn");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "t.jpg", 200, 100, {{20, 20, {}, "T"}})));
        const QString templ = SaveTemplate(e, "t");
        const std::string path = MakePicture(dir, "turned.jpg", 200, 100, {{10, 10, {}, "own"}});
        QVERIFY(e.Open(path));
        // The turn runs until IsBusy turns false and leaves the document modified; after
        // combining, the file on disk is 100 x 200.
        e.view->OnRotate(false);
        QTRY_VERIFY(!e.view->IsBusy());
        QVERIFY(e.doc.IsModified());
        ChoiceAnswer answer;
        answer.file = templ;
        answer.combine = true;
        e.Trigger(ID_APPLY_TEMPLATE);
        QVERIFY(!e.doc.IsModified());
        platform::Image onDisk;
        QVERIFY(onDisk.LoadJpeg(path));
        QCOMPARE(onDisk.Size(), QSize(100, 200));
        CQuillNote note;
        QVERIFY(note.LoadFromFile(path, true));
        QCOMPARE(note.GetTagCount(), 2);
    }

    void replacingAsksOnlyWhenThereAreBoxes() {
        const std::string dir = pvtest::MakeScratchDir("replace");
        Framed e;
        QVERIFY(
            e.Open(MakePicture(dir, "source.jpg", 200, 100, {{20, 20, {}, "A"}, {60, 40, {}, "B"}}, "Cap")));
        const QString templ = SaveTemplate(e, "ab");
        std::vector<TagInfo> templTags = {e.NoteTag(0), e.NoteTag(1)};

        const std::string path = MakePicture(dir, "target.jpg", 200, 100, {{5, 5, {}, "old"}});
        QVERIFY(e.Open(path));
        Prompts prompts;
        // Answering No to the replace question keeps the single old tag; Yes then replaces it with
        // the template's two tags and caption, written at once.
        prompts.answers = {IDNO};
        ChoiceAnswer answer;
        answer.file = templ;
        e.Trigger(ID_APPLY_TEMPLATE);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_APPLY_TEMPLATE_REPLACE)});
        QCOMPARE(prompts.captions, QStringList{LoadString(IDS_APPLY_TEMPLATE_CAPTION)});
        QCOMPARE(e.doc.m_note.GetTagCount(), 1);

        prompts.answers = {IDYES};
        e.Trigger(ID_APPLY_TEMPLATE);
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);
        QCOMPARE(e.NoteTag(1).text, std::string("B"));
        QCOMPARE(e.doc.m_note.GetCapText(), std::string("Cap"));
        QVERIFY(!e.doc.IsModified());
        CQuillNote onDisk;
        QVERIFY(onDisk.LoadFromFile(path, true));
        QCOMPARE(onDisk.GetTagCount(), 2);

        // No boxes: nothing to ask.
        QVERIFY(e.Open(MakePicture(dir, "empty.jpg", 200, 100, {})));
        prompts.texts.clear();
        e.Trigger(ID_APPLY_TEMPLATE);
        QVERIFY(prompts.texts.isEmpty());
        // With no boxes the template is applied without a question.
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);

        // A template file gone from the disk is reported and changes nothing.
        QVERIFY(QFile::remove(templ));
        prompts.answers = {IDYES};
        e.Trigger(ID_APPLY_TEMPLATE);
        QCOMPARE(prompts.texts, (QStringList{LoadString(IDS_APPLY_TEMPLATE_REPLACE),
                                             LoadString(IDS_IMPORT_METADATA_FAILED)}));
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);
    }

    void aFailedCombinedSaveKeepsThePictureModified() {
        const std::string dir = pvtest::MakeScratchDir("failsave");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "t.jpg", 200, 100, {{20, 20, {}, "T"}})));
        const QString templ = SaveTemplate(e, "t");
        const QString folder = QString::fromStdString(pvtest::MakeScratchDir("vanishing"));
        QVERIFY(e.Open(MakePicture(folder.toStdString(), "p.jpg", 200, 100, {{10, 10, {}, "own"}})));
        // Renaming the folder removes the open picture's path, so the save after combining fails,
        // the two prompts are answered with OK, and the document stays modified with both tags.
        QVERIFY(QDir().rename(folder, folder + "-gone"));
        Prompts prompts;
        prompts.answers = {IDOK, IDOK};
        ChoiceAnswer answer;
        answer.file = templ;
        answer.combine = true;
        e.Trigger(ID_APPLY_TEMPLATE);
        QCOMPARE(e.doc.m_note.GetTagCount(), 2);
        QVERIFY(e.doc.IsModified());
    }
};

// Builds the test program's main for this test class.
PV_QTEST_MAIN(TagTemplatesQTest)
#include "TagTemplatesQTest.moc"
