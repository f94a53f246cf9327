#include "TemplateTestFiles.h"

#include "organizer/CDlgAlbumNote.h"
#include "organizer/CTemplatesControl.h"

#include "app/shell/StringTable.h"

#include <QLineEdit>
#include <QPainter>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace tpltest;

namespace {

QTreeWidgetItem* ItemNamed(QTreeWidget& tree, const QString& name) {
    const QList<QTreeWidgetItem*> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QString TemplateOutline(QTreeWidgetItem* item) {
    QString text = item->text(0);
    if (item->childCount()) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << TemplateOutline(item->child(i));
        text += "(" + children.join(' ') + ")";
    }
    return text;
}

QString TemplateOutline(QTreeWidget& tree) {
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << TemplateOutline(tree.topLevelItem(i));
    return top.join(' ');
}

// The pane the preview paints, as pixels.
QImage Paint(CTemplatesControl& tree, QSize size = {400, 300}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    tree.PaintPreview(painter, image.rect(), image.rect());
    return image;
}

// Makes the shown template modified through the preview.
void Modify(CTemplatesControl& tree) {
    Paint(tree);
    tree.PreviewHitTestForMenu({5, 5}, nullptr);
    tree.AddPreviewTag(false, nullptr);
}

const std::string kValid = TemplateText(400, 300, {{20, 20, "Who?"}}, "Caption: None");

} // namespace

class CTemplatesControlQTest : public QObject {
    Q_OBJECT

private slots:
    void init() { FreshTemplates(); }

    // With NewTemplate1.xml and NewTemplate2.xml present, Add makes NewTemplate3.xml from "Default"
    // and its item waits for a name.
    void addTakesTheFirstFreeNumber() {
        Write("NewTemplate1.xml", "one");
        Write("NewTemplate2.xml", "two");
        CTemplatesControl tree;
        tree.show();
        QVERIFY(tree.OnCommand(CTemplatesControl::kAddTemplate));
        const std::string made = Folder() + "NewTemplate3.xml";
        QCOMPARE(ReadBytes(made), ReadBytes(Folder() + "Default.xml"));
        QCOMPARE(ReadBytes(Folder() + "NewTemplate1.xml"), std::string("one"));
        QTreeWidgetItem* item = tree.currentItem();
        QVERIFY(item);
        QCOMPARE(item->text(0), QString("NewTemplate"));
        QVERIFY(tree.IsEditingLabel());
        const TemplateRecord rec = Record(item->data(0, Qt::UserRole).toInt());
        QCOMPARE(rec.FileName, made);
        QCOMPARE(rec.Name, std::string("NewTemplate"));
        QCOMPARE(tree.CurrentTemplate(), rec.ROWID);
        QCOMPARE(tree.ItemCount(), 1);
    }

    void cloneMakesNumberedCopiesBelowTheSource() {
        const int trip = AddRecord("Trip", Write("trip.xml", kValid), 0, 0, "by the sea");
        CTemplatesControl tree;
        QTreeWidgetItem* source = ItemNamed(tree, "Trip");
        QVERIFY(source);
        for (const char* file : {"trip_copy1.xml", "trip_copy2.xml"}) {
            tree.SetMenuItem(source);
            QVERIFY(tree.OnCommand(CTemplatesControl::kCloneTemplate));
            QCOMPARE(ReadBytes(Folder() + file), kValid);
            QTreeWidgetItem* clone = tree.currentItem();
            QCOMPARE(clone->parent(), source);
            QCOMPARE(clone->text(0), QString("Trip_Copy"));
            const TemplateRecord rec = Record(clone->data(0, Qt::UserRole).toInt());
            QCOMPARE(rec.Parent, trip);
            QCOMPARE(rec.FileName, Folder() + file);
            QCOMPARE(rec.Comment, std::string("by the sea"));
        }
        QCOMPARE(tree.ItemCount(), 3);
    }

