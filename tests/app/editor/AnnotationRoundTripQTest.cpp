// Every edit path saves what the editor shows. In the running program (application object, main
// window, document and editor view), at Fit to Screen, real size and 200 %, one operation is made
// through the window's commands, the picture saved, closed and opened again: each box, region,
// callout end, the caption and the mat come back where the view had them, in picture pixels; every
// box lies inside the picture; the packet's image size is the JPEG's.

#include "EditorMouse.h"
#include "annotation/CQuillNote.h"
#include "app/boxes/CAnnEdit.h"
#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/CResizeDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "organizer/CBrowserView2.h"
#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "support/TestIsolation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The source files are half this size (1000 x 625), so their tags scale by exactly 2, which the
// Pier checks in saveAndReopen rely on.
constexpr int kRoundTripWidth = 2000;
constexpr int kRoundTripHeight = 1250;

// The layout every case starts from, in picture pixels: tags with callouts, one near the right edge
// and one near the left (a quarter turn takes their corners past the picture), a caption and a mat
// with margins.
struct FixtureTag {
    int x, y;
    RegionInfo region;
    const char* text;
};
// North at x 1790 and West at x 12 are the edge tags and have empty regions. The first two tags
// carry rectangle regions whose centres give the callout ends.
const FixtureTag kRoundTripTags[] = {
    {300, 200, {700, 350, 240, 160, RegionKindRect}, "Harbour crane"},
    {1100, 600, {1400, 300, 200, 300, RegionKindRect}, "Lighthouse"},
    {1790, 30, {}, "North"},
    {12, 900, {}, "West"},
};
// Left, top, right, bottom: the mat reaches 60 pixels left, 40 above, 80 right and 120 below the
// picture, so it ends at 2080 x 1370.
const RECT kMat{-60, -40, kRoundTripWidth + 80, kRoundTripHeight + 120};

// The file a tag XML export or a template was made from: half this picture's size.
constexpr int kSourceWidth = 1000;
constexpr int kSourceHeight = 625;
const FixtureTag kSourceTags[] = {
    {150, 100, {300, 150, 100, 80, RegionKindRect}, "Pier"},
    {500, 300, {}, "Boat"},
};
// Scaled by 2 this becomes (-20, -20)-(2020, 1400), the mat that a template replace must show.
const RECT kSourceMat{-10, -10, kSourceWidth + 10, kSourceHeight + 75};

enum class Zoom { Fit, Real, Double };
enum class Op {
    ImportXml,
    TemplateReplace,
    TemplateCombine,
    AddTag,
    MoveTag,
    TurnLeft,
    TurnRight,
    Resize,
    TurnResize
};

// Adds one tag per entry in array order, copying only position, region and text.
template <size_t N> void AddTags(CQuillNote& note, const FixtureTag (&tags)[N]) {
    for (const FixtureTag& t : tags) {
        TagInfo tag;
        tag.x = t.x;
        tag.y = t.y;
        tag.region = t.region;
        tag.text = t.text;
        note.AddTag(tag);
    }
}

// Writes a JPEG of the fixture size at quality 90, with colours varying across x and y. It then
// loads that JPEG into a CQuillNote, adds the tags, caption and mat, and saves the note back into
// the same file. The result is the path, or an empty string if either write fails.
std::string MakeRoundTripPicture(const std::string& path) {
    QImage pixels(kRoundTripWidth, kRoundTripHeight, QImage::Format_RGB32);
    for (int y = 0; y < kRoundTripHeight; ++y)
        for (int x = 0; x < kRoundTripWidth; ++x)
            pixels.setPixel(x, y, qRgb(40 + x / 10, 60 + y / 8, 150));
    if (!platform::Image(pixels).SaveJpeg(path, 90))
        return {};
    CQuillNote note;
    note.LoadFromFile(path, false);
    // Display size equals picture size here, so the fixture's numbers are already picture pixels.
    note.SetImageSize(kRoundTripWidth, kRoundTripHeight);
    note.SetDisplaySize(kRoundTripWidth, kRoundTripHeight);
    AddTags(note, kRoundTripTags);
    note.SetCaption(CaptionInfo{40, kRoundTripHeight - 100, 0, 0, "Evening at the harbour"});
    note.SetMatte(kMat.left, kMat.top, kMat.right, kMat.bottom, true);
    return note.SaveToFile(path, path, false) ? path : std::string();
}

