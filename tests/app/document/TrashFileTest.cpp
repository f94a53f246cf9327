/*
 * Tests the trash code against the freedesktop.org trash layout under XDG_DATA_HOME.
 * MoveFileToTrash moves a file into Trash/files under a name not yet taken there. It writes a
 * .trashinfo record holding the percent-encoded original path and a deletion date. TopDirTrash
 * chooses which trash folder on another drive's top folder may be used: it returns the shared
 * .Trash/<uid>, or the own .Trash-<uid> made at mode 0700, or an empty string with a refusal
 * message naming the own trash. TrashFailureText joins a delete-failure message with such a
 * refusal. Every test builds its files in fresh scratch folders from pvtest::MakeScratchDir.
 */
#include "app/document/TrashFile.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestIsolation.h"

namespace {

// Creates a file holding the UTF-8 bytes of its own name and returns its path; the open is checked
// with a non-fatal expectation.
QString MakeTrashFile(const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8());
    return path;
}

// Reads the .trashinfo record for a name inside the trash; when it cannot be opened the result is
// empty, which then fails the startsWith check in the caller.
QString TrashInfoText(const QString& name) {
    QFile file(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/info/" + name + ".trashinfo");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(TrashFile, NamesInTheTrashNeverCollide) {
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    struct Case {
        const char* name;
        const char* folder; // two files of the same name from different folders
        const char* inTrash;
    };
    // The cases run in order against one shared trash, so each expected name depends on the
    // earlier ones. The second a.jpg finds a.jpg taken and becomes a.2.jpg, with the number placed
    // before the extension. noext has no extension, so it becomes noext.2. The name with a space,
    // an accented letter and a percent sign keeps its name in files/.
    const Case cases[] = {
        {"a.jpg", "one", "a.jpg"},
        {"a.jpg", "two", "a.2.jpg"},
        {"with space é%.jpg", "one", "with space é%.jpg"},
        {"noext", "one", "noext"},
        {"noext", "two", "noext.2"},
    };
    const QString root = QString::fromStdString(pvtest::MakeScratchDir("trash"));
    for (const Case& c : cases) {
        const QString dir = root + "/" + c.folder;
        QDir().mkpath(dir);
        const QString path = MakeTrashFile(dir, QString::fromUtf8(c.name));
        ASSERT_TRUE(MoveFileToTrash(path)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path));
        const QString inTrash = QString::fromUtf8(c.inTrash);
        EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + inTrash)) << c.inTrash;
        const QString info = TrashInfoText(inTrash);
        EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.toStdString();
        // The second line, minus its five-character "Path=" prefix, is the percent-encoded path;
        // decoding it must give back the absolute path the file had.
        const QString encoded = info.section('\n', 1, 1).mid(5);
        EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), path);
        EXPECT_TRUE(info.contains("\nDeletionDate="));
    }
}

// A plain file at the Trash folder's place makes the trash unusable. Once that file is gone, the
// same move succeeds even though no trash folders exist, so MoveFileToTrash creates them itself.
TEST(TrashFile, NothingMovesWithoutAUsableTrash) {
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    // The whole trash is removed first so that a file can take its place.
    QDir(trash).removeRecursively();
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dir = QString::fromStdString(pvtest::MakeScratchDir("blocked"));
    const QString path = MakeTrashFile(dir, "stays.jpg");
    EXPECT_FALSE(MoveFileToTrash(path));
    // A failed move leaves the source where it was.
    EXPECT_TRUE(QFileInfo::exists(path));
    // A missing source returns false as well.
    EXPECT_FALSE(MoveFileToTrash(dir + "/missing.jpg"));
    QFile::remove(trash);
    EXPECT_TRUE(MoveFileToTrash(path));
}

