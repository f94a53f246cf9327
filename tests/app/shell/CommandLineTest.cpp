/*
 * Checks the command-line helpers that spot uninstall, installer, COM-registration and embedding
 * switches, pick the file to open, and test whether a file starts with the JPEG marker. Switch
 * cases come from a table, and each row is checked against all four helpers.
 */
#include "app/shell/CQuillonEditApp.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/TestIsolation.h"

namespace {

// One table row holds an argument list and the result expected from each of the four switch
// helpers.
struct Line {
    QStringList args;
    bool uninstall, installer, com, embedding;
};

TEST(CommandLineTest, Switches) {
    // Rows show that /u and /fp match only when alone and in exact case. COM switches ignore case,
    // take - or /, and may follow another argument.
    const Line lines[] = {
        {{"/u"}, true, false, false, false},
        {{"/u", "extra"}, false, false, false, false},
        {{"/U"}, false, false, false, false},
        {{"/fp"}, false, true, false, false},
        {{"/fp", "/u"}, false, false, false, false},
        {{"/RegServer"}, false, false, true, false},
        {{"-regserver"}, false, false, true, false},
        {{"/UNREGSERVER"}, false, false, true, false},
        {{"/RegServer2"}, false, false, false, false},
        {{"x", "/unregserver"}, false, false, true, false},
        {{"-Embedding"}, false, false, false, true},
        {{"/Automation"}, false, false, false, true},
        {{"/pictures/a.jpg"}, false, false, false, false},
        {{}, false, false, false, false},
    };
    for (const Line& l : lines) {
        // Tags each failure with the joined arguments of its row.
        SCOPED_TRACE(l.args.join(' ').toStdString());
        EXPECT_EQ(IsUninstallSwitch(l.args), l.uninstall);
        EXPECT_EQ(IsInstallerSwitch(l.args), l.installer);
        EXPECT_EQ(IsComRegistrationSwitch(l.args), l.com);
        EXPECT_EQ(IsEmbeddingSwitch(l.args), l.embedding);
    }
}

TEST(CommandLineTest, FileToOpenIsAbsolute) {
    EXPECT_EQ(FileToOpen({"/pictures/a.jpg"}), "/pictures/a.jpg");
    EXPECT_EQ(FileToOpen({"-Embedding", "/pictures/b.jpg"}), "/pictures/b.jpg");
    // A relative name is resolved against the current directory.
    EXPECT_EQ(FileToOpen({"b.jpg"}), QDir::current().absoluteFilePath("b.jpg"));
    EXPECT_TRUE(FileToOpen({}).isEmpty());
    EXPECT_TRUE(FileToOpen({"/u"}).isEmpty());
}

TEST(CommandLineTest, JpegFilesStartWithTheirMarker) {
    const QString dir = QString::fromStdString(pvtest::MakeScratchDir("jpeg"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool jpeg;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one byte", "\xFF", false},
        {"marker", "\xFF\xD8", true},
        {"png", "\x89PNG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir + "/" + c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Two bytes are the fewest that can match. Shorter files and a missing path give false.
        EXPECT_EQ(IsJpegFile(file.fileName()), c.jpeg);
    }
    EXPECT_FALSE(IsJpegFile(dir + "/missing"));
}

} // namespace
