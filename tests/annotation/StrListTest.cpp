/*
 * Checks StrList, a list of strings in insertion order, for indexing out of range, byte-wise
 * sorting, exact lookup and appending whole lists.
 */
#include "annotation/StrList.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(StrList, GetAtOutsideTheListGivesEmpty) {
    StrList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), "");
    list.Add("one");
    list.Add("two");
    for (int index : {-1, 2, 1000, INT32_MIN})
        EXPECT_EQ(list.GetAt(index), "") << index;
    EXPECT_EQ(list.GetAt(1), "two");
    EXPECT_EQ(list.GetListCount(), 2);
}

TEST(StrList, SortIsByUnsignedBytes) {
    struct Case {
        std::vector<std::string> input, sorted;
    };
    // Bytes compare as unsigned: 'A' (0x41) < 'B' (0x42) < 'a' (0x61). A prefix sorts before its
    // longer strings. 0xC3 sorts after 'z' (0x7A), where a signed char compare would put it first.
    const Case cases[] = {
        {{"B", "a", "A"}, {"A", "B", "a"}},
        {{"abc", "ab", "abcd", "ab"}, {"ab", "ab", "abc", "abcd"}},
        {{"\xC3\xA9", "z", "\x01"}, {"\x01", "z", "\xC3\xA9"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        StrList list(c.input);
        list.Sort();
        EXPECT_EQ(list.Strings(), c.sorted);
    }
}

TEST(StrList, ContainsIsExactAndRejectsNull) {
    // The second string holds a zero byte. Contains matches all three bytes case-sensitively, so
    // "abc" and "a" miss.
    StrList list(std::vector<std::string>{"ABC", std::string("a\0b", 3)});
    EXPECT_FALSE(list.Contains("abc"));
    EXPECT_TRUE(list.Contains("ABC"));
    EXPECT_TRUE(list.Contains(std::string("a\0b", 3)));
    EXPECT_FALSE(list.Contains("a"));
    EXPECT_THROW(list.Contains(static_cast<const char*>(nullptr)), std::invalid_argument);
}

TEST(StrList, AddListAppendsInOrderAndKeepsDuplicates) {
    StrList list;
    list.Add("x");
    list.AddList(std::vector<std::string>{});
    EXPECT_EQ(list.GetCount(), 1);
    list.AddList(std::vector<std::string>{"y", "x"});
    EXPECT_EQ(list.Strings(), (std::vector<std::string>{"x", "y", "x"}));
    StrList copy;
    // AddList copies the strings, so clearing the source still leaves three in copy.
    copy.AddList(list);
    EXPECT_EQ(copy.Strings(), list.Strings());
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 3);
}
