#include "TemplateTestFiles.h"

#include "organizer/CTemplatesControl.h"

#include "app/boxes/CTagRegion.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CCustomColorsDlg.h"

#include <QPainter>
#include <QtTest>

using namespace tpltest;

namespace {

const QSize kPane(400, 300);

// A tree showing one template made of text.
struct Shown {
    // the tree lists the index as it is when it is made
    static int Prepared(const std::string& text) {
        FreshTemplates();
        return AddRecord("T", Write("t.xml", text));
    }
    int id;
    CTemplatesControl tree;
    explicit Shown(const std::string& text) : id(Prepared(text)) { tree.setCurrentItem(tree.topLevelItem(0)); }
    QImage Paint() {
        QImage image(kPane, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        tree.PaintPreview(painter, image.rect(), image.rect());
        return image;
    }
    // Paints until the mat fitting is done (it takes at most four passes).
    void PaintUntilFitted() {
        for (int i = 0; i < 8; ++i)
            Paint();
        QVERIFY(!tree.FitRequested());
    }
    QPoint Centre(int box) const {
        const CAnnotationEdit& b = tree.Boxes()[size_t(box)];
        return tree.ImageOrigin() + QPoint(b.m_x + b.m_cx / 2, b.m_y + b.m_cy / 2);
    }
    void Drag(int box, QPoint to) {
        const QPoint from = Centre(box);
        tree.OnPreviewLButtonDown(from);
        tree.OnPreviewMouseMove(Qt::LeftButton, (from + to) / 2);
        tree.OnPreviewMouseMove(Qt::LeftButton, to);
        tree.OnPreviewLButtonUp();
    }
    std::vector<std::string> NoteTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < tree.Note().GetTagCount(); ++i) {
            TagInfo tag;
            tree.Note().GetTag(i, tag);
            texts.push_back(tag.text);
        }
        return texts;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const CAnnotationEdit& box : tree.Boxes())
            texts.push_back(box.m_strText);
        return texts;
    }
};

} // namespace

class TemplatePreviewQTest : public QObject {
    Q_OBJECT

private slots:
    // A mat twice as wide as the picture in a 400-pixel pane: the picture area is 200 wide, grey,
    // and the rest has the mat's colour.
    void matTwiceAsWide() {
        Shown s(TemplateText(400, 300, {{20, 20, "A"}}, {}, RECT{-200, 0, 600, 300}, 0x0000FF));
        const QImage pane = s.Paint();
        QCOMPARE(s.tree.Layout().pictureWidth, 200);
        QCOMPARE(s.tree.Layout().originX, 100);
        for (const auto& [x, colour] : {std::pair{50, qRgb(255, 0, 0)}, {99, qRgb(255, 0, 0)}, {100, qRgb(192, 192, 192)},
                                        {299, qRgb(192, 192, 192)}, {300, qRgb(255, 0, 0)}, {390, qRgb(255, 0, 0)}})
            QCOMPARE(pane.pixel(x, 150), colour);
    }

    // A click on the anchor square of a tag without a region makes an 80 x 80 region centred on the
    // box's corner, and moving the mouse drags it.
    void anchorClickMakesARegion() {
        Shown s(TemplateText(400, 300, {{100, 100, "A"}}));
        s.Paint();
        const CAnnotationEdit& box = s.tree.Boxes()[0];
        QVERIFY(!box.GetRegion());
        const QPoint corner = s.tree.ImageOrigin() + QPoint(box.m_x, box.m_y);
        s.tree.OnPreviewLButtonDown(corner);
        const CTagRegion* region = s.tree.Boxes()[0].GetRegion();
        QVERIFY(region);
        QCOMPARE(QRect(region->m_nLeft, region->m_nTop, region->m_nWidth, region->m_nHeight),
                 QRect(box.m_x - 40, box.m_y - 40, 80, 80));
        QCOMPARE(s.tree.SelectedBox(), 0);
        QVERIFY(s.tree.IsModified());
        s.tree.OnPreviewMouseMove(Qt::LeftButton, corner + QPoint(10, 5));
        s.tree.OnPreviewLButtonUp();
        TagInfo tag;
        QVERIFY(s.tree.Note().GetTag(0, tag));
        QCOMPARE(tag.region, (RegionInfo{box.m_x - 30, box.m_y - 35, 80, 80, RegionKindRect}));
    }

