#include "engine/work_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

TEST(WorkMemoryTest, NewStoreReadsZeroEverywhere) {
  CWorkMemory m;
  for (int i = 0; i < CWorkMemory::kVariableCount; ++i) {
    EXPECT_STREQ(m.GetText(i), "0");
    EXPECT_STREQ(m.GetName(i), "");
  }
  for (int n = 0; n < CWorkMemory::kFlagCount; ++n) EXPECT_FALSE(m.GetFlag(n));
  EXPECT_EQ(m.Lookup(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(m.Get("anything"), 0);
  EXPECT_STREQ(m.GetText(-1), "");
  EXPECT_STREQ(m.GetText(CWorkMemory::kVariableCount), "");
}

TEST(WorkMemoryTest, LookupTable) {
  CWorkMemory m;
  m.Set("se", "1");     // slot 0
  m.Set("Mode", "2");   // slot 1
  m.Set("abc", "3");    // slot 2
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"se", 0},       {"select", 0},    {"SELECT", 0}, {"s", -1},        {"mode", 1},
      {"MODEx", 1},    {"mod", -1},      {"abcd", 2},   {"ab", -1},       {"xyz", -1},
      {"0", 128},      {"12", 140},      {"", 128},     {"2047", 128 + 2047},
      {"2048", CWorkMemory::kNoFlagIndex}, {"99999999999999", CWorkMemory::kNoFlagIndex},
      {"12a", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Lookup(c.name), c.expected) << c.name;
  EXPECT_EQ(m.Lookup(static_cast<const char*>(nullptr)), 3);
}

TEST(WorkMemoryTest, PrefixMatchedNameSharesTheShorterSlot) {
  CWorkMemory m;
  m.Set("se", "5");
  EXPECT_EQ(m.Set("select", "9"), 9);
  EXPECT_EQ(m.Get("se"), 9);
  EXPECT_EQ(m.Get("SELECT"), 9);
  EXPECT_STREQ(m.GetName(0), "se");
  EXPECT_STREQ(m.GetName(1), "");  // no new slot was taken
}

TEST(WorkMemoryTest, DigitNamesAddressFlags) {
  CWorkMemory m;
  EXPECT_EQ(m.Set("12", "5"), 1);
  EXPECT_TRUE(m.GetFlag(12));
  EXPECT_EQ(m.Get("12"), 1);
  EXPECT_EQ(m.Get("012"), 1);
  EXPECT_EQ(m.Set("12", "abc"), 0);
  EXPECT_FALSE(m.GetFlag(12));
  // The empty name addresses flag 0 when written, but reads as 0.
  m.Set("", "1");
  EXPECT_TRUE(m.GetFlag(0));
  EXPECT_EQ(m.Get(""), 0);
  // Beyond the last flag nothing is written.
  std::vector<uint8_t> before(CWorkMemory::kImageSize), after(CWorkMemory::kImageSize);
  m.SaveImage(before.data());
  EXPECT_EQ(m.Set("2048", "1"), 1);
  EXPECT_EQ(m.Set("4294967296", "1"), 1);
  EXPECT_EQ(m.Get("2048"), 0);
  m.SaveImage(after.data());
  EXPECT_EQ(before, after);
  EXPECT_STREQ(m.GetName(0), "");
}

TEST(WorkMemoryTest, FlagsOutsideTheTableReadZeroAndAreNotWritten) {
  CWorkMemory m;
  for (int n : {-1, -2147483647 - 1, 2048, 100000}) {
    m.SetFlag(n);
    EXPECT_FALSE(m.GetFlag(n)) << n;
    m.ResetFlag(n);
  }
  std::vector<uint8_t> image(CWorkMemory::kImageSize);
  m.SaveImage(image.data());
  for (int i = 0; i < CWorkMemory::kFlagBytes; ++i) EXPECT_EQ(image[i], 0) << i;

  m.SetFlag(2047);
  m.SetFlag(0);
  m.Set("v", "7");
  m.ClearFlags();
  EXPECT_FALSE(m.GetFlag(0));
  EXPECT_FALSE(m.GetFlag(2047));
  EXPECT_EQ(m.Get("v"), 7);  // variables survive
}

TEST(WorkMemoryTest, LongNamesAndValuesAreCutToTheirFields) {
  CWorkMemory m;
  EXPECT_EQ(m.Set("longername", "abcdefghijklmnopq"), 0);
  EXPECT_STREQ(m.GetName(0), "longern");
  EXPECT_STREQ(m.GetText(0), "abcdefghijklmno");
  // The full name still reaches the slot by prefix.
  EXPECT_EQ(m.Set("longername", "77"), 77);
  EXPECT_EQ(m.Get("longername"), 77);
  EXPECT_STREQ(m.GetName(1), "");
  // A number too long for the field keeps its first 15 digits, which
  // read as the largest value.
  EXPECT_EQ(m.Set("big", "1234567890123456789"), INT32_MAX);
  EXPECT_STREQ(m.GetText(1), "123456789012345");
}

TEST(WorkMemoryTest, CutsNeverSplitATwoByteCharacter) {
  CWorkMemory m;
  // あいうえ is eight bytes; only three characters fit in a name.
  const std::string name = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6";
  // 15 bytes: 'x' then seven two-byte characters, and one more to cut.
  const std::string value = "x" + std::string("\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0") + "\x82\xA0";
  m.Set(name.c_str(), value.c_str());
  EXPECT_EQ(std::string(m.GetName(0)), name.substr(0, 6));
  EXPECT_EQ(std::string(m.GetText(0)), value.substr(0, 15));
  m.Set("y", ("x" + value).c_str());  // the cut falls inside a character
  EXPECT_EQ(std::string(m.GetText(1)), ("x" + value).substr(0, 14));
}

TEST(WorkMemoryTest, ToNumberIsAtoiThatSaturates) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"", 0},           {"abc", 0},         {"12abc", 12},      {"  -7", -7},
      {"+3", 3},         {"\t\n 9", 9},      {"- 5", 0},         {"007", 7},
      {"2147483647", INT32_MAX},             {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},            {"-99999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(CWorkMemory::ToNumber(c.text), c.expected) << c.text;
}

