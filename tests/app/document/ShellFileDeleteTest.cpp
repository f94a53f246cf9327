/*
 * Checks that one ShellFileDelete object can delete a file for good and then send another file to
 * the trash, with AllowsUndo following whichever mode the last call used. The trash location comes
 * from TrashFolderFor. A true second argument to Delete means "for good". The test also deletes a
 * file whose path is longer than 262 characters, and expects a nonzero result for a missing file.
 */
#include "app/document/ShellFileDelete.h"
#include "app/document/TrashFile.h"

#include "support/TestIsolation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString MakeFile(const QString& folder, const QString& name) {
    const QString path = folder + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

TEST(ShellFileDelete, ForGoodThenToTheTrashOnTheSameObject) {
    const QString folder = QString::fromStdString(pvtest::MakeScratchDir("delete"));
    const QString gone = MakeFile(folder, "gone.jpg");
    const QString trashed = MakeFile(folder, "trashed.jpg");
    // Asked for before any delete, and required to be non-empty, so that the later "not in files/"
    // and "in files/" checks look in a real trash.
    const QString trashFiles = TrashFolderFor(trashed);
    ASSERT_FALSE(trashFiles.isEmpty());

    ShellFileDelete del;
    // With true, nothing lands under the trash's files folder and AllowsUndo is false.
    EXPECT_EQ(del.Delete(gone, true), 0);
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_FALSE(del.AllowsUndo());
    EXPECT_FALSE(QFileInfo::exists(trashFiles + "/files/gone.jpg"));

    // On the same object, false sends the file to the trash, and AllowsUndo now reports true.
    EXPECT_EQ(del.Delete(trashed, false), 0);
    EXPECT_FALSE(QFile::exists(trashed));
    EXPECT_TRUE(del.AllowsUndo());
    EXPECT_TRUE(QFileInfo::exists(trashFiles + "/files/trashed.jpg"));

    // A long path is no limit here.
    const QString deep = folder + "/" + QString(200, 'd') + "/" + QString(200, 'e');
    // Two folder names of 200 characters each push the path past 262 characters, which the next
    // check confirms before the delete.
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = MakeFile(deep, "long.jpg");
    EXPECT_GT(longPath.size(), 262);
    EXPECT_EQ(del.Delete(longPath, true), 0);
    // A missing file gives a nonzero result, where a success gives 0.
    EXPECT_NE(del.Delete(folder + "/missing.jpg", true), 0);
}