    // Dragged beyond the mat, a box makes it grow to 5 units beyond the box; dragged back, the mat
    // shrinks to the picture again.
    void theMatFollowsTheBoxes() {
        Shown s(TemplateText(400, 300, {{100, 100, "A"}}));
        s.Paint();
        QCOMPARE(s.tree.Matte(), (RECT{0, 0, 400, 300}));
        s.Drag(0, QPoint(395, 150));
        s.PaintUntilFitted();
        const RECT grown = s.tree.Matte();
        QVERIFY(grown.right > 405);
        const CAnnotationEdit& box = s.tree.Boxes()[0];
        const int matteWidth = grown.right - grown.left;
        const int boxRight = DisplayToTemplate(box.GetFrameRect().right - s.tree.ImageOrigin().x() + 2, matteWidth,
                                               kPane.width());
        QVERIFY2(grown.right - boxRight >= 4 && grown.right - boxRight <= 6,
                 qPrintable(QString("mat right %1, box right %2").arg(grown.right).arg(boxRight)));
        QCOMPARE(grown.left, 0);
        QCOMPARE(s.tree.Note().GetMatte().right, grown.right * s.tree.Layout().pictureWidth / 400);

        s.Drag(0, s.tree.ImageOrigin() + QPoint(60, 60));
        s.PaintUntilFitted();
        QCOMPARE(s.tree.Matte(), (RECT{0, 0, 400, 300}));
    }

    void newTagsAndCaptionsReadTheirDefaults() {
        Shown s(TemplateText(400, 300, {{20, 20, "A"}}));
        s.Paint();
        bool caption = true;
        QVERIFY(!s.tree.PreviewHitTestForMenu(s.Centre(0), &caption));
        QVERIFY(s.tree.PreviewHitTestForMenu({200, 150}, &caption));
        QVERIFY(!caption);
        s.tree.AddPreviewTag(false, nullptr);
        QCOMPARE(s.BoxTexts().back(), LoadString(IDS_NEW_TAG_TEXT).toStdString());
        QCOMPARE(s.BoxTexts().back(), std::string("New tag. Double click to edit."));
        QCOMPARE(s.NoteTexts(), (std::vector<std::string>{"A", "New tag. Double click to edit."}));
        s.tree.AddPreviewTag(true, nullptr);
        QCOMPARE(s.BoxTexts().back(), std::string("Caption: None"));
        QCOMPARE(s.tree.Note().GetCapText(), std::string("Caption: None"));
        QCOMPARE(s.tree.CaptionBox(), 2);
        QVERIFY(s.tree.PreviewHitTestForMenu({390, 5}, &caption));
        QVERIFY(caption);
    }

    // Whichever way the caption goes, each tag box keeps writing to its own tag.
    void boxesStayInStepWithTheNote() {
        for (bool addFirst : {false, true}) {
            Shown s(TemplateText(400, 300, {{20, 20, "A"}, {20, 80, "B"}}, "Cap"));
            s.Paint();
            QCOMPARE(s.BoxTexts(), (std::vector<std::string>{"A", "B", "Cap"}));
            s.tree.PreviewHitTestForMenu({300, 100}, nullptr);
            if (addFirst)
                s.tree.AddPreviewTag(false, nullptr);
            s.tree.OnPreviewRButtonDown(s.Centre(2));
            s.tree.DeletePreviewTag();
            QVERIFY(!s.tree.Note().HasCaption());
            QCOMPARE(s.tree.CaptionBox(), -1);
            if (!addFirst)
                s.tree.AddPreviewTag(false, nullptr);
            const QString changed = "Changed";
            s.tree.OnPreviewRButtonDown(s.Centre(2));
            s.tree.EditPreviewTagText(&changed);
            QCOMPARE(s.NoteTexts(), (std::vector<std::string>{"A", "B", "Changed"}));
            s.Paint();
            QCOMPARE(s.BoxTexts(), (std::vector<std::string>{"A", "B", "Changed"}));
            s.tree.OnPreviewRButtonDown(s.Centre(0));
            s.tree.DeletePreviewTag();
            QCOMPARE(s.NoteTexts(), (std::vector<std::string>{"B", "Changed"}));
        }
    }

    void aCaptionWithoutTagsShowsNoBoxes() {
        Shown s(TemplateText(400, 300, {}, "Only a caption"));
        const QImage pane = s.Paint();
        QVERIFY(s.tree.Boxes().empty());
        QCOMPARE(pane.pixel(20, 280), qRgb(192, 192, 192));
        QVERIFY(s.tree.Note().HasCaption());
    }

    // The fonts and colours dialog in template mode: its colours go into the note.
    void fontsAndColours() {
        Shown s(TemplateText(400, 300, {{20, 20, "A"}}));
        s.Paint();
        bool templateMode = false;
        CTemplatesControl::SetDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<CCustomColorsDlg&>(d);
            templateMode = dialog.m_bTemplateMode;
            dialog.m_crTagBack = 0x00FF00;
            dialog.m_crMatte = 0x123456;
            return int(QDialog::Accepted);
        });
        s.tree.EditFontsAndColours();
        CTemplatesControl::SetDialogRunner({});
        QVERIFY(templateMode);
        QCOMPARE(s.tree.Note().GetTagColor(), COLORREF(0x00FF00));
        QCOMPARE(s.tree.Note().GetMatteColor(), COLORREF(0x123456));
        QCOMPARE(s.tree.TagBackColor(), COLORREF(0x00FF00));
        QVERIFY(s.tree.IsModified());
    }
};

PV_QTEST_MAIN(TemplatePreviewQTest)
#include "TemplatePreviewQTest.moc"
