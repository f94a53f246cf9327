/*
 * Tests CTrackFolderMgr, which watches the current folder, the folders above it up to a top
 * folder, and the folders shown expanded. It posts WM_FOLDER_CHANGED events to a receiver when a
 * sub-folder is made, renamed or removed. Receiver counts those events. Each test builds a fresh
 * tree under the home folder. SettleNotices drains what the file system queued, so a test can
 * assert that no notice arrived. The tests cover which changes post a notice, Stop and watching
 * again, the top and shown folders, coalescing a burst of changes, IgnoreNextChange, and a
 * receiver destroyed before a change.
 */
#include "organizer/CTrackFolderMgr.h"
#include "support/TestIsolation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Counts the folder notices posted to it.
class Receiver : public QObject {
public:
    int notices = 0;

protected:
    // Returns true for a folder notice to mark it handled, and passes every other event on to
    // QObject.
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(WM_FOLDER_CHANGED)) {
            ++notices;
            return true;
        }
        return QObject::event(e);
    }
};

// The longest any test waits for a notice to arrive or for the watcher to settle.
constexpr int kTrackNoticeMs = 5000;

// Lets the watcher read what the file system queued for the changes made so far (queued before
// the changing call returned), waits until their window ended, and delivers what was posted: a
// notice that none of them brought is not coming.
void SettleNotices(const CTrackFolderMgr& watcher) {
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.IsSettling(), kTrackNoticeMs);
    QCoreApplication::sendPostedEvents();
}

