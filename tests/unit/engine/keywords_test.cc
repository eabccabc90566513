/*
 * Checks the keyword tables that turn script words into numbers, and the two functions that search
 * them. A table is an array that ends at an entry numbered -1, and a word it does not hold also
 * gives -1. The first test pins sizes and order; the other two hold LookupKeyword to the same
 * answers as LookupKeywordLinear, first for chosen words and then for each command name.
 */
#include "engine/keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Relies on the closing -1 entry and leaves it out of the count; without one the walk would run
// past the end of the array.
int Count(KeywordTable table) {
  int n = 0;
  for (const Keyword* k = GetKeywordTable(table); k->number != -1; ++k) ++n;
  return n;
}

TEST(KeywordsTest, TablesHoldTheirEntriesInOrder) {
  EXPECT_EQ(Count(KeywordTable::Objects), 59);
  EXPECT_EQ(Count(KeywordTable::Alignments), 3);
  EXPECT_EQ(Count(KeywordTable::Commands), 155);

  // The order decides the first match where a name or number repeats.
  const Keyword* objects = GetKeywordTable(KeywordTable::Objects);
  EXPECT_STREQ(objects[0].name, "BASE");
  EXPECT_STREQ(objects[11].name, "WAITICON");
  EXPECT_EQ(objects[11].number, 12);
  EXPECT_STREQ(objects[12].name, "MODE");
  EXPECT_STREQ(objects[13].name, "DATE");
  EXPECT_EQ(objects[13].number, 11);
  EXPECT_STREQ(objects[58].name, "CMD_EDIT");

  const Keyword* commands = GetKeywordTable(KeywordTable::Commands);
  int initlog38 = -1, initlog42 = -1, alphas = 0;
  for (int i = 0; commands[i].number != -1; ++i) {
    std::string name = commands[i].name;
    if (name == "INITLOG" && commands[i].number == 38) initlog38 = i;
    if (name == "INITLOG" && commands[i].number == 42) initlog42 = i;
    if (name == "ALPHA") {
      ++alphas;
      EXPECT_EQ(commands[i].number, 33);
    }
  }
  // Both indexes start at -1, so without this check a missing 38 would still pass the comparison
  // below.
  ASSERT_GE(initlog38, 0);
  EXPECT_LT(initlog38, initlog42);
  EXPECT_EQ(alphas, 2);
}

TEST(KeywordsTest, Lookups) {
  struct Case {
    KeywordTable table;
    const char* word;
    int32_t number;
  } cases[] = {
      {KeywordTable::Objects, "BASE", 0},       {KeywordTable::Objects, "BG", 1},
      {KeywordTable::Objects, "MESWIN", 9},     {KeywordTable::Objects, "DATE", 11},
      {KeywordTable::Objects, "WAITICON", 12},  {KeywordTable::Objects, "BTN_2", 50},
      {KeywordTable::Objects, "VOICE", 0},      {KeywordTable::Objects, "ENV", 3},
      {KeywordTable::Objects, "CMD_CANCEL", 52}, {KeywordTable::Objects, "BACKLOG", 22},
      {KeywordTable::Objects, "bg", -1},        {KeywordTable::Objects, "", -1},
      {KeywordTable::Objects, "MES", -1},
      {KeywordTable::Alignments, "LEFT", 1},    {KeywordTable::Alignments, "CENTER", 2},
      {KeywordTable::Alignments, "RIGHT", 3},   {KeywordTable::Alignments, "center", -1},
      {KeywordTable::Alignments, "BG", -1},
      {KeywordTable::Commands, "IF", 0},        {KeywordTable::Commands, "MES", 4},
      {KeywordTable::Commands, "ALPHA", 33},    {KeywordTable::Commands, "BACKLOG", 37},
      {KeywordTable::Commands, "INITLOG", 38},  {KeywordTable::Commands, "READ", 43},
      {KeywordTable::Commands, "AUTOREAD", 132}, {KeywordTable::Commands, "DIALOG", 22},
      {KeywordTable::Commands, "READSYSDAT", 153}, {KeywordTable::Commands, "mes", -1},
      {KeywordTable::Commands, "MES1", -1},     {KeywordTable::Commands, "", -1},
      {KeywordTable::Commands, "BG", -1},
  };
  // A word must match whole and in case: MES is 4 among the commands, but mes and MES1 give -1,
  // and so does MES among the objects.
  for (const Case& c : cases) {
    EXPECT_EQ(LookupKeyword(c.table, c.word), c.number) << c.word;
    EXPECT_EQ(LookupKeywordLinear(c.table, c.word), c.number) << c.word;
  }
}

TEST(KeywordsTest, EveryOpcodeButTheShadowedOneHasAName) {
  std::set<int32_t> reached;
  for (const Keyword* k = GetKeywordTable(KeywordTable::Commands); k->number != -1; ++k) {
    int32_t n = LookupKeyword(KeywordTable::Commands, k->name);
    // The hashed index answers as the walk does.
    EXPECT_EQ(n, LookupKeywordLinear(KeywordTable::Commands, k->name)) << k->name;
    reached.insert(n);
  }
  // The 155 entries less the second ALPHA and the second INITLOG leave 153 names. INITLOG finds
  // 38, so its 42 is the one number from 0 to 153 not reached.
  EXPECT_EQ(reached.size(), 153u);
  EXPECT_EQ(reached.count(op::INITLOG_SHADOWED), 0u);
  for (int32_t n = 0; n < op::kOpcodeCount; ++n) {
    if (n != op::INITLOG_SHADOWED) {
      EXPECT_EQ(reached.count(n), 1u) << n;
    }
  }
  EXPECT_EQ(op::READSYSDAT, 153);
  EXPECT_EQ(op::UNKNOWN, 154);
}

}  // namespace
