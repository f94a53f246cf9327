#include "browser_grab/GrabTarget.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(GrabTarget, NameFromThePageAddress) {
    struct Case {
        const char* refersTo;
        const char* current;
        const char* name;
    };
    const Case cases[] = {
        {"http://www.example.invalid/gallery/", "", "gallery"},
        {"https://example.invalid/photos/cat.photo.jpg?x=1", "", "cat_photo"},
        {"", "kept", "kept"},
        {"", "", ""},
        {"http://WWW.EXAMPLE.INVALID/", "", "_EXAMPLE"},
        {"www.example.invalid", "", "_example"},
        {"http://host.invalid/a\\b\\c.d", "", "c"},
        {"http://host.invalid/dir/.hidden", "", "_hidden"},
        {"http://host.invalid/q?a:b/c", "", "c"},
        {"http://host.invalid/x?y:z", "", "x_y_z"},
        {"///", "", "__"},
        {"http://", "", "Untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrabTarget::NameFromAddress(c.refersTo, c.current), c.name) << c.refersTo;
}

TEST(GrabTarget, NameFromAVeryLongAddressIsCutOnACharacter) {
    const std::string euro = "\xE2\x82\xAC";
    std::string page = "http://host.invalid/a";
    for (int i = 0; i < 100; ++i)
        page += euro;
    const std::string name = GrabTarget::NameFromAddress(page, "");
    EXPECT_EQ(
        name, "a" + [&] {
            std::string s;
            for (int i = 0; i < 42; ++i)
                s += euro;
            return s;
        }());
}

TEST(GrabTarget, TypedNamesBecomeOneComponent) {
    EXPECT_EQ(GrabTarget::SafeName("a/b\\c\x01\x7F"
                                   "d\te"),
              "a_b_c__d_e");
    EXPECT_EQ(GrabTarget::SafeName(".."), "..") << "only ever the start of name_<n>.jpg";
    EXPECT_EQ(GrabTarget::SafeName("K\xC3\xA4tzchen"), "K\xC3\xA4tzchen");
}

class GrabTargetFolder : public ::testing::Test {
protected:
    void SetUp() override { m_folder = pvtest::MakeScratchDir("grab") + "/"; }
    std::string m_folder;
};

TEST_F(GrabTargetFolder, FirstFreeNumberMadeExclusively) {
    std::ofstream(m_folder + "cat_1.jpg") << "x";
    std::ofstream(m_folder + "cat_2.jpg") << "x";
    ::symlink("/nonexistent", (m_folder + "cat_3.jpg").c_str()); // a dangling link is taken too
    std::string path;
    ASSERT_EQ(GrabTarget::Make(m_folder, "cat", path), GrabTarget::Result::Made);
    EXPECT_EQ(path, m_folder + "cat_4.jpg");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    std::string second;
    ASSERT_EQ(GrabTarget::Make(m_folder, "cat", second), GrabTarget::Result::Made);
    EXPECT_EQ(second, m_folder + "cat_5.jpg");
    ASSERT_EQ(GrabTarget::Make(m_folder, "", path), GrabTarget::Result::Made);
    EXPECT_EQ(path, m_folder + "_1.jpg");
}

TEST_F(GrabTargetFolder, LongNamesAreShortenedAndTooLongFoldersRefused) {
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9"; // 400 bytes
    std::string path;
    ASSERT_EQ(GrabTarget::Make(m_folder, name, path), GrabTarget::Result::Made);
    EXPECT_LE(path.size(), 255u);
    EXPECT_GE(path.size(), 254u);
    EXPECT_EQ(path.substr(path.size() - 6), "_1.jpg");
    EXPECT_EQ(path.compare(0, m_folder.size(), m_folder), 0);

    const std::string deep = m_folder + std::string(250 - m_folder.size(), 'f') + "/";
    EXPECT_EQ(GrabTarget::Make(deep, "cat", path), GrabTarget::Result::FolderTooLong);
    EXPECT_EQ(GrabTarget::Make(m_folder + "missing/", "cat", path), GrabTarget::Result::Failed);
}

TEST_F(GrabTargetFolder, OnlyEmptyTargetsAreRemoved) {
    const std::string empty = m_folder + "a_1.jpg", full = m_folder + "b_1.jpg";
    std::ofstream(empty).close();
    std::ofstream(full) << "picture";
    GrabTarget::RemoveIfEmpty(empty);
    GrabTarget::RemoveIfEmpty(full);
    EXPECT_NE(::access(empty.c_str(), F_OK), 0);
    EXPECT_EQ(::access(full.c_str(), F_OK), 0);
}

TEST(GrabTarget, FolderIsMadeLevelByLevel) {
    const std::string folder = GrabTarget::MakeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find("/Plumavista Pictures/Grabbed_Images/"), std::string::npos);
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
}

} // namespace