TEST(WorkMemoryTest, FullStoreShowsTheBoxAndStoresNothing) {
  CRecordingMessageBox box;
  CWorkMemory m(&box);
  for (int i = 0; i < CWorkMemory::kVariableCount; ++i) {
    std::string name = "v" + std::to_string(i) + "x";
    ASSERT_EQ(m.Set(name.c_str(), "1"), 1);
  }
  ASSERT_TRUE(box.shown.empty());
  EXPECT_EQ(m.Lookup(static_cast<const char*>(nullptr)), -1);

  std::vector<uint8_t> before(CWorkMemory::kImageSize), after(CWorkMemory::kImageSize);
  m.SaveImage(before.data());
  EXPECT_EQ(m.Set("newname", "5"), 0);
  m.SaveImage(after.data());
  EXPECT_EQ(before, after);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, "newname");
  EXPECT_EQ(box.CaptionUtf8(0), "ワークレジスタが一杯っす");
  EXPECT_EQ(box.shown[0].caption, Sjis("ワークレジスタが一杯っす"));
  EXPECT_EQ(box.shown[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
  EXPECT_EQ(m.Get("newname"), 0);

  // Every further Set of a new name complains again; known names and flags
  // still work without a box.
  m.Set("other", "1");
  EXPECT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(m.Set("v3x", "8"), 8);
  EXPECT_EQ(m.Set("77", "1"), 1);
  EXPECT_EQ(box.shown.size(), 2u);

  // Without a box service the store stays quiet.
  m.SetMessageBox(nullptr);
  EXPECT_EQ(m.Set("quiet", "1"), 0);
}

TEST(WorkMemoryTest, ImageLayout) {
  CWorkMemory m;
  m.SetFlag(0);
  m.SetFlag(9);
  m.SetFlag(2047);
  m.Set("abc", "12");
  m.Set("mode", "-3");
  std::vector<uint8_t> image(CWorkMemory::kImageSize, 0xEE);
  m.SaveImage(image.data());

  EXPECT_EQ(image[0], 0x01);
  EXPECT_EQ(image[1], 0x02);
  EXPECT_EQ(image[255], 0x80);
  const uint8_t value0[16] = {'1', '2'};
  const uint8_t value1[16] = {'-', '3'};
  const uint8_t value127[16] = {'0'};
  EXPECT_EQ(0, std::memcmp(&image[256], value0, 16));
  EXPECT_EQ(0, std::memcmp(&image[256 + 16], value1, 16));
  EXPECT_EQ(0, std::memcmp(&image[256 + 16 * 127], value127, 16));
  const uint8_t name0[8] = {'a', 'b', 'c'};
  const uint8_t name1[8] = {'m', 'o', 'd', 'e'};
  const uint8_t name127[8] = {};
  EXPECT_EQ(0, std::memcmp(&image[2304], name0, 8));
  EXPECT_EQ(0, std::memcmp(&image[2304 + 8], name1, 8));
  EXPECT_EQ(0, std::memcmp(&image[2304 + 8 * 127], name127, 8));

  // The writer form gives the same bytes.
  CByteWriter writer;
  m.SaveImage(writer);
  EXPECT_EQ(writer.bytes(), image);
}

TEST(WorkMemoryTest, LoadImageRestoresAndRejectsShortData) {
  CWorkMemory source;
  source.SetFlag(100);
  source.Set("name", "hello");
  source.Set("n", "42");
  std::vector<uint8_t> image(CWorkMemory::kImageSize);
  source.SaveImage(image.data());

  CWorkMemory m;
  ASSERT_TRUE(m.LoadImage(image.data(), image.size()));
  EXPECT_TRUE(m.GetFlag(100));
  EXPECT_STREQ(m.GetText(m.Lookup("name")), "hello");
  EXPECT_EQ(m.Get("n"), 42);

  CWorkMemory untouched;
  untouched.Set("keep", "1");
  EXPECT_FALSE(untouched.LoadImage(image.data(), image.size() - 1));
  EXPECT_FALSE(untouched.LoadImage(nullptr, 0));
  EXPECT_EQ(untouched.Get("keep"), 1);
  EXPECT_FALSE(untouched.GetFlag(100));

  // Fields without a terminator are cut at their last byte.
  std::vector<uint8_t> bad(CWorkMemory::kImageSize, 'A');
  ASSERT_TRUE(m.LoadImage(bad.data(), bad.size()));
  EXPECT_EQ(std::string(m.GetText(0)), std::string(15, 'A'));
  EXPECT_EQ(std::string(m.GetName(127)), std::string(7, 'A'));
}

// Expressions over a store holding A = 0, B = 3, and the numbers the
// arithmetic edge cases need.
class EvaluateTest : public ::testing::Test {
 protected:
  void SetUp() override { Fill(); }
  void Fill() {
    m.Reset();
    m.Set("A", "0");
    m.Set("B", "3");
    m.Set("MIN", "-2147483648");
    m.Set("M1", "-1");
    m.Set("\x83+", "4");  // a two-byte name whose second byte is "+"
  }
  CRecordingMessageBox box;
  CWorkMemory m{&box};
};

TEST_F(EvaluateTest, PureExpressions) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      // precedence and associativity
      {"10-2-3", 5}, {"2+3*4", 14}, {"10-2*3", 4}, {"-5", -5}, {"(1+2)*3", 9},
      {"2*(3+4)", 14}, {"((2))", 2}, {"8/2/2", 2}, {"7/2", 3}, {"-7/2", -3},
      // an operator stays in force until the next one
      {"5 6", 11}, {"2*3 4", 24}, {"10/-2", 8},
      // comparisons take the rest of the expression
      {"$A==1&&$B==2", 1}, {"1==1+1", 0}, {"1+1==2", 1},
      {"1<2", 1}, {"2<1", 0}, {"2<=2", 1}, {"3<=2", 0},
      {"3>2", 1}, {"2>3", 0}, {"2>=2", 1}, {"2>=3", 0},
      {"0||0", 0}, {"0||5", 1}, {"1&&0", 0}, {"2&&3", 1},
      {"(1<2)+5", 6}, {"1<2)+5", 1},
      // variables: case, prefix, flags
      {"$B", 3}, {"$b*2", 6}, {"$Bxyz", 3}, {"$nothing+1", 1}, {"3 $B", 6},
      // things that are ignored or read as nothing
      {"", 0}, {"   ", 0}, {"!1", 1}, {"abc 4", 4}, {"\"", 0}, {"$", 0}, {"2+$", 2},
      {"12abc", 12}, {"(5/)", 0}, {"(2*)", 0},
      // blanks of every kind separate
      {"1\t2\n3\r4", 10},
      // wrap-around and the division cases that would trap
      {"2147483647+1", INT32_MIN}, {"65536*65536", 0}, {"5/0", 0}, {"$MIN/$M1", INT32_MIN},
      {"0-2147483647-2", INT32_MAX},
      // two-byte characters: the second byte is never an operator
      {"$\x83+1", 4}, {"5 \x82= 5", 1}, {"5 \x82=5", 0}, {"5\x82", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Evaluate(c.text), c.expected) << c.text;
  EXPECT_EQ(m.Evaluate(nullptr), 0);
  EXPECT_TRUE(box.shown.empty());
  EXPECT_EQ(m.Get("A"), 0);  // nothing above assigns
}