    // Deleting a template moves its children to its parent, in the tree and in the index; the
    // "Default" template and what hangs below it are never listed.
    void deleteMovesChildrenUp() {
        const int top = AddRecord("Top", Write("top.xml", kValid));
        const int middle = AddRecord("Middle", Write("middle.xml", kValid), top);
        std::vector<int> children;
        for (const char* name : {"A", "B", "C"})
            children.push_back(AddRecord(name, Write(std::string(name) + ".xml", kValid), middle));
        std::vector<TemplateRecord> all;
        GetFilesDB().GetTemplates(all);
        for (const TemplateRecord& rec : all)
            if (rec.Flags & 2)
                AddRecord("Below default", Write("below.xml", kValid), rec.ROWID);

        CTemplatesControl tree;
        QCOMPARE(TemplateOutline(tree), QString("Top(Middle(A B C))"));
        Prompts prompts;
        prompts.answers = {IDNO};
        tree.SetMenuItem(ItemNamed(tree, "Middle"));
        tree.OnCommand(CTemplatesControl::kDeleteTemplate);
        QCOMPARE(TemplateOutline(tree), QString("Top(Middle(A B C))"));

        prompts.answers = {IDYES};
        tree.SetMenuItem(ItemNamed(tree, "Middle"));
        tree.OnCommand(CTemplatesControl::kDeleteTemplate);
        QCOMPARE(prompts.texts.last(), LoadString(IDS_TPL_DELETE_QUESTION));
        QCOMPARE(TemplateOutline(tree), QString("Top(A B C)"));
        QVERIFY(!QFile::exists(QString::fromStdString(Folder() + "middle.xml")));
        QCOMPARE(Record(middle).Name, std::string());
        for (int id : children)
            QCOMPARE(Record(id).Parent, top);
        QCOMPARE(tree.CurrentTemplate(), 0);
        QCOMPARE(tree.ItemCount(), 4);
    }

    // A label is stored cut to 127 characters on Enter; Esc keeps the old name.
    void renamingByLabel() {
        const int id = AddRecord("Old", Write("old.xml", kValid));
        CTemplatesControl tree;
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTreeWidgetItem* item = ItemNamed(tree, "Old");
        tree.setCurrentItem(item);

        struct Case {
            Qt::Key key;
            QString typed;
            QString shown;
        };
        const QString longName(130, QChar(0x00E9));
        for (const Case& c : {Case{Qt::Key_Escape, "Kept", "Old"}, Case{Qt::Key_Return, longName, longName.left(127)}}) {
            tree.setFocus();
            QTest::keyClick(&tree, Qt::Key_F2);
            auto* editor = tree.findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->setText(c.typed);
            QTest::keyClick(editor, c.key);
            QTRY_VERIFY(!tree.IsEditingLabel());
            QTRY_VERIFY(!tree.findChild<QLineEdit*>());
            QCOMPARE(item->text(0), c.shown);
            QCOMPARE(QString::fromStdString(Record(id).Name), c.shown);
        }
    }

    void noteIsCutTo126() {
        const int id = AddRecord("Noted", Write("noted.xml", kValid), 0, 0, "old note");
        CTemplatesControl tree;
        CTemplatesControl::SetDialogRunner([](QDialog& d) {
            static_cast<CDlgAlbumNote&>(d).SetText(QString(300, 'n'));
            return int(QDialog::Accepted);
        });
        tree.SetMenuItem(ItemNamed(tree, "Noted"));
        tree.OnCommand(CTemplatesControl::kTemplateNote);
        CTemplatesControl::SetDialogRunner({});
        QCOMPARE(Record(id).Comment, std::string(126, 'n'));
    }

    // Leaving a modified template asks "Save changes?": Cancel keeps the file, OK writes it.
    void selectingAnotherAsksToSave() {
        AddRecord("First", Write("first.xml", kValid));
        AddRecord("Second", Write("second.xml", kValid));
        CTemplatesControl tree;
        Prompts prompts;
        for (int answer : {int(IDCANCEL), int(IDOK)}) {
            tree.setCurrentItem(ItemNamed(tree, "First"));
            Modify(tree);
            QVERIFY(tree.IsModified());
            prompts.texts.clear();
            prompts.answers = {answer};
            tree.setCurrentItem(ItemNamed(tree, "Second"));
            QCOMPARE(prompts.texts, QStringList{LoadString(IDS_TPL_SAVE_CHANGES)});
            CQuillNote saved;
            saved.SetPacketText(ReadBytes(Folder() + "first.xml"));
            QCOMPARE(saved.GetTagCount(), answer == IDOK ? 2 : 1);
            QVERIFY(!tree.IsModified());
        }
    }

