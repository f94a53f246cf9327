/*
 * Checks ReadTagXmlSizes, which takes a view size and an image size out of XML text by element
 * name, and ReadTagXmlFile, which loads a bounded part of a file as text. The size cases run as
 * one parameterized test, and each yields four integers where zero means absent.
 */
#include "annotation/TagXmlFile.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct SizesCase {
    const char* name;
    const char* text;
    TagXmlSizes expected;
};

// A value is its leading digits after skipped spaces, so " 12px" gives 12 and "7.9" gives 7.
// 1000000 is kept, while 1000001 and -5 count as absent. A zero x stops the search for y.
const SizesCase kSizes[] = {
    {"both pairs",
     "<rdf:RDF><pvx:size_x>200</pvx:size_x><pvx:size_y>100</pvx:size_y>"
     "<pvx:image_size_x>400</pvx:image_size_x><pvx:image_size_y>300</pvx:image_size_y></rdf:RDF>",
     {200, 100, 400, 300}},
    {"attributes in the start tag", "<pvx:size_x a=\"1\">64</pvx:size_x><pvx:size_y b='2'>48</pvx:size_y>",
     {64, 48, 0, 0}},
    {"leading digits only", "<pvx:size_x> 12px</pvx:size_x><pvx:size_y>7.9</pvx:size_y>", {12, 7, 0, 0}},
    {"no y looked for after a zero x", "<pvx:size_x>0</pvx:size_x><pvx:size_y>50</pvx:size_y>", {0, 0, 0, 0}},
    {"image size not taken for the view size", "<pvx:image_size_x>30</pvx:image_size_x><pvx:image_size_y>20</pvx:image_size_y>",
     {0, 0, 30, 20}},
    {"out of range counts as absent",
     "<pvx:size_x>1000001</pvx:size_x><pvx:image_size_x>-5</pvx:image_size_x>", {0, 0, 0, 0}},
    {"largest size kept", "<pvx:size_x>1000000</pvx:size_x><pvx:size_y>1</pvx:size_y>", {1000000, 1, 0, 0}},
    {"an unclosed start tag ends the scan", "<pvx:size_x", {0, 0, 0, 0}},
    {"value running to the end", "<pvx:size_x>42", {42, 0, 0, 0}},
    {"empty", "", {0, 0, 0, 0}},
};

class TagXmlSizesTest : public ::testing::TestWithParam<SizesCase> {};

TEST_P(TagXmlSizesTest, ReadsTheFirstTwoElementsOfEachKind) {
    const SizesCase& c = GetParam();
    const TagXmlSizes s = ReadTagXmlSizes(c.text);
    EXPECT_EQ(s.viewX, c.expected.viewX);
    EXPECT_EQ(s.viewY, c.expected.viewY);
    EXPECT_EQ(s.imageX, c.expected.imageX);
    EXPECT_EQ(s.imageY, c.expected.imageY);
}

INSTANTIATE_TEST_SUITE_P(Cases, TagXmlSizesTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) {
                             // gtest names may hold only letters, digits and underscores, so every
                             // other character becomes '_'. The cast keeps isalnum from receiving
                             // a negative char.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(TagXmlFileTest, ReadsAtMostTheLimitAndStopsAtAZeroByte) {
    const std::string dir = pvtest::MakeScratchDir("tagxml");
    std::string text = "old";
    EXPECT_FALSE(ReadTagXmlFile(dir + "/missing.xml", text));
    // A failed read still clears the output string.
    EXPECT_TRUE(text.empty());

    const std::string longFile = dir + "/long.xml";
    std::ofstream(longFile, std::ios::binary) << std::string(kTagXmlReadLimit + 100, 'a');
    ASSERT_TRUE(ReadTagXmlFile(longFile, text));
    // A longer file is cut to exactly kTagXmlReadLimit bytes, and the read still counts as a
    // success.
    EXPECT_EQ(text.size(), kTagXmlReadLimit);

    const std::string zero = dir + "/zero.xml";
    std::ofstream(zero, std::ios::binary) << std::string("abc\0def", 7);
    ASSERT_TRUE(ReadTagXmlFile(zero, text));
    // The text ends at the first zero byte even though the file goes on.
    EXPECT_EQ(text, "abc");

    const std::string empty = dir + "/empty.xml";
    // The temporary stream creates a zero-length file.
    std::ofstream(empty, std::ios::binary).flush();
    ASSERT_TRUE(ReadTagXmlFile(empty, text));
    EXPECT_TRUE(text.empty());
}

} // namespace