// The packet of a picture of the source size, as a tag XML export or a template holds it.
std::string SourcePacket() {
    CQuillNote note;
    note.SetImageSize(kSourceWidth, kSourceHeight);
    note.SetDisplaySize(kSourceWidth, kSourceHeight);
    AddTags(note, kSourceTags);
    note.SetCaption(CaptionInfo{30, 580, 0, 0, "From elsewhere"});
    note.SetMatte(kSourceMat.left, kSourceMat.top, kSourceMat.right, kSourceMat.bottom, true);
    // The packet text is rebuilt from the tags, caption and mat before it is read out.
    note.RebuildPacket(false);
    return note.GetPacketText();
}

// What the editor shows, in picture pixels.
struct Shown {
    struct Box {
        std::string text;
        QPointF at;
        QSizeF size; // as saved: never scaled
        QRectF region;
        QPointF calloutEnd;
    };
    QSize picture;
    QRectF mat;
    std::vector<Box> boxes;
    double unit = 1; // picture pixels per display unit
};

// Turns the view's display-unit coordinates into picture pixels by dividing by the zoom on each
// axis, taken as displayed size over picture size. At 200 % a box at m_x 600 gives x 300. If a
// 2000-wide picture were shown 800 wide, zx would be 0.4 and unit 2.5.
Shown FromView(const CQuillonEditView& v) {
    Shown s;
    const QSize pic = v.GetDocument()->m_image.Size();
    const QSize d = v.GetDisplayedImageSize();
    const double zx = double(d.width()) / pic.width();
    const double zy = double(d.height()) / pic.height();
    s.picture = pic;
    s.unit = std::max(1 / zx, 1 / zy);
    const IntRect m = v.m_matte.GetRect();
    s.mat = QRectF(QPointF(m.left / zx, m.top / zy), QPointF(m.right / zx, m.bottom / zy));
    for (const CAnnotationEdit& box : v.m_boxes) {
        Shown::Box b;
        b.text = box.m_strText;
        b.at = QPointF(box.m_x / zx, box.m_y / zy);
        // Box sizes are m_cx and m_cy plus 2 each, not divided by the zoom.
        b.size = QSizeF(box.m_cx + 2, box.m_cy + 2);
        if (const CTagRegion* r = box.GetRegion()) {
            b.region = QRectF(r->m_nLeft / zx, r->m_nTop / zy, r->m_nWidth / zx, r->m_nHeight / zy);
            // GetCenter is measured with the image origin included, so the origin is subtracted
            // before scaling, just as Drag adds it to a box's place.
            const QPoint c = r->GetCenter() - v.ImageOrigin();
            b.calloutEnd = QPointF(c.x() / zx, c.y() / zy);
        }
        s.boxes.push_back(b);
    }
    return s;
}

// The layout when the picture is saved at `scale` of its size: places scale, box sizes do not, and a
// box that lay inside the picture (else the mat) is kept inside it.
Shown Resized(const Shown& s, double scale) {
    Shown r = s;
    r.picture = QSize(qRound(s.picture.width() * scale), qRound(s.picture.height() * scale));
    r.mat = QRectF(s.mat.topLeft() * scale, s.mat.bottomRight() * scale);
    r.unit = s.unit * scale;
    const QRectF picture(QPointF(0, 0), QSizeF(s.picture));
    const QRectF scaled(QPointF(0, 0), QSizeF(r.picture));
    for (Shown::Box& b : r.boxes) {
        const QRectF was(b.at, b.size);
        b.at *= scale;
        b.region = QRectF(b.region.topLeft() * scale, b.region.size() * scale);
        b.calloutEnd *= scale;
        // Whether a box counts as inside the picture or the mat is judged on its rectangle before
        // scaling. The clamp then keeps its unscaled size within the scaled bounds. For example,
        // North at x 1790 becomes 895 at scale 0.5; if 895 plus its width passes 1000, it moves to
        // 1000 minus that width. A box outside both keeps its scaled place.
        const QRectF* bounds = picture.contains(was) ? &scaled : s.mat.contains(was) ? &r.mat : nullptr;
        if (bounds)
            b.at = QPointF(std::max(bounds->left(), std::min(b.at.x(), bounds->right() - b.size.width())),
                           std::max(bounds->top(), std::min(b.at.y(), bounds->bottom() - b.size.height())));
    }
    return r;
}

