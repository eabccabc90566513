/*
 * Fills a fixed-capacity table of named entries, each with an optional text value and a number,
 * and reads it back by name, by number or by index. Every table is local to its test, so no state
 * passes from one test to the next. A miss or a refusal has to show in the result alone, as null,
 * zero or false. The last test picks among three such tables by number.
 */
#include "engine/alias_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The second Add under the same name succeeds and takes a slot of its own: a duplicate is
// shadowed, not rejected, so both spellings read "first".
TEST(AliasTableTest, FindIgnoresAsciiCaseAndTheFirstEntryWins) {
  CAliasTable table(4);
  ASSERT_TRUE(table.Add("abc", "first", 1));
  ASSERT_TRUE(table.Add("ABC", "second", 2));
  ASSERT_TRUE(table.Add("bg", "cg\\bg", 3));

  const CAliasTable::Entry* e = table.Find("ABC");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->Name(), "abc");
  EXPECT_STREQ(table.GetValue("aBc"), "first");
  EXPECT_EQ(table.GetNumber("abc"), 1u);
  EXPECT_STREQ(table.GetValue("BG"), "cg\\bg");

  // Whole names only: neither a prefix nor a longer name matches.
  for (const char* name : {"ab", "abcd", "", "b"}) {
    EXPECT_EQ(table.Find(name), nullptr) << name;
    EXPECT_EQ(table.GetValue(name), nullptr) << name;
    EXPECT_EQ(table.GetNumber(name), 0u) << name;
  }
  EXPECT_EQ(table.Find(nullptr), nullptr);

  // The file layer sees the same lookup through its interface.
  const IAliasSource& source = table;
  EXPECT_STREQ(source.GetAliasValue("Bg"), "cg\\bg");
  EXPECT_EQ(source.GetAliasValue("none"), nullptr);
}

TEST(AliasTableTest, FullTableRefusesAndKeepsItsEntries) {
  CAliasTable table(2);
  EXPECT_TRUE(table.Add("a", "1", 1));
  EXPECT_TRUE(table.Add("b", "2", 2));
  EXPECT_FALSE(table.Add("c", "3", 3));
  EXPECT_EQ(table.Find("c"), nullptr);
  EXPECT_STREQ(table.GetValue("a"), "1");
  EXPECT_STREQ(table.GetValue("b"), "2");
  EXPECT_FALSE(table.Add(nullptr, "x", 0));

  // Clear has to give the slots back as well as drop the names: the next Add lands at index 0
  // again.
  table.Clear();
  for (int i = 0; i < table.capacity(); ++i) EXPECT_EQ(table.At(i)->Name(), nullptr);
  EXPECT_EQ(table.Find("a"), nullptr);
  EXPECT_TRUE(table.Add("c", "3", 3));
  EXPECT_STREQ(table.At(0)->Name(), "c");
  EXPECT_EQ(table.At(-1), nullptr);
  EXPECT_EQ(table.At(2), nullptr);
}

TEST(AliasTableTest, AddCopiesItsStrings) {
  CAliasTable table(1);
  std::string name = "voice", value = "v\\a.ogg";
  ASSERT_TRUE(table.Add(name.c_str(), value.c_str(), 7));
  // The new texts have the old lengths, 5 and 7, so a table that kept only the pointers would most
  // likely read them here.
  name = "xxxxx";
  value = "yyyyyyy";
  EXPECT_STREQ(table.GetValue("voice"), "v\\a.ogg");
}

TEST(AliasTableTest, FindValueByNumberSkipsEntriesWithoutValue) {
  CAliasTable table(4);
  ASSERT_TRUE(table.Add("novalue", nullptr, 0x70));
  ASSERT_TRUE(table.Add("f1", "sys\\menu.scx", 0x70));
  ASSERT_TRUE(table.Add("f1again", "sys\\other.scx", 0x70));
  EXPECT_EQ(table.GetValue("novalue"), nullptr);
  EXPECT_EQ(table.GetNumber("novalue"), 0x70u);
  EXPECT_STREQ(table.FindValueByNumber(0x70), "sys\\menu.scx");
  EXPECT_EQ(table.FindValueByNumber(0x71), nullptr);
  // Free entries hold number 0 but never match it.
  EXPECT_EQ(table.FindValueByNumber(0), nullptr);
}

TEST(AliasTablesTest, TablesByNumber) {
  CAliasTables tables;
  // Both -1 and 0 select the aliases, which makes -2 the first negative number refused.
  EXPECT_EQ(tables.Get(-1), &tables.aliases());
  EXPECT_EQ(tables.Get(0), &tables.aliases());
  EXPECT_EQ(tables.Get(1), &tables.namePlates());
  EXPECT_EQ(tables.Get(2), &tables.keyBindings());
  for (int n : {3, -2, 100, -2147483647 - 1}) EXPECT_EQ(tables.Get(n), nullptr) << n;
  EXPECT_EQ(tables.aliases().capacity(), 64);
  EXPECT_EQ(tables.namePlates().capacity(), 32);
  EXPECT_EQ(tables.keyBindings().capacity(), 32);
}

}  // namespace
