/*
 * Checks the shell's string table through StringIds, HasString and LoadString: ids do not repeat,
 * sample ids map to exact texts, the two status-pane sizing strings are runs of spaces, an unknown
 * id reports absent with a null string, and every stored text decodes without replacement
 * characters.
 */
#include "app/shell/StringTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StringTableTest, IdsAreUnique) {
    const std::vector<unsigned> ids = StringIds();
    // A set drops duplicates, so equal sizes mean each id occurs once.
    const std::set<unsigned> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
}

TEST(StringTableTest, TextsOfTheShell) {
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {57344, "Plumavista"},
        {61208, "Edit with Plumavista"},
        {61211, "Default file \"%s\" doesn't exist. Do you want to change default settings?"},
        {61212, "File doesn't exist"},
        {61213, "Plumavista, Version %d.%d.%d.%d"},
        {61226, "Some tags are placed out of matte borders"},
        {61273, "Image or tags have been changed. Please click OK to save your changes or click Cancel to abort "
                "publication."},
        {61274, "Changed File"},
        {61298, "Zoomed image"},
        {32891, "Switch to Organize Mode\tCtrl+G"},
        {57664, "&About Plumavista..."},
    };
    for (const Case& c : cases) {
        // Tags any failure in this iteration with the case's id.
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(HasString(c.id));
        EXPECT_EQ(LoadString(c.id).toStdString(), c.text);
    }
}

TEST(StringTableTest, StatusPaneSizingTextsAreBlanks) {
    // Whole strings are compared, so a change in either width (130 and 40 spaces) fails the test.
    EXPECT_EQ(LoadString(IDS_STATUS_PANE_WIDE), QString(130, QLatin1Char(' ')));
    EXPECT_EQ(LoadString(IDS_STATUS_PANE_NARROW), QString(40, QLatin1Char(' ')));
}

TEST(StringTableTest, UnknownIdIsEmpty) {
    EXPECT_FALSE(HasString(1));
    // isNull, not just isEmpty: an unknown id must give a default-constructed QString, distinct
    // from a stored empty text.
    EXPECT_TRUE(LoadString(1).isNull());
}

TEST(StringTableTest, NonAsciiTextsSurvive) {
    // Every text is UTF-8; one that is not valid would come back with replacement characters.
    for (unsigned id : StringIds())
        EXPECT_FALSE(LoadString(id).contains(QChar::ReplacementCharacter)) << id;
}

} // namespace
