#include "app/document/TrashFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include "support/TestIsolation.h"

namespace {

QString MakeFile(const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8());
    return path;
}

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
        const QString path = MakeFile(dir, QString::fromUtf8(c.name));
        ASSERT_TRUE(MoveFileToTrash(path)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path));
        const QString inTrash = QString::fromUtf8(c.inTrash);
        EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + inTrash)) << c.inTrash;
        const QString info = TrashInfoText(inTrash);
        EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.toStdString();
        const QString encoded = info.section('\n', 1, 1).mid(5);
        EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), path);
        EXPECT_TRUE(info.contains("\nDeletionDate="));
    }
}

TEST(TrashFile, NothingMovesWithoutAUsableTrash) {
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(trash).removeRecursively();
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dir = QString::fromStdString(pvtest::MakeScratchDir("blocked"));
    const QString path = MakeFile(dir, "stays.jpg");
    EXPECT_FALSE(MoveFileToTrash(path));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(MoveFileToTrash(dir + "/missing.jpg"));
    QFile::remove(trash);
    EXPECT_TRUE(MoveFileToTrash(path));
}
