// The folder tree of the running program shows an expander on a folder exactly while it has
// sub-folders: after its first one came (made by another program, pasted in) and after its last one
// went (removed by another program, cut away), whether the folder watcher or F5 brings the news, for
// a folder inside another and for a top folder (home), and the Right key then opens what the
// expander offers. The same holds for every folder the tree draws, not only the current one, with
// the watcher, F5, File > Refresh or the toolbar's Refresh. What counts is what the tree's own paint
// events draw after the change; nothing forces a repaint.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTrackFolderMgr.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "platform/Clipboard.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleOption>
#include <QToolBar>
#include <QtTest>

namespace {

constexpr int kSubFolderNoticeMs = 10000;

// Records what the tree's real paint events draw of each branch: a branch counts only where the
// paint event under way covers it, so a row repainted without its expander area does not count.
class ExpanderProbe : public QProxyStyle {
public:
    struct Drawn {
        QRect branch;
        bool expander;
    };
    QRegion painting; // the region of the viewport's paint event under way
    mutable QList<Drawn> drawn;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && painting.contains(option->rect.center()))
            drawn.append({option->rect, (option->state & State_Children) != 0});
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painting = static_cast<QPaintEvent*>(e)->region();
        return QProxyStyle::eventFilter(watched, e);
    }
};

enum FolderChange { kMadeOutside, kPastedIn, kRemovedOutside, kCutAway };
enum News { kWatcher, kF5, kFileRefresh, kToolbarRefresh };

} // namespace

class FolderTreeFollowsSubFoldersQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    ExpanderProbe m_probe;
    QString m_root;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }

    // What the last paint of the row of index drew in its branch area since the record was
    // cleared: 1 an expander, 0 none, -1 nothing yet.
    int DrawnExpander(const QModelIndex& index) const {
        // the row's own branch lies just left of its cell; the ancestors' lines lie further left
        const QRect cell = Tree()->visualRect(index);
        const QPoint ownBranch(cell.left() - Tree()->indentation() / 2, cell.center().y());
        int expander = -1;
        for (const ExpanderProbe::Drawn& drawn : std::as_const(m_probe.drawn))
            if (drawn.branch.contains(ownBranch))
                expander = drawn.expander ? 1 : 0;
        return expander;
    }
    // The row shown as it is now, recorded afresh: from here on only what changes it repaints it.
    void DrawAfresh(const QModelIndex& index) {
        Tree()->scrollTo(index);
        m_probe.drawn.clear();
        Tree()->viewport()->update();
    }
    void OpenInTree(const QString& folder) {
        Tree()->SelectFolder(folder);
        QTRY_VERIFY(!Tree()->IsListing());
        QTRY_COMPARE(View()->CurrentFolder(), folder + "/");
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        // in the home folder, the watcher's top, so the busy /tmp stays out; made by the first case
        // that needs it, as the home folder starts with no sub-folder
        m_root = QDir::homePath() + "/Expanders";
        QDir().rmdir(QDir::homePath() + "/Documents");
        WriteSettingString("BrowseFolder", QDir::homePath());
        orgtest::StartInOrganizeMode(m_app);
        if (QTest::currentTestFailed())
            return;
        Tree()->setStyle(&m_probe);
        Tree()->viewport()->installEventFilter(&m_probe);
    }

    void cleanupTestCase() {
        Tree()->viewport()->removeEventFilter(&m_probe);
        Tree()->setStyle(nullptr);
        orgtest::StopProgram(m_app);
    }

    void theExpanderFollowsSubFolders_data() {
        QTest::addColumn<bool>("home");
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("news");
        QTest::addColumn<bool>("expander");
        QTest::newRow("home: first made outside, watcher")
            << true << int(kMadeOutside) << int(kWatcher) << true;
        QTest::newRow("home: first made outside, F5") << true << int(kMadeOutside) << int(kF5) << true;
        QTest::newRow("first made outside, watcher") << false << int(kMadeOutside) << int(kWatcher) << true;
        QTest::newRow("first made outside, F5") << false << int(kMadeOutside) << int(kF5) << true;
        QTest::newRow("first pasted in") << false << int(kPastedIn) << int(kWatcher) << true;
        QTest::newRow("last removed outside, watcher")
            << false << int(kRemovedOutside) << int(kWatcher) << false;
        QTest::newRow("last removed outside, F5") << false << int(kRemovedOutside) << int(kF5) << false;
        QTest::newRow("last cut away into a sibling") << false << int(kCutAway) << int(kWatcher) << false;
    }
    void theExpanderFollowsSubFolders() {
        QFETCH(bool, home);
        QFETCH(int, change);
        QFETCH(int, news);
        QFETCH(bool, expander);
        const QString folder =
            home ? QDir::homePath() : m_root + "/" + QString::fromLatin1(QTest::currentDataTag());
        const QString sub = folder + "/Sub";
        const QString sibling = folder + " sibling";
        if (expander)
            QDir().rmdir(sub);
        QVERIFY(QDir().mkpath(expander ? folder : sub));
        if (change == kCutAway)
            QVERIFY(QDir().mkpath(sibling));
        OpenInTree(folder);
        // whatever came before settles first
        QTest::keyClick(Tree(), Qt::Key_F5);
        QTRY_VERIFY(!Tree()->IsListing());
        const QPersistentModelIndex item = Tree()->FindPath(folder);
        QVERIFY(item.isValid());
        DrawAfresh(item);
        QTRY_COMPARE(DrawnExpander(item), expander ? 0 : 1);
        m_probe.drawn.clear();

        if (news == kF5)
            Tree()->Watcher()->Stop();
        switch (change) {
        case kMadeOutside:
            QVERIFY(QDir().mkdir(sub));
            break;
        case kRemovedOutside:
            QVERIFY(QDir().rmdir(sub));
            break;
        case kPastedIn: {
            const QString copied = m_root + "/Copied " + QString::fromLatin1(QTest::currentDataTag());
            QVERIFY(QDir().mkpath(copied));
            platform::SetClipboardFiles({copied.toStdString()}, false);
            QVERIFY(Tree()->RunCommand(CShellTreeCtrl2::ID_TREE_PASTE));
            QVERIFY(QFileInfo(folder + "/" + QFileInfo(copied).fileName()).isDir());
            break;
        }
        case kCutAway:
            platform::SetClipboardFiles({sub.toStdString()}, true);
            OpenInTree(sibling);
            QVERIFY(Tree()->RunCommand(CShellTreeCtrl2::ID_TREE_PASTE));
            QVERIFY(!QFileInfo::exists(sub));
            break;
        }
        if (news == kF5) {
            Tree()->setFocus();
            QTest::keyClick(Tree(), Qt::Key_F5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(DrawnExpander(item), expander ? 1 : 0, kSubFolderNoticeMs);

        // Right opens the folder when it has sub-folders, and only then
        OpenInTree(folder);
        Tree()->setFocus();
        QTRY_VERIFY(Tree()->hasFocus());
        QTest::keyClick(Tree(), Qt::Key_Right);
        QTRY_VERIFY(!Tree()->IsListing());
        QCOMPARE(Tree()->isExpanded(item), expander);
        QCOMPARE(Tree()->model()->rowCount(item) > 0, expander);
    }

    void aDrawnFolderFollowsItsSubFolders_data() {
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<int>("news");
        const std::pair<const char*, News> ways[] = {{"watcher", kWatcher},
                                                     {"F5", kF5},
                                                     {"File > Refresh", kFileRefresh},
                                                     {"toolbar Refresh", kToolbarRefresh}};
        for (bool made : {true, false})
            for (bool opened : {false, true})
                for (const auto& [name, news] : ways)
                    QTest::addRow("%s, %s, %s", made ? "first made" : "last removed",
                                  opened ? "opened before" : "never opened", name)
                        << made << opened << int(news);
    }
    // A folder drawn beside the current one, not expanded (never opened, or opened once before
    // another became current): its expander follows a sub-folder made or removed inside it by
    // another program.
    void aDrawnFolderFollowsItsSubFolders() {
        QFETCH(bool, made);
        QFETCH(bool, openedBefore);
        QFETCH(int, news);
        const QString parent = m_root + "/drawn " + QString::fromLatin1(QTest::currentDataTag());
        const QString current = parent + "/current";
        const QString drawn = parent + "/fresh";
        QVERIFY(QDir().mkpath(current));
        OpenInTree(current);
        // the folder comes while the tree shows its parent, as a new folder would
        QVERIFY(QDir().mkpath(made ? drawn : drawn + "/z"));
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_F5);
        QTRY_VERIFY(!Tree()->IsListing());
        const QPersistentModelIndex parentItem = Tree()->FindPath(parent);
        QTRY_VERIFY(Tree()->ChildNamed(parentItem, QStringLiteral("fresh")).isValid());
        const QPersistentModelIndex item = Tree()->ChildNamed(parentItem, QStringLiteral("fresh"));
        if (openedBefore) {
            OpenInTree(drawn);
            Tree()->collapse(item);
            OpenInTree(current);
        }
        QVERIFY(!Tree()->isExpanded(item));
        DrawAfresh(item);
        QTRY_COMPARE(DrawnExpander(item), made ? 0 : 1);
        // the watcher sees the folder the tree draws now; a refresh has to do without it
        if (news == kWatcher)
            QTRY_VERIFY(Tree()->Watcher()->WatchedFolders().contains(drawn));
        else
            Tree()->Watcher()->Stop();
        m_probe.drawn.clear();
        QVERIFY(made ? QDir().mkdir(drawn + "/z") : QDir().rmdir(drawn + "/z"));
        QAction* refresh = Frame()->Action(ID_ORGANIZER_REFRESH);
        switch (news) {
        case kF5:
            Tree()->setFocus();
            QTest::keyClick(Tree(), Qt::Key_F5);
            break;
        case kFileRefresh: {
            bool inMenu = false;
            for (QAction* menu : Frame()->OrganizeMenuBar()->actions())
                inMenu = inMenu || (menu->menu() && menu->menu()->actions().contains(refresh));
            QVERIFY(inMenu);
            Frame()->UpdateCommandStates();
            QVERIFY(refresh->isEnabled());
            refresh->trigger();
            break;
        }
        case kToolbarRefresh: {
            Frame()->UpdateCommandStates();
            QWidget* button = Frame()->OrganizeToolBar()->widgetForAction(refresh);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        default:
            break;
        }
        QTRY_COMPARE(DrawnExpander(item), made ? 1 : 0);
        QVERIFY(!Tree()->isExpanded(item));
        QCOMPARE(View()->CurrentFolder(), current + "/");
    }
};

PV_QTEST_MAIN(FolderTreeFollowsSubFoldersQTest)
#include "FolderTreeFollowsSubFoldersQTest.moc"
