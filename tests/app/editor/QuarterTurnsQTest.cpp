// Turning the picture back gives every box its place again. In the running program (application
// object, main window, document and editor view), a picture with one tag or the caption at a corner
// or an edge is turned through the window's commands: after every turn each box lies inside the
// picture, in the editor and in the note it saves; after turning back within one open picture every
// box is where it was, also a box that had to be moved inside on the way. A picture saved while
// turned and opened again starts from the places it was saved with.

#include "annotation/CQuillNote.h"
#include "app/boxes/CAnnEdit.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/DialogResults.h"
#include "organizer/CBrowserView2.h"
#include "platform/Image.h"

#include <QAction>
#include <QDialog>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTest>

#include "support/TestIsolation.h"

#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
// Box sizes as the note stores them (never turned, never scaled).
constexpr QSize kTagSize(120, 30);
constexpr QSize kCaptionSize(200, 40);

enum class Box { Tag, Caption };
enum class Flow { LeftFour, RightFour, LeftRight, LeftTwoSaveReopenRightTwo };

// A picture holding one box at `at` (top-left corner, picture pixels); the other kind is absent.
std::string MakeTurnPicture(const std::string& path, Box box, QPoint at, QSize size = {}) {
    QImage pixels(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.setPixel(x, y, qRgb(40 + x / 4, 60 + y / 3, 150));
    if (!platform::Image(pixels).SaveJpeg(path, 90))
        return {};
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(kWidth, kHeight);
    note.SetDisplaySize(kWidth, kHeight);
    if (box == Box::Tag) {
        TagInfo tag;
        tag.x = at.x();
        tag.y = at.y();
        tag.width = size.isValid() ? size.width() : kTagSize.width();
        tag.height = size.isValid() ? size.height() : kTagSize.height();
        tag.text = "Gull";
        note.AddTag(tag);
    } else {
        const QSize caption = size.isValid() ? size : kCaptionSize;
        note.SetCaption(CaptionInfo{at.x(), at.y(), caption.width(), caption.height(), "Low tide"});
    }
    return note.SaveToFile(path, path, false) ? path : std::string();
}

} // namespace

class QuarterTurnsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;
    QStringList m_asked;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditView* View() const { return g_pEditView; }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        View()->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }

    // The box's place and size as the note holds them, in picture pixels.
    static QRect Stored(CQuillNote& note, Box box) {
        int32_t x = 0, y = 0;
        if (box == Box::Tag) {
            TagInfo tag;
            if (note.GetTagCount() != 1 || !note.GetStoredTagPos(0, x, y) || !note.GetTag(0, tag))
                return {};
            return QRect(x, y, tag.width, tag.height);
        }
        CaptionInfo caption;
        if (!note.GetStoredCaptionPos(x, y) || !note.GetCaption(caption))
            return {};
        return QRect(x, y, caption.width, caption.height);
    }

    // Whether a box within reach lies so: on each axis inside the picture where it fits, else
    // starting at its start (where it did not fit the picture to begin with: reaching into it).
    static bool WithinReach(const QRect& box, QSize picture, bool fitted) {
        const auto axis = [fitted](int at, int length, int extent) {
            if (length <= extent && fitted)
                return at >= 0 && at + length <= extent;
            return fitted ? at == 0 : at < extent && at + length > 0;
        };
        return axis(box.x(), box.width(), picture.width()) && axis(box.y(), box.height(), picture.height());
    }

    // Turns through the window's command, then checks that the picture has its turned size and that
    // the box lies within reach in it, in the note and in the editor, which shows it where the note
    // has it. fitted: the box lay inside the picture before the turns.
    void Turn(int id, Box box, bool fitted = true) {
        const QSize was = Doc()->m_image.Size();
        const QSize size = Stored(Doc()->m_note, box).size();
        Trigger(id);
        QTRY_VERIFY(!View()->IsBusy());
        const QSize picture = Doc()->m_image.Size();
        QCOMPARE(picture, was.transposed());
        const QRect stored = Stored(Doc()->m_note, box);
        QVERIFY(stored.isValid());
        QCOMPARE(stored.size(), size);
        QVERIFY2(WithinReach(stored, picture, fitted),
                 qPrintable(QStringLiteral("%1 x %2 picture, box at %3, %4 size %5 x %6")
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(stored.x())
                                .arg(stored.y())
                                .arg(stored.width())
                                .arg(stored.height())));
        const CQuillonEditView& v = *View();
        QCOMPARE(v.m_boxes.size(), size_t(1));
        const QSize display = v.GetDisplayedImageSize();
        const double zx = double(display.width()) / picture.width();
        const double zy = double(display.height()) / picture.height();
        const double unit = std::max(1 / zx, 1 / zy);
        const QPointF shown(v.m_boxes[0].m_x / zx, v.m_boxes[0].m_y / zy);
        QVERIFY2(std::abs(shown.x() - stored.x()) <= unit && std::abs(shown.y() - stored.y()) <= unit,
                 qPrintable(QStringLiteral("shown at %1, %2; stored at %3, %4")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(stored.x())
                                .arg(stored.y())));
    }

    void Open(const QString& path) {
        QVERIFY(Doc()->OnOpenDocument(path));
        Trigger(ID_FIT_SCREEN);
    }

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("turns") + "/";
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({}));
        Frame()->resize(1000, 700);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QVERIFY(View());
        SetPromptHandler([this](const PromptRequest& r) {
            m_asked << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
        CQuillonEditView::SetDialogRunner([this](QDialog& d) {
            m_asked << QString::fromLatin1(d.metaObject()->className());
            return int(QDialog::Rejected);
        });
    }

    void cleanupTestCase() {
        SetPromptHandler({});
        CQuillonEditView::SetDialogRunner({});
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    void turnBack_data() {
        QTest::addColumn<Box>("box");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<Flow>("flow");
        QTest::addColumn<QPoint>("last");

        // Each place touches the picture's edge, so some quarter turn takes the box past it.
        struct Place {
            const char* name;
            QPoint tag, caption;
            // Where the box ends after two left turns, a save and two right turns: the place saved
            // (the half turn of the first one, kept inside) is the new first place, and its half turn
            // back, kept inside, is what the user gets.
            QPoint tagAfterSave, captionAfterSave;
        };
        const Place places[] = {
            {"top-left corner", {5, 0}, {5, 0}, {120, 30}, {200, 40}},
            {"top-right corner", {475, 0}, {395, 0}, {475, 30}, {395, 40}},
            {"bottom-left corner", {0, 365}, {0, 355}, {120, 365}, {200, 355}},
            {"bottom-right corner", {480, 365}, {400, 355}, {480, 365}, {400, 355}},
            {"top edge", {240, 0}, {200, 0}, {240, 30}, {200, 40}},
            {"bottom edge", {240, 370}, {200, 360}, {240, 370}, {200, 360}},
            {"left edge", {0, 300}, {0, 300}, {120, 300}, {200, 300}},
            {"right edge", {480, 300}, {400, 300}, {480, 300}, {400, 300}},
        };
        const std::pair<const char*, Flow> flows[] = {
            {"left x4", Flow::LeftFour},
            {"right x4", Flow::RightFour},
            {"left, right", Flow::LeftRight},
            {"left x2, save, reopen, right x2", Flow::LeftTwoSaveReopenRightTwo},
        };
        for (const Place& p : places) {
            for (const auto& [flowName, flow] : flows) {
                const bool saved = flow == Flow::LeftTwoSaveReopenRightTwo;
                QTest::addRow("tag, %s, %s", p.name, flowName)
                    << Box::Tag << p.tag << flow << (saved ? p.tagAfterSave : p.tag);
                QTest::addRow("caption, %s, %s", p.name, flowName)
                    << Box::Caption << p.caption << flow << (saved ? p.captionAfterSave : p.caption);
            }
        }
    }

    void turnBack() {
        QFETCH(Box, box);
        QFETCH(QPoint, first);
        QFETCH(Flow, flow);
        QFETCH(QPoint, last);
        const QString path = QString::fromStdString(MakeTurnPicture(
            m_folder +
                QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-").toStdString() +
                ".jpg",
            box, first));
        QVERIFY(!path.isEmpty());
        m_asked.clear();
        Open(path);
        QCOMPARE(Stored(Doc()->m_note, box).topLeft(), first);
        const QImage pixels = Doc()->m_image.Pixels();

        switch (flow) {
        case Flow::LeftFour:
        case Flow::RightFour:
            for (int i = 0; i < 4; ++i)
                Turn(flow == Flow::LeftFour ? ID_ROTATE_LEFT : ID_ROTATE_RIGHT, box);
            break;
        case Flow::LeftRight:
            Turn(ID_ROTATE_LEFT, box);
            Turn(ID_ROTATE_RIGHT, box);
            break;
        case Flow::LeftTwoSaveReopenRightTwo: {
            Turn(ID_ROTATE_LEFT, box);
            Turn(ID_ROTATE_LEFT, box);
            const QRect before = Stored(Doc()->m_note, box);
            Trigger(ID_FILE_SAVE);
            QVERIFY(!Doc()->IsModified());
            Doc()->CloseImage();
            Open(path);
            // Opened again, the box is where it was saved.
            QCOMPARE(Stored(Doc()->m_note, box), before);
            Turn(ID_ROTATE_RIGHT, box);
            Turn(ID_ROTATE_RIGHT, box);
            break;
        }
        }
        QCOMPARE(Stored(Doc()->m_note, box).topLeft(), last);
        if (flow != Flow::LeftTwoSaveReopenRightTwo)
            QCOMPARE(Doc()->m_image.Pixels(), pixels);
        // Nothing was asked on the way: a box kept flush with the picture's edge is inside the mat
        // when the picture is saved, at any zoom.
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(" | ")));
        Doc()->SetModifiedFlag(false);
    }

    // Boxes of every size, also those wider or taller than the turned picture or than the picture
    // itself, come back exactly after any turns that return to the start, and lie within reach after
    // each turn.
    void turnBackAnySize_data() {
        QTest::addColumn<Box>("box");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QString>("turns");

        // (turnBack has the boxes that fit either way.)
        const std::pair<const char*, QSize> sizes[] = {
            {"wider than the turned picture", {500, 20}},
            {"wider than the picture", {700, 18}},
            {"taller than the picture", {40, 450}},
        };
        // Where on each axis: 0 start, 1 middle, 2 end (flush with the far edge, or past the near one
        // for a box longer than the picture).
        const std::pair<const char*, QPoint> places[] = {
            {"top-left", {0, 0}},
            {"bottom-right", {2, 2}},
            {"left edge", {0, 1}},
        };
        const char* turnings[] = {"LLLL", "RRRR", "LR", "RL"};
        const auto along = [](int where, int length, int extent) {
            return where == 0 ? 0 : where == 1 ? (extent - length) / 2 : extent - length;
        };
        for (const auto& [sizeName, size] : sizes)
            for (const auto& [placeName, where] : places)
                for (const char* turns : turnings) {
                    const QPoint first(along(where.x(), size.width(), kWidth),
                                       along(where.y(), size.height(), kHeight));
                    QTest::addRow("tag, %s, %s, %s", sizeName, placeName, turns)
                        << Box::Tag << size << first << QString::fromLatin1(turns);
                    QTest::addRow("caption, %s, %s, %s", sizeName, placeName, turns)
                        << Box::Caption << size << first << QString::fromLatin1(turns);
                }
    }

    void turnBackAnySize() {
        QFETCH(Box, box);
        QFETCH(QSize, size);
        QFETCH(QPoint, first);
        QFETCH(QString, turns);
        const QString path = QString::fromStdString(MakeTurnPicture(
            m_folder +
                QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-").toStdString() +
                ".jpg",
            box, first, size));
        QVERIFY(!path.isEmpty());
        m_asked.clear();
        Open(path);
        const QRect start = Stored(Doc()->m_note, box);
        QCOMPARE(start, QRect(first, size));
        const bool fitted = QRect(0, 0, kWidth, kHeight).contains(start);
        for (const QChar turn : turns) {
            Turn(turn == QLatin1Char('L') ? ID_ROTATE_LEFT : ID_ROTATE_RIGHT, box, fitted);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(Stored(Doc()->m_note, box), start);
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(" | ")));
        Doc()->SetModifiedFlag(false);
    }
};

PV_QTEST_MAIN(QuarterTurnsQTest)
#include "QuarterTurnsQTest.moc"