bool NearPoint(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

// Equal within tolerance picture pixels; the first difference is described.
QString Differs(const Shown& want, const Shown& got, double tolerance) {
    // Compares all four edges, so both the place and the size must agree.
    auto rect = [&](const QRectF& a, const QRectF& b) {
        return NearPoint(a.left(), b.left(), tolerance) && NearPoint(a.top(), b.top(), tolerance) &&
               NearPoint(a.right(), b.right(), tolerance) && NearPoint(a.bottom(), b.bottom(), tolerance);
    };
    // A region keeps its corner and its size (each rounded to the zoom on its own).
    auto region = [&](const QRectF& a, const QRectF& b) {
        return NearPoint(a.left(), b.left(), tolerance) && NearPoint(a.top(), b.top(), tolerance) &&
               NearPoint(a.width(), b.width(), tolerance) && NearPoint(a.height(), b.height(), tolerance);
    };
    // Formats a rectangle as left, top, right, bottom.
    auto show = [](const QRectF& r) {
        return QStringLiteral("(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    if (want.picture != got.picture)
        return QStringLiteral("picture %1x%2, now %3x%4")
            .arg(want.picture.width())
            .arg(want.picture.height())
            .arg(got.picture.width())
            .arg(got.picture.height());
    if (!rect(want.mat, got.mat))
        return QStringLiteral("mat %1, now %2").arg(show(want.mat), show(got.mat));
    if (want.boxes.size() != got.boxes.size())
        return QStringLiteral("%1 boxes, now %2").arg(want.boxes.size()).arg(got.boxes.size());
    // A tag added after the caption comes back before it: boxes are matched by their texts.
    auto byText = [](std::vector<Shown::Box> boxes) {
        // The lambda takes the vector by value, so sorting never reorders the Shown it was given.
        std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
        return boxes;
    };
    const std::vector<Shown::Box> wanted = byText(want.boxes);
    const std::vector<Shown::Box> found = byText(got.boxes);
    // The counts were compared above, so found[i] is always in range.
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Shown::Box& a = wanted[i];
        const Shown::Box& b = found[i];
        const QString name = QString::fromStdString(a.text);
        if (a.text != b.text)
            return QStringLiteral("box %1 is now %2").arg(name, QString::fromStdString(b.text));
        if (!NearPoint(a.at.x(), b.at.x(), tolerance) || !NearPoint(a.at.y(), b.at.y(), tolerance))
            return QStringLiteral("%1 at (%2, %3), now (%4, %5)")
                .arg(name)
                .arg(a.at.x())
                .arg(a.at.y())
                .arg(b.at.x())
                .arg(b.at.y());
        if (!region(a.region, b.region))
            return QStringLiteral("%1 region %2, now %3").arg(name, show(a.region), show(b.region));
        // Callout ends get one picture pixel more slack than the other checks.
        if (!NearPoint(a.calloutEnd.x(), b.calloutEnd.x(), tolerance + 1) ||
            !NearPoint(a.calloutEnd.y(), b.calloutEnd.y(), tolerance + 1))
            return QStringLiteral("%1 callout end moved").arg(name);
    }
    // An empty string means the two layouts agree.
    return {};
}

// Reads image_size_x and image_size_y from the packet's XML text; a missing element gives -1,
// which cannot equal a real size.
QPoint ImageSizeOfPacket(const std::string& packet) {
    const QString text = QString::fromStdString(packet);
    const auto x = QRegularExpression("<pvx:image_size_x>(\\d+)</pvx:image_size_x>").match(text);
    const auto y = QRegularExpression("<pvx:image_size_y>(\\d+)</pvx:image_size_y>").match(text);
    return {x.hasMatch() ? x.captured(1).toInt() : -1, y.hasMatch() ? y.captured(1).toInt() : -1};
}

using edittest::SendMouse;

} // namespace

// Runs one application for all rows. initTestCase starts it with a main frame and edit view,
// writes the foreign XML file and the template, and installs a prompt handler that records each
// question. Each saveAndReopen row opens a fresh picture, applies one command at one zoom, and
// saves. It then compares the layout as it was before the save, after the save, and after
// reopening the file.
class AnnotationRoundTripQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // The scratch folder, with a trailing slash so that file names can be appended directly.
    std::string m_folder;
    // Paths of the foreign tag files; m_template is also matched against the database record to
    // pick it in the apply-template dialog.
    QString m_xml;
    QString m_template;
    // Questions met on the way: the mat questions must not come.
    QStringList m_asked;
    // The kind of each CDlgMessageBox met; it must stay empty through the save.
    QList<int> m_dialogKinds;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    // The global edit view; Doc is that view's document.
    CQuillonEditView* View() const { return g_pEditView; }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    // Command states are refreshed before the enabled check, so a command the view would disable
    // fails here instead of doing nothing. A failed QVERIFY2 returns from Trigger only, but the
    // failure is still recorded.
    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        View()->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }

    // Every modal dialog of the view's commands, answered as a user would.
    int Answer(QDialog& d, Op op) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            // Every file dialog gets the foreign XML file.
            files->selectFile(m_xml);
            return QDialog::Accepted;
        }
        if (auto* choice = qobject_cast<CDlgApplyTemplate*>(&d)) {
            // Walks every item and selects the one whose database record, looked up by the ROWID
            // in its UserRole data, has m_template as its file name.
            for (QTreeWidgetItemIterator it(choice->Tree()); *it; ++it) {
                TemplateRecord rec;
                rec.ROWID = (*it)->data(0, Qt::UserRole).toInt();
                if (GetFilesDB().GetTemplate(rec) && QString::fromStdString(rec.FileName) == m_template)
                    choice->Tree()->setCurrentItem(*it);
            }
            // The combine box is ticked only for TemplateCombine, so TemplateReplace replaces the
            // picture's layout.
            choice->CombineBox()->setChecked(op == Op::TemplateCombine);
            choice->accept();
            return choice->result();
        }
        if (auto* resize = qobject_cast<CResizeDlg*>(&d)) {
            // 50 goes in through the edit-changed handler as typing would, and the result is
            // mapped to IDOK or IDCANCEL for the caller.
            resize->OnEditChanged(CResizeDlg::WidthPercent, QStringLiteral("50"));
            resize->accept();
            return resize->result() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
        }
        if (auto* question = qobject_cast<CDlgMessageBox*>(&d)) {
            // Any message box is taken as a mat question: its kind is recorded and it is answered
            // No, and saveAndReopen then requires that none came.
            m_dialogKinds << question->m_nKind;
            return IDNO_MESSAGEBOX;
        }
        // Any other dialog is rejected.
        return QDialog::Rejected;
    }

    void SetZoom(Zoom zoom) {
        switch (zoom) {
        case Zoom::Fit:
            Trigger(ID_FIT_SCREEN);
            // The 1000 x 700 window is smaller than half of 2000 x 1250, so fitting must give a
            // zoom below 0.5.
            QVERIFY2(View()->m_fZoom < 0.5f, qPrintable(QString::number(View()->m_fZoom)));
            break;
        case Zoom::Real:
            Trigger(ID_REAL_SIZE);
            QCOMPARE(View()->m_fZoom, 1.0f);
            break;
        case Zoom::Double:
            // 200 % is set on the view directly, not through a command.
            QVERIFY(View()->SetZoom(2.0f));
            break;
        }
    }

    void Turn(int id) {
        Trigger(id);
        // A turn finishes asynchronously, so QTRY_VERIFY polls until the view is no longer busy.
        QTRY_VERIFY(!View()->IsBusy());
    }

    // Drags the box by (dx, dy) display units with the mouse, scrolled into sight first.
    void Drag(int index, QPoint by) {
        CQuillonEditView* v = View();
        // Grips the box 6 and 4 units inside its corner, measured from the image origin in canvas
        // coordinates.
        const QPoint canvas = v->ImageOrigin() + QPoint(v->m_boxes[index].m_x + 6, v->m_boxes[index].m_y + 4);
        // Scrolls so that the grip point is near the viewport's top-left; from then subtracts the
        // actual scroll position, which may have been clamped.
        v->horizontalScrollBar()->setValue(canvas.x() - 100);
        v->verticalScrollBar()->setValue(canvas.y() - 100);
        const QPoint from = canvas - v->ScrollPosition();
        const QPoint at(v->m_boxes[index].m_x, v->m_boxes[index].m_y);
        SendMouse(v->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Moves in two steps, halfway and then to the end, with the button held.
        SendMouse(v->viewport(), QEvent::MouseMove, from + by / 2, Qt::LeftButton);
        SendMouse(v->viewport(), QEvent::MouseMove, from + by, Qt::LeftButton);
        SendMouse(v->viewport(), QEvent::MouseButtonRelease, from + by, Qt::NoButton);
        // The box must have moved by exactly `by` display units.
        QCOMPARE(QPoint(v->m_boxes[index].m_x, v->m_boxes[index].m_y), at + by);
    }

    void Run(Op op) {
        switch (op) {
        case Op::ImportXml:
            // The file, template and resize dialogs these commands open are answered by Answer
            // through the dialog runner.
            Trigger(ID_IMPORT_TAGS_XML);
            break;
        case Op::TemplateReplace:
        case Op::TemplateCombine:
            Trigger(ID_APPLY_TEMPLATE);
            break;
        case Op::AddTag: {
            // Typed in place as a user does: the window is the active one.
            Frame()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Frame()));
            Trigger(ID_ADD_TAG);
            CAnnEdit* editor = nullptr;
            // Takes the last visible CAnnEdit in the viewport as the one just opened.
            for (CAnnEdit* open : View()->viewport()->findChildren<CAnnEdit*>())
                if (open->isVisible())
                    editor = open;
            QVERIFY(editor);
            QTest::keyClicks(editor, "Added");
            // F3 ends editing, which the next check confirms on the last box.
            QTest::keyClick(editor, Qt::Key_F3);
            QVERIFY(!View()->m_boxes.back().IsEditing());
            break;
        }
        case Op::MoveTag:
            // Box 1 moves 40 by 30 display units, which at Fit is more than that in picture
            // pixels.
            Drag(1, QPoint(40, 30));
            break;
        case Op::TurnLeft:
            Turn(ID_ROTATE_LEFT);
            break;
        case Op::TurnRight:
            Turn(ID_ROTATE_RIGHT);
            break;
        case Op::Resize:
            Trigger(ID_RESIZE_IMAGE);
            break;
        case Op::TurnResize:
            // Turns right, waits for the turn to finish, then resizes to 50 %.
            Turn(ID_ROTATE_RIGHT);
            Trigger(ID_RESIZE_IMAGE);
            break;
        }
    }

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The views and the document are installed, and the settings written, before the
        // application object is created and initialised.
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::Matte, 1);
        m_folder = pvtest::MakeScratchDir("roundtrip") + "/";
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({}));
        // 1000 x 700 is less than half the picture's 2000 x 1250, which is why Fit must give a
        // zoom below 0.5.
        Frame()->resize(1000, 700);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QVERIFY(View());

        // A tag XML file and a template, both made on a picture of half this size.
        const std::string packet = SourcePacket();
        m_xml = QString::fromStdString(m_folder + "elsewhere.xml");
        QVERIFY(platform::WriteFileAtomically(m_xml.toStdString(), packet));
        // Templates are read from their own folder only.
        const QString templates = QString::fromStdString(GetFilesDB().GetDataFolder()) + "TagTemplates/";
        QVERIFY(QDir().mkpath(templates));
        m_template = templates + "harbour-template.xml";
        QVERIFY(platform::WriteFileAtomically(m_template.toStdString(), packet));
        TemplateRecord rec;
        rec.FileName = m_template.toStdString();
        rec.Name = "Harbour layout";
        // The template record is stored in the database so that the apply-template dialog can list
        // it.
        QVERIFY(GetFilesDB().AddTemplate(rec));

        // Every prompt's text is recorded; Yes/No prompts are answered Yes, and all others OK.
        SetPromptHandler([this](const PromptRequest& r) {
            m_asked << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
    }

    void cleanupTestCase() {
        // The prompt handler and dialog runner are removed and the document marked unmodified
        // before the frame closes and the application exits.
        SetPromptHandler({});
        CQuillonEditView::SetDialogRunner({});
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    void saveAndReopen_data() {
        QTest::addColumn<Zoom>("zoom");
        QTest::addColumn<Op>("op");
        const std::pair<const char*, Zoom> zooms[] = {
            {"fit", Zoom::Fit}, {"100 %", Zoom::Real}, {"200 %", Zoom::Double}};
        const std::pair<const char*, Op> ops[] = {
            {"import tags XML", Op::ImportXml},
            {"template, replace", Op::TemplateReplace},
            {"template, combine", Op::TemplateCombine},
            {"add tag", Op::AddTag},
            {"move tag", Op::MoveTag},
            {"turn left", Op::TurnLeft},
            {"turn right", Op::TurnRight},
            {"resize 50 %", Op::Resize},
            {"turn and resize", Op::TurnResize},
        };
        // 3 zooms times 9 operations gives 27 rows, each named "zoom, op".
        for (const auto& [zoomName, zoom] : zooms)
            for (const auto& [opName, op] : ops)
                QTest::addRow("%s, %s", zoomName, opName) << zoom << op;
    }

    void saveAndReopen() {
        QFETCH(Zoom, zoom);
        QFETCH(Op, op);
        // Each row gets its own file, named from the data tag with every run of non-word
        // characters turned into a hyphen; "100 %, add tag" becomes 100-add-tag.jpg.
        const QString path = QString::fromStdString(MakeRoundTripPicture(
            m_folder +
            QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-").toStdString() +
            ".jpg"));
        QVERIFY(!path.isEmpty());
        m_asked.clear();
        m_dialogKinds.clear();
        // The runner captures op so that Answer can tick the combine box.
        CQuillonEditView::SetDialogRunner([this, op](QDialog& d) { return Answer(d, op); });

        // Opened and brought to a clean start: the editor fills in the boxes' sizes.
        QVERIFY(Doc()->OnOpenDocument(path));
        Trigger(ID_REAL_SIZE);
        // Saved if opening changed anything, so the operation starts from an unmodified document.
        if (Doc()->IsModified())
            QVERIFY(Doc()->DoFileSave());
        SetZoom(zoom);
        Run(op);
        QVERIFY(!View()->IsBusy());

        // The view before the save, in the pixels of the picture as it is saved.
        const bool resized = op == Op::Resize || op == Op::TurnResize;
        // For the resize operations the layout the view measures is mapped to the half-size
        // picture that will be written.
        const Shown before = Resized(FromView(*View()), resized ? 0.5 : 1.0);
        // At least one pixel, or one display unit in picture pixels if that is more, plus one for
        // a resize. A unit of 2.5 halved by a resize to 1.25 would give 2.25.
        const double tolerance = std::max(1.0, before.unit) + (resized ? 1 : 0);
        if (op == Op::ImportXml || op == Op::TemplateReplace || op == Op::TemplateCombine) {
            // The foreign tags were scaled from the size they were made for to this picture.
            const Shown::Box& pier = before.boxes[op == Op::TemplateCombine ? std::size(kRoundTripTags) : 0];
            QCOMPARE(pier.text, std::string("Pier"));
            // Pier's 150, 100 doubles to 300, 200, and its region width of 100 doubles to 200.
            QVERIFY2(NearPoint(pier.at.x(), 300, before.unit) && NearPoint(pier.at.y(), 200, before.unit),
                     qPrintable(QStringLiteral("%1, %2").arg(pier.at.x()).arg(pier.at.y())));
            QVERIFY(NearPoint(pier.region.width(), 200, before.unit));
            // Replace takes the source mat doubled. Combine takes the outer edges of both mats:
            // min(-60, -20), min(-40, -20), max(2080, 2020) and max(1370, 1400).
            const QRectF mat = op == Op::TemplateCombine ? QRectF(QPointF(-60, -40), QPointF(2080, 1400))
                                                         : QRectF(QPointF(-20, -20), QPointF(2020, 1400));
            // Only the mat differs from before itself, so in effect this checks the mat alone.
            QVERIFY2(Differs(before, Shown{before.picture, mat, before.boxes, 1}, before.unit).isEmpty(),
                     qPrintable(Differs(before, Shown{before.picture, mat, before.boxes, 1}, before.unit)));
        }

        Trigger(ID_FILE_SAVE);
        QVERIFY(!Doc()->IsModified());
        QVERIFY2(m_dialogKinds.isEmpty(), "a mat question was asked");
        // Only a template replace raises one question, whatever its text, which is taken from
        // m_asked itself; every other operation raises none.
        const QStringList expectedQuestions =
            op == Op::TemplateReplace ? QStringList{m_asked.value(0)} : QStringList{};
        QCOMPARE(m_asked, expectedQuestions);

        // The view after the save shows the saved picture with the same layout.
        const Shown afterSave = FromView(*View());
        // An optional screenshot, only at Fit after a turn and resize, and only when
        // PV_SCREENSHOT_DIR is set.
        if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
            !dir.isEmpty() && zoom == Zoom::Fit && op == Op::TurnResize)
            QVERIFY(Frame()->grab().save(dir + "/turned-resized-saved.png"));
        // The slack is widened by one display unit of the view after the save.
        QVERIFY2(Differs(before, afterSave, tolerance + afterSave.unit).isEmpty(),
                 qPrintable(Differs(before, afterSave, tolerance + afterSave.unit)));

        // Opened again from the file, at real size.
        Doc()->CloseImage();
        QVERIFY(Doc()->OnOpenDocument(path));
        // At real size the reopened view's unit is 1.
        Trigger(ID_REAL_SIZE);
        const Shown reopened = FromView(*View());
        QVERIFY2(Differs(before, reopened, tolerance).isEmpty(),
                 qPrintable(Differs(before, reopened, tolerance)));
        QVERIFY(!Doc()->IsModified());

        // The file itself: the recorded size is the JPEG's, every box lies inside the picture.
        QSize jpeg;
        std::string bytes;
        QVERIFY(platform::ReadWholeFile(path.toStdString(), bytes));
        QVERIFY(platform::Image::ReadJpegSize(bytes, jpeg));
        // After turn and resize, the 1250 x 2000 turned picture halves to 625 x 1000, and the JPEG
        // must have exactly that size.
        QCOMPARE(jpeg, before.picture);
        CQuillNote saved;
        QVERIFY(saved.LoadFromFile(path.toStdString(), true));
        // The size recorded in the packet must equal the JPEG's own.
        QCOMPARE(ImageSizeOfPacket(saved.GetPacketText()), QPoint(jpeg.width(), jpeg.height()));
        saved.SetImageSize(jpeg.width(), jpeg.height());
        const QRect picture(QPoint(0, 0), jpeg);
        for (int i = 0; i < saved.GetTagCount(); ++i) {
            TagInfo tag;
            QVERIFY(saved.GetTag(i, tag));
            const QRect box(tag.x, tag.y, tag.width, tag.height);
            // A width above zero also requires that a box size was saved, and the whole box must
            // lie within the picture.
            QVERIFY2(tag.width > 0 && picture.contains(box),
                     qPrintable(QStringLiteral("%1 at %2, %3 size %4 x %5")
                                    .arg(QString::fromStdString(tag.text))
                                    .arg(tag.x)
                                    .arg(tag.y)
                                    .arg(tag.width)
                                    .arg(tag.height)));
        }
        CaptionInfo caption;
        QVERIFY(saved.GetCaption(caption));
        // The caption must lie inside the picture as well.
        QVERIFY(picture.contains(QRect(caption.x, caption.y, caption.width, caption.height)));
        // The runner is cleared so that the next row installs its own with its own op.
        CQuillonEditView::SetDialogRunner({});
    }
};

PV_QTEST_MAIN(AnnotationRoundTripQTest)
#include "AnnotationRoundTripQTest.moc"