TEST_F(EvaluateTest, Assignments) {
  struct Case {
    const char* prepare;  // evaluated first
    const char* text;
    int32_t result;
    const char* name;   // variable or flag to inspect afterwards
    const char* value;  // its text (a flag as "0" or "1")
  } cases[] = {
      {"", "$A=5", 5, "A", "5"},
      {"$A=5", "$A=$A+1", 6, "A", "6"},
      {"", "$A=1+2*3", 7, "A", "7"},
      {"", "$B=\"hello\"", 0, "B", "hello"},
      {"", "$B=\"42\"", 42, "B", "42"},
      {"", "$B=\"\"", 0, "B", ""},
      {"", "$B=\"abcdefghijklmnopqrst\"", 0, "B", "abcdefghijklmno"},
      {"", "$B=\"a b\"", 0, "B", "a"},
      {"", "$B=", 0, "B", "0"},
      {"", "($A=4)+1", 5, "A", "4"},
      {"", "$A=$B=2", 2, "B", "2"},
      {"", "$A=$B=2", 2, "A", "2"},
      {"", "1<$A=3", 1, "A", "3"},
      {"", "$Bcd=8", 8, "B", "8"},
      {"", "$NEW=9", 9, "NEW", "9"},
      {"", "$12=1", 1, "12", "1"},
      {"$12=1", "$12=0", 0, "12", "0"},
      {"", "$12=\"7\"", 7, "12", "1"},
      {"", "$A==5", 0, "A", "0"},  // a comparison, not an assignment
  };
  for (const Case& c : cases) {
    Fill();
    m.Evaluate(c.prepare);
    EXPECT_EQ(m.Evaluate(c.text), c.result) << c.text;
    int i = m.Lookup(c.name);
    if (i >= CWorkMemory::kFlagIndex) {
      EXPECT_EQ(std::to_string(m.Get(c.name)), c.value) << c.text;
    } else {
      EXPECT_STREQ(m.GetText(i), c.value) << c.text;
    }
  }
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(EvaluateTest, AssignmentWithoutTargetShowsTheBoxAndGoesOn) {
  struct Case {
    const char* text;
    int32_t result;
  } cases[] = {
      {"=5", 5}, {"5=3", 8}, {"$A+=2", 2}, {"($A)=3", 3}, {"$A 1=2", 3},
  };
  size_t shown = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(m.Evaluate(c.text), c.result) << c.text;
    ASSERT_EQ(box.shown.size(), ++shown) << c.text;
    EXPECT_EQ(box.shown.back().text, "CWorkMemory");
    EXPECT_EQ(box.CaptionUtf8(shown - 1), "代入先が見つからないっす");
    EXPECT_EQ(box.shown.back().style, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  EXPECT_EQ(m.Get("A"), 0);
}

TEST_F(EvaluateTest, OnlySixtyFourTokensCount) {
  std::string ones = "1";
  for (int i = 0; i < 40; ++i) ones += "+1";  // 81 tokens
  EXPECT_EQ(m.Evaluate(ones.c_str()), 32);     // 32 ones and 32 "+" fit

  // The assignment falls after the cut: "$" and "A" are tokens 63 and 64.
  m.Set("A", "9");
  std::string late;
  for (int i = 0; i < 62; ++i) late += "0 ";
  late += "$A=5";
  EXPECT_EQ(m.Evaluate(late.c_str()), 9);
  EXPECT_EQ(m.Get("A"), 9);

  // Cut right after the "=": the assignment has nothing to assign but 0.
  late = late.substr(2);
  EXPECT_EQ(m.Evaluate(late.c_str()), 0);
  EXPECT_EQ(m.Get("A"), 0);

  // Two tokens earlier all of it fits.
  late = late.substr(4);
  EXPECT_EQ(m.Evaluate(late.c_str()), 5);
  EXPECT_EQ(m.Get("A"), 5);
}

}  // namespace
