#include "support/TestIsolation.h"

#include "organizer/CShellContextMenu.h"
#include "organizer/CShellPidl.h"
#include "organizer/CShellString.h"

#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

class ShellWrappersQTest : public QObject {
    Q_OBJECT
private slots:
    void pathsJoinAndSplit() {
        struct Case {
            CShellPidl parent;
            QString child;
            QString joined;
            QString last;
            QString up;
        };
        const Case cases[] = {
            {CShellPidl("/photos"), "2007", "/photos/2007", "2007", "/photos"},
            {CShellPidl("/"), "etc", "/etc", "etc", "/"},
            {CShellPidl(), "/home/me", "/home/me", "me", "/home"},
            {CShellPidl("/photos/"), "a/b", "/photos/a/b", "b", "/photos/a"},
            {CShellPidl("/photos"), "", "/photos", "photos", "/"},
        };
        for (const Case& c : cases) {
            const CShellPidl joined = CShellPidl::Concat(c.parent, c.child);
            QCOMPARE(joined.GetPath(), c.joined);
            QCOMPARE(joined.LastId(), c.last);
            QCOMPARE(joined.Parent().GetPath(), c.up);
        }
        QVERIFY(CShellPidl().IsNull());
        QVERIFY(CShellPidl::Concat(CShellPidl(), QString()).IsNull());
        QVERIFY(CShellPidl("/").Parent().IsNull());
        QCOMPARE(CShellPidl("/").LastId(), QStringLiteral("/"));

        // holding is by whole components
        QVERIFY(CShellPidl("/photos").Holds("/photos"));
        QVERIFY(CShellPidl("/photos").Holds("/photos/2007"));
        QVERIFY(!CShellPidl("/photos").Holds("/photos 2"));
        QVERIFY(CShellPidl("/").Holds("/anything"));
        QVERIFY(CShellPidl().Holds("/anything"));
    }

    void iconsComeFromOneSharedList() {
        const int computer = CShellPidl().GetIconIndex(CShellPidl::kSmallIcon);
        const int folder = CShellPidl(QDir::tempPath()).GetIconIndex(CShellPidl::kSmallIcon);
        const int root = CShellPidl("/").GetIconIndex(CShellPidl::kSmallIcon);
        QVERIFY(computer >= 0 && folder >= 0 && root >= 0);
        QVERIFY(computer != folder);
        QVERIFY(root != folder); // "/" is a volume
        QCOMPARE(CShellPidl(QDir::rootPath() + "usr").GetIconIndex(CShellPidl::kSmallIcon), folder);
        QVERIFY(!CShellPidl::IconAt(folder).isNull());
        QVERIFY(CShellPidl::IconAt(-1).isNull());
        QVERIFY(CShellPidl::IconAt(100000).isNull());
    }

    void displayNames() {
        struct Case {
            CShellPidl item;
            CShellString::Kind kind;
            QString text;
        };
        const Case cases[] = {
            {CShellPidl(), CShellString::kTopLevel, "Computer"},
            {CShellPidl(QDir::homePath()), CShellString::kTopLevel, "Home"},
            {CShellPidl(QDir::homePath()), CShellString::kInFolder, QDir(QDir::homePath()).dirName()},
            {CShellPidl("/"), CShellString::kTopLevel, "File System"},
            {CShellPidl("/photos/Trip 2007"), CShellString::kInFolder, "Trip 2007"},
        };
        for (const Case& c : cases)
            QCOMPARE(CShellString(c.item, c.kind).GetText(), c.text);

        const CShellString good = CShellString::FromRawName("caf\xC3\xA9");
        QVERIFY(good.IsValidName());
        QCOMPARE(good.GetText(), QString::fromUtf8("caf\xC3\xA9"));
        const CShellString bad = CShellString::FromRawName("caf\xE9");
        QVERIFY(!bad.IsValidName());
        QCOMPARE(bad.GetText(), QStringLiteral("caf") + QChar(QChar::ReplacementCharacter));
    }

    void verbsTakeIdsFromTheFirstOneOn() {
        CShellContextMenu verbs;
        QVector<CShellContextMenu::Verb> ran;
        verbs.SetRunner([&](CShellContextMenu::Verb verb, const CShellPidl& item) {
            ran.append(verb);
            return item.GetPath() == "/photos";
        });
        QMenu menu;
        QAction* first = menu.addAction("first");
        menu.setDefaultAction(first);

        QVERIFY(!verbs.Attach(CShellPidl())); // "Computer" has no verbs
        QVERIFY(!verbs.QueryMenu(&menu, 0, 20000, 21000, 0));
        QCOMPARE(verbs.FirstId(), 0u);
        QVERIFY(verbs.Attach(CShellPidl("/photos")));
        QVERIFY(!verbs.QueryMenu(&menu, 0, 20000, 20002, 0)); // too few ids
        QCOMPARE(menu.actions().size(), 1);

        QVERIFY(verbs.QueryMenu(&menu, 0, 20000, 21000, CShellContextMenu::kNoDefault));
        QCOMPARE(verbs.FirstId(), 20000u);
        QCOMPARE(verbs.LastId(), 20003u);
        QCOMPARE(menu.actions().size(), 5);
        QCOMPARE(menu.actions().last(), first); // inserted before the action at the index
        QCOMPARE(menu.defaultAction(), first);

        const char* words[] = {"Copies", "Inserts", "Removes", "properties"};
        for (unsigned id = 20000; id <= 20003; ++id) {
            QString help;
            QVERIFY(verbs.GetHelpText(id, help));
            QVERIFY2(help.contains(words[id - 20000]), qPrintable(help));
            QCOMPARE(menu.actions()[int(id - 20000)]->statusTip(), help);
            QCOMPARE(menu.actions()[int(id - 20000)]->data().toUInt(), id);
        }
        QString none;
        QVERIFY(!verbs.GetHelpText(19999, none));
        QVERIFY(!verbs.GetHelpText(20004, none));

        QVERIFY(verbs.InvokeCommand(20002));
        QVERIFY(!verbs.InvokeCommand(20004));
        QCOMPARE(ran, (QVector<CShellContextMenu::Verb>{CShellContextMenu::kDelete}));
    }

    void helpTextShowsInTheStatusBarOnHover() {
        QMainWindow frame;
        auto* owner = new QWidget(&frame);
        frame.setCentralWidget(owner);
        frame.statusBar();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CShellContextMenu verbs;
        verbs.SetOwnerWindow(owner);
        QVERIFY(verbs.Attach(CShellPidl("/photos")));
        QMenu menu(owner);
        QVERIFY(verbs.QueryMenu(&menu, 0, 20000, 21000, 0));
        menu.popup(frame.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        for (QAction* action : menu.actions()) {
            menu.setActiveAction(action);
            QTRY_COMPARE(frame.statusBar()->currentMessage(), action->statusTip());
        }
        menu.close();
        QCOMPARE(frame.statusBar()->currentMessage(), QString());

        // the owner window is forgotten once it is gone
        auto* window = new QWidget;
        verbs.SetOwnerWindow(window);
        QCOMPARE(verbs.OwnerWindow(), window);
        delete window;
        QVERIFY(verbs.OwnerWindow() == nullptr);
    }
};

PV_QTEST_MAIN(ShellWrappersQTest)
#include "ShellWrappersQTest.moc"
