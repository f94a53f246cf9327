/*
 * Checks that file names keep their exact bytes through QString and back. PathText turns raw bytes
 * into text, PathBytes turns the text back into bytes, and IsUtf8Name tells whether the bytes are
 * valid UTF-8. A valid name must read as ordinary UTF-8 text, and any other name must still
 * round-trip where QFile's own conversion does not. IsFileAt, IsFolderAt and ExistsAt take such
 * text and must find names that QFileInfo misses.
 */
#include "platform/FileNames.h"

#include "support/TestIsolation.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Names as old archives and other systems leave them: each keeps its bytes through the text and back.
TEST(FileNames, EveryNameKeepsItsBytesThroughTheText) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
    };
    std::string everyByte;
    // Holds every byte value from 1 to 255 in order, leaving out 0, which a path cannot hold.
    for (int b = 1; b < 256; ++b)
        everyByte += char(b);
    const Case cases[] = {
        {"plain", "/photos/IMG_0001.jpg", true},
        {"UTF-8", "/photos/caf\xC3\xA9/\xE6\xB5\xB7.jpg", true},
        {"four-byte character", "/photos/\xF0\x9F\x8C\x8A.jpg", true},
        {"Latin-1", "/photos/caf\xE9.jpg", false},
        {"stray continuation byte", "/a\x80z", false},
        {"cut sequence at the end", "/a\xE2\x82", false},
        {"overlong slash",
         "/a\xC0\xAF"
         "b",
         false},
        {"encoded surrogate",
         "/a\xED\xA0\x80"
         "b",
         false},
        {"past U+10FFFF", "/a\xF4\x90\x80\x80", false},
        {"a newline", "/photos/two\nlines.jpg", true},
        {"every byte", everyByte, false},
    };
    for (const Case& c : cases) {
        // PathText and PathBytes must be exact inverses in every case, whether the name is valid
        // UTF-8 or not.
        const QString text = platform::PathText(c.bytes);
        EXPECT_EQ(platform::PathBytes(text), c.bytes) << c.what;
        EXPECT_EQ(platform::IsUtf8Name(c.bytes), c.utf8) << c.what;
        // For a valid UTF-8 name the text is the ordinary decoding, so it shows and compares like
        // any other string.
        if (c.utf8)
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()))) << c.what;
        else
            EXPECT_NE(QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(c.bytes))).toStdString(),
                      c.bytes)
                << c.what << ": Qt's own conversion keeps it too, no escape needed";
    }
}

// Text that holds a surrogate standing for no byte (typed, not read) still gives a usable path.
TEST(FileNames, LoneSurrogatesWithoutAByteBecomeReplacementCharacters) {
    // 0xDC10 and 0xD800 are unpaired surrogates typed into the text rather than made by PathText.
    // PathBytes has no byte to restore for them, so each becomes the three-byte replacement
    // character EF BF BD.
    const QString typed = QStringLiteral("a") + QChar(char16_t(0xDC10)) + QChar(char16_t(0xD800)) + "b";
    EXPECT_EQ(platform::PathBytes(typed), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                          "b");
}

// A file whose name is not UTF-8 is found through its text; Qt's own classes do not find it.
TEST(FileNames, FileSystemQuestionsFindNamesThatAreNotUtf8) {
    const std::string folder = pvtest::MakeScratchDir("names");
    const std::string file = folder + "/caf\xE9.jpg";
    // O_EXCL makes the call fail if the name already exists, so the file checked below is the one
    // made here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A dangling link whose own name is not UTF-8. ExistsAt must see the link itself, while
    // IsFileAt, which looks at the missing target, says no.
    ASSERT_EQ(::symlink((folder + "/gone").c_str(), (folder + "/dangling\xE9").c_str()), 0);
    const QString text = platform::PathText(file);
    EXPECT_TRUE(platform::IsFileAt(text));
    EXPECT_FALSE(platform::IsFolderAt(text));
    EXPECT_TRUE(platform::IsFolderAt(platform::PathText(folder)));
    EXPECT_TRUE(platform::ExistsAt(platform::PathText(folder + "/dangling\xE9")));
    EXPECT_FALSE(platform::IsFileAt(platform::PathText(folder + "/dangling\xE9")));
    // The UTF-8 spelling of the same name is a different run of bytes and names no file.
    EXPECT_FALSE(platform::ExistsAt(platform::PathText(folder + "/caf\xC3\xA9.jpg")));
    // Given Qt's own decoding of the name, QFileInfo does not find the file.
    EXPECT_FALSE(QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))).isFile());
}

} // namespace