// Each case plants folders, links or a file in a fresh top folder and then calls TopDirTrash. The
// shared .Trash is used only when it is a real directory with the sticky bit; otherwise the own
// .Trash-<uid> is used. Whatever is returned must be a real directory of mode 0700. A refusal
// gives an empty result and must name the own trash.
TEST(TrashFile, TrashOfAnotherDriveOnlyWhenSafe) {
    const QString uid = QString::number(::getuid());
    enum Plant { None, SharedSticky, SharedPlain, SharedLink, OwnLoose, OwnLink, OwnFile, OwnPrivate };
    struct Case {
        const char* what;
        std::vector<Plant> plants;
        const char* used; // relative to the top folder; empty: refused
        bool refusalNamed;
    };
    // The used column is joined with the uid: for the sticky case the expected path is top +
    // "/.Trash/" + uid, a per-user folder inside the shared one. In the last case the shared trash
    // lacks the bit and the own one is unsafe, so nothing is offered.
    const Case cases[] = {
        {"nothing there: the own trash is made", {None}, "/.Trash-", false},
        {"the shared trash with the sticky bit", {SharedSticky}, "/.Trash/", false},
        {"a shared trash without the sticky bit", {SharedPlain}, "/.Trash-", false},
        {"a shared trash that is a link", {SharedLink}, "/.Trash-", false},
        {"an own trash others may open", {OwnLoose}, "", true},
        {"an own trash that is a link", {OwnLink}, "", true},
        {"a file where the own trash goes", {OwnFile}, "", true},
        {"an own trash of 0700", {OwnPrivate}, "/.Trash-", false},
        {"a shared trash without the bit and an unsafe own one", {SharedPlain, OwnLoose}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are fresh for each case, so nothing planted by one case is seen by the
        // next.
        const QString top = QString::fromStdString(pvtest::MakeScratchDir("top"));
        const QString elsewhere = QString::fromStdString(pvtest::MakeScratchDir("elsewhere"));
        const QByteArray own = QFile::encodeName(top + "/.Trash-" + uid);
        const QByteArray shared = QFile::encodeName(top + "/.Trash");
        for (Plant plant : c.plants) {
            switch (plant) {
            case None:
                break;
            case SharedSticky:
            case SharedPlain:
                // mkdir's mode is cut down by the umask, so chmod sets the exact bits afterwards;
                // 01777 is 0777 plus the sticky bit.
                ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
                ::chmod(shared.constData(), plant == SharedSticky ? 01777 : 0777);
                break;
            case SharedLink:
                // The link points to elsewhere; the last check, that elsewhere stays empty, shows
                // that nothing was created through a link.
                ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), shared.constData()), 0);
                break;
            case OwnLoose:
            case OwnPrivate:
                // Made at 0700, then widened to 0777 for OwnLoose so that others may open it, or
                // left at 0700 for OwnPrivate.
                ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
                ::chmod(own.constData(), plant == OwnLoose ? 0777 : 0700);
                break;
            case OwnLink:
                ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), own.constData()), 0);
                break;
            case OwnFile:
                // A regular file takes the own trash's name.
                MakeTrashFile(top, ".Trash-" + uid);
                break;
            }
        }
        QString refusal;
        const QString trash = TopDirTrash(top, &refusal);
        const QString used = QString::fromUtf8(c.used);
        if (used.isEmpty()) {
            EXPECT_TRUE(trash.isEmpty()) << trash.toStdString();
        } else {
            EXPECT_EQ(trash, top + used + uid);
            struct stat st {};
            // lstat is used so that a link would be reported as a link and fail S_ISDIR, instead
            // of reporting the folder it points to.
            ASSERT_EQ(::lstat(QFile::encodeName(trash).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // All permission bits, including the sticky and set-id bits, must be exactly 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        // A refusal text appears in exactly the refusalNamed cases; a fallback such as SharedPlain
        // to the own trash leaves it empty.
        EXPECT_EQ(!refusal.isEmpty(), c.refusalNamed) << refusal.toStdString();
        if (c.refusalNamed) {
            EXPECT_TRUE(refusal.contains(top + "/.Trash-" + uid)) << refusal.toStdString();
        }
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing went through a link";
    }
}

// A refusal follows the failure of a picture or a folder: together they say each thing once.
TEST(TrashFile, RefusalMessageSaysEachThingOnce) {
    const QString uid = QString::number(::getuid());
    struct Case {
        const char* what;
        bool folder;
        mode_t trashMode;
    };
    // 0755 shows that read access by others is refused just like 0777.
    const Case cases[] = {
        {"a picture, an own trash others may open", false, 0777},
        {"a picture, an own trash others may read", false, 0755},
        {"a folder, an own trash others may open", true, 0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString top = QString::fromStdString(pvtest::MakeScratchDir("refusing"));
        const QString own = top + "/.Trash-" + uid;
        ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
        ::chmod(QFile::encodeName(own).constData(), c.trashMode);
        QString refusal;
        // The refusal has to be produced first, since it is the input that TrashFailureText
        // combines.
        ASSERT_TRUE(TopDirTrash(top, &refusal).isEmpty());
        ASSERT_FALSE(refusal.isEmpty());
        const QString path = top + (c.folder ? "/Trip" : "/p.jpg");
        // A folder failure fills IDS_TREE_DELETE_FAILED through arg, and a picture failure goes
        // through FormatString with IDS_DELETE_FAILED.
        const QString failed =
            c.folder ? LoadString(IDS_TREE_DELETE_FAILED).arg(path) : FormatString(IDS_DELETE_FAILED, path);
        const QString text = TrashFailureText(failed, refusal);
        // The failure message comes first, on its own line, followed by text naming the own trash.
        EXPECT_TRUE(text.startsWith(failed + "\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(own)) << text.toStdString();
        QStringList sentences;
        // Splits the text at each line break and at each space that follows a full stop; the
        // lookbehind keeps the full stop with its sentence. Any sentence found twice would mean
        // the two messages repeat each other.
        for (const QString& line : text.split('\n'))
            sentences += line.split(QRegularExpression("(?<=\\.) "), Qt::SkipEmptyParts);
        for (const QString& sentence : sentences)
            EXPECT_EQ(sentences.count(sentence), 1) << sentence.toStdString();
    }
    // With an empty refusal, the failure text is returned unchanged.
    EXPECT_EQ(TrashFailureText("Not moved.", {}), "Not moved.");
}