    // A record naming a file outside the templates folder, or a link to one, never changes or
    // removes that file.
    void filesOutsideStayUntouched() {
        const std::string outside = pvtest::MakeScratchDir("elsewhere") + "/";
        platform::WriteFileAtomically(outside + "theirs.xml", kValid);
        platform::WriteFileAtomically(outside + "linked.xml", kValid);
        std::filesystem::create_symlink(outside + "linked.xml", Folder() + "link.xml");
        const int shown = AddRecord("Shown", Write("shown.xml", kValid));
        AddRecord("Theirs", outside + "theirs.xml");
        AddRecord("Linked", Folder() + "link.xml");

        CTemplatesControl tree;
        Prompts prompts;
        // such a template is not shown...
        tree.setCurrentItem(ItemNamed(tree, "Linked"));
        QCOMPARE(tree.CurrentTemplate(), 0);
        QCOMPARE(prompts.texts.size(), 1);
        // ... and a save whose record was pointed elsewhere meanwhile writes nothing
        tree.setCurrentItem(ItemNamed(tree, "Shown"));
        Modify(tree);
        TemplateRecord rec = Record(shown);
        rec.FileName = outside + "theirs.xml";
        QVERIFY(GetFilesDB().UpdateTemplate(rec, 0));
        prompts.answers = {IDOK};
        QVERIFY(!tree.SaveTemplate());
        QVERIFY(tree.IsModified());
        QCOMPARE(prompts.texts.last(), LoadString(IDS_EXPORT_METADATA_FAILED));

        for (const char* name : {"Theirs", "Linked"}) {
            prompts.answers = {IDYES};
            tree.SetMenuItem(ItemNamed(tree, name));
            tree.OnCommand(CTemplatesControl::kDeleteTemplate);
            QVERIFY(!ItemNamed(tree, name));
        }
        QCOMPARE(ReadBytes(outside + "theirs.xml"), kValid);
        QCOMPARE(ReadBytes(outside + "linked.xml"), kValid);
        QVERIFY(std::filesystem::is_symlink(Folder() + "link.xml"));
    }

    // A template too long or not a packet shows an empty preview that takes no edits, and no file
    // changes whatever the user tries.
    void unreadableTemplatesShowNothing() {
        AddRecord("Valid", Write("valid.xml", kValid));
        std::string big = kValid;
        big.insert(big.size() - 20, std::string(70000 - big.size(), ' '));
        AddRecord("Big", Write("big.xml", big));
        AddRecord("Text", Write("text.xml", "just some words, not a template"));
        CTemplatesControl tree;
        Prompts prompts;
        for (const auto& [name, file] : {std::pair{"Big", "big.xml"}, {"Text", "text.xml"}}) {
            tree.setCurrentItem(ItemNamed(tree, "Valid"));
            QVERIFY(tree.CurrentTemplate() > 0);
            prompts.texts.clear();
            tree.setCurrentItem(ItemNamed(tree, name));
            QCOMPARE(tree.CurrentTemplate(), 0);
            QCOMPARE(prompts.texts.size(), 1);
            QVERIFY(prompts.texts[0].contains(QString::fromStdString(Folder() + file)));
            const QImage pane = Paint(tree);
            QCOMPARE(pane.pixel(10, 10), qRgb(192, 192, 192));
            QCOMPARE(pane.pixel(390, 290), qRgb(192, 192, 192));
            // edit attempts
            tree.PreviewHitTestForMenu({50, 50}, nullptr);
            tree.AddPreviewTag(false, nullptr);
            tree.AddPreviewTag(true, nullptr);
            tree.OnPreviewLButtonDown({25, 25});
            tree.OnPreviewMouseMove(Qt::LeftButton, {80, 80});
            tree.OnPreviewLButtonUp();
            tree.DeletePreviewTag();
            QVERIFY(!tree.IsModified());
            QVERIFY(tree.Boxes().empty());
            tree.PromptSaveModified();
            QVERIFY(!tree.SaveTemplate() || !tree.IsModified());
        }
        QCOMPARE(ReadBytes(Folder() + "valid.xml"), kValid);
        QCOMPARE(ReadBytes(Folder() + "big.xml"), big);
        QCOMPARE(ReadBytes(Folder() + "text.xml"), std::string("just some words, not a template"));
    }

    // A write that fails (a file-size limit holds for every user) keeps the file and the changes.
    void aFailedSaveKeepsFileAndChanges() {
        AddRecord("Valid", Write("valid.xml", kValid));
        CTemplatesControl tree;
        tree.setCurrentItem(ItemNamed(tree, "Valid"));
        Modify(tree);
        Prompts prompts;
        prompts.answers = {IDOK};
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = tree.SaveTemplate();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!saved);
        QVERIFY(tree.IsModified());
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_EXPORT_METADATA_FAILED)});
        QCOMPARE(ReadBytes(Folder() + "valid.xml"), kValid);
        QVERIFY(tree.SaveTemplate());
        QVERIFY(!tree.IsModified());
    }
};

PV_QTEST_MAIN(CTemplatesControlQTest)
#include "CTemplatesControlQTest.moc"