// The QFile destructor closes the file when the helper returns, so the bytes are on disk before
// the next step.
void WriteTrackedFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class CTrackFolderMgrQTest : public QObject {
    Q_OBJECT

private:
    QString m_root;

    // A fresh folder "root/current" with a picture and an existing sub-folder. The root lies in the
    // home folder, the watcher's default top, so busy folders above it (the shared /tmp) stay out.
    QString MakeCurrent() {
        // The counter gives each call a new root, watch-1, watch-2 and so on, so trees left by
        // earlier tests never mix with this one.
        static int count = 0;
        m_root = QDir::homePath() + QString("/watch-%1").arg(++count);
        QDir().mkpath(m_root);
        const QString current = m_root + "/current";
        QDir().mkpath(current + "/Old");
        WriteTrackedFile(current + "/a.jpg", "pixels");
        return current;
    }

    // Checks the changes so far brought no notice and the watcher is still alive: a new folder is
    // reported once.
    static void ExpectAliveAfterQuiet(const CTrackFolderMgr& watcher, Receiver& receiver, const QString& folder) {
        SettleNotices(watcher);
        QCOMPARE(receiver.notices, 0);
        QVERIFY(QDir().mkdir(folder + "/Proof"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 1, kTrackNoticeMs);
    }

private slots:
    void newSubFolderPostsOneNotice_data() {
        QTest::addColumn<QString>("where");
        // The empty row makes the folder directly in the root, the parent of current.
        QTest::newRow("current folder") << "current";
        QTest::newRow("parent") << "";
        QTest::newRow("expanded folder") << "expanded";
    }

    void newSubFolderPostsOneNotice() {
        QFETCH(QString, where);
        const QString current = MakeCurrent();
        QDir().mkpath(m_root + "/expanded");
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));
        watcher.SetShownFolders({m_root + "/expanded"});

        QVERIFY(QDir().mkdir(m_root + "/" + where + "/New"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 1, kTrackNoticeMs);
        // Settling after the first notice shows that no second notice follows for the same change.
        SettleNotices(watcher);
        QCOMPARE(receiver.notices, 1);
    }

    void renamedOrRemovedFolderPostsANotice() {
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));

        // A rename and a removal each bring one notice of their own.
        QVERIFY(QDir(current).rename("Old", "Older"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 1, kTrackNoticeMs);
        QVERIFY(QDir(current).rmdir("Older"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 2, kTrackNoticeMs);
    }

    void filesAndUnwatchedFoldersPostNothing_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("new file") << 0;
        QTest::newRow("changed content") << 1;
        QTest::newRow("renamed file") << 2;
        QTest::newRow("hidden folder") << 3;
        QTest::newRow("folder below a collapsed one") << 4;
        QTest::newRow("folder made and removed at once") << 5;
    }

    void filesAndUnwatchedFoldersPostNothing() {
        QFETCH(int, change);
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));

        // Files, a hidden folder, a folder inside Old, which is not shown expanded, and a folder
        // made and removed before it is read must all post nothing.
        switch (change) {
        case 0:
            WriteTrackedFile(current + "/b.jpg", "new");
            break;
        case 1:
            WriteTrackedFile(current + "/a.jpg", "other pixels");
            break;
        case 2:
            QVERIFY(QFile::rename(current + "/a.jpg", current + "/c.jpg"));
            break;
        case 3:
            QVERIFY(QDir().mkdir(current + "/.thumbs"));
            break;
        case 4:
            QVERIFY(QDir().mkdir(current + "/Old/Deeper"));
            break;
        case 5:
            QVERIFY(QDir().mkdir(current + "/Brief"));
            QVERIFY(QDir().rmdir(current + "/Brief"));
            break;
        }
        ExpectAliveAfterQuiet(watcher, receiver, current);
    }

    void stopEndsTheNotices() {
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));
        // Stop drops every watched folder, so the folder made next posts nothing until Watch is
        // called again.
        QVERIFY(watcher.Stop());
        QVERIFY(watcher.WatchedFolders().isEmpty());

        QVERIFY(QDir().mkdir(current + "/New"));
        SettleNotices(watcher);
        QCOMPARE(receiver.notices, 0);

        QVERIFY(watcher.Watch(current));
        QVERIFY(QDir().mkdir(current + "/Newer"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 1, kTrackNoticeMs);
    }

    void missingFolderIsNotWatched() {
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        // A missing folder is refused and leaves the watcher with no path and no folders.
        QVERIFY(!watcher.Watch(current + "/gone"));
        QVERIFY(watcher.WatchedFolders().isEmpty());
        QVERIFY(watcher.Path().isEmpty());
        QVERIFY(QDir().mkdir(current + "/New"));
        SettleNotices(watcher);
        QCOMPARE(receiver.notices, 0);
    }

    void watchFollowsTheShownFolders() {
        const QString current = MakeCurrent();
        QDir().mkpath(m_root + "/expanded");
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        // The trailing slash is dropped from Path. The default top is home, so current, the root
        // and home are watched, but not "/".
        QVERIFY(watcher.Watch(current + "/"));
        QCOMPARE(watcher.Path(), current);
        const QStringList watched = watcher.WatchedFolders();
        QVERIFY(watched.contains(current));
        QVERIFY(watched.contains(m_root));
        QVERIFY(watched.contains(QDir::homePath()));
        QVERIFY(!watched.contains("/"));

        // With both "/" and the root as tops, the chain above current stops at the root and home
        // is no longer watched. With "/" alone the chain climbs all the way to "/".
        watcher.SetTopFolders({"/", m_root});
        QVERIFY(!watcher.WatchedFolders().contains(QDir::homePath()));
        QVERIFY(watcher.WatchedFolders().contains(m_root));
        watcher.SetTopFolders({"/"});
        QVERIFY(watcher.WatchedFolders().contains("/"));

        // Shown folders are added to the watched set and dropped again when the list is emptied.
        watcher.SetShownFolders({m_root + "/expanded"});
        QVERIFY(watcher.WatchedFolders().contains(m_root + "/expanded"));
        watcher.SetShownFolders({});
        QVERIFY(!watcher.WatchedFolders().contains(m_root + "/expanded"));
    }

    void burstGivesAFewNotices() {
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));

        // One hundred folders made back to back may bring at most three notices once things
        // settle.
        for (int i = 0; i < 100; ++i)
            QVERIFY(QDir().mkdir(current + QString("/Folder %1").arg(i)));
        QTRY_VERIFY_WITH_TIMEOUT(receiver.notices >= 1, kTrackNoticeMs);
        SettleNotices(watcher);
        QVERIFY2(receiver.notices <= 3, qPrintable(QString::number(receiver.notices)));
    }

    void ignoreFlagSwallowsOnlyItsOwnNotices() {
        const QString current = MakeCurrent();
        Receiver receiver;
        CTrackFolderMgr watcher(&receiver);
        QVERIFY(watcher.Watch(current));

        // A command that touches only files sets the flag; a folder made once it ran out is reported.
        watcher.IgnoreNextChange();
        QVERIFY(QFile::remove(current + "/a.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.IsIgnoringNextChange(), kTrackNoticeMs);
        QVERIFY(QDir().mkdir(current + "/Later"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 1, kTrackNoticeMs);

        // The command's own folder change is swallowed, and only that one. The flag lasts here
        // until a change uses it, however slowly the change is seen.
        watcher.IgnoreNextChange(24 * 3600 * 1000);
        QVERIFY(QDir().mkdir(current + "/Own"));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.IsIgnoringNextChange(), kTrackNoticeMs);
        SettleNotices(watcher);
        QCOMPARE(receiver.notices, 1);
        QVERIFY(QDir().mkdir(current + "/Next"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notices, 2, kTrackNoticeMs);
    }

    void noticeGoesToALiveReceiverOnly() {
        const QString current = MakeCurrent();
        auto receiver = std::make_unique<Receiver>();
        CTrackFolderMgr watcher(receiver.get());
        QVERIFY(watcher.Watch(current));
        // The receiver is destroyed while the watcher still holds its pointer, so the next change
        // must not reach it.
        receiver.reset();
        QVERIFY(QDir().mkdir(current + "/New"));
        SettleNotices(watcher); // must not crash
    }
};

PV_QTEST_MAIN(CTrackFolderMgrQTest)
#include "CTrackFolderMgrQTest.moc"
