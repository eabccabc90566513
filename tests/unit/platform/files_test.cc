/*
 * Checks the conversion between UTF-8 and Shift-JIS, the everyday use of files without
 * confinement, and the clock that turns milliseconds into a date. The file tests work in a
 * temporary directory that is also the current one, and give names with backslashes and other case
 * than on disk. The read and write test is one sequence: the directory and the file it makes are
 * what its later steps open and list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ShiftJis, RoundTripsJapaneseAndKeepsAscii) {
  const std::string utf8 = "読み込み失敗 scx\\a.scx";
  std::string sjis = platform::Utf8ToShiftJis(utf8);
  // Fixed bytes are checked too, since a round trip alone would also pass if both directions
  // shared the same mistake.
  EXPECT_EQ(sjis.substr(0, 2), "\x93\xC7");  // 読
  EXPECT_EQ(platform::ShiftJisToUtf8(sjis), utf8);
  EXPECT_EQ(platform::ShiftJisToUtf8("plain"), "plain");
}

// The pair 85 40 gives one question mark, b survives, and the lone 82 gives another. The literal
// is split before b because b is a hex digit and would otherwise join the escape.
TEST(ShiftJis, InvalidBytesDoNotStopConversion) {
  // A lone lead byte at the end and an unassigned pair.
  EXPECT_EQ(platform::ShiftJisToUtf8("a\x85\x40" "b\x82"), "a?b?");
  // Characters Shift-JIS cannot hold are dropped.
  EXPECT_EQ(platform::Utf8ToShiftJis("x\xF0\x9F\x98\x80y"), "xy");
}

TEST(Files, ResolvesBackslashesAndCaseOfEachComponent) {
  CTempDir dir(true);
  dir.Write("Scx/Init_System.scx", "hello");
  dir.Write("bg/日本.bmp", "jp");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Scx/Init_System.scx", "Scx/Init_System.scx"},
      {"scx\\init_system.SCX", "Scx/Init_System.scx"},
      {"SCX\\missing.scx", "Scx/missing.scx"},
  };
  // In the last case the directory is matched and the missing file keeps its given spelling, as a
  // new file needs.
  for (const auto& c : cases) EXPECT_EQ(platform::ResolvePath(c.name), c.expected) << c.name;
  EXPECT_EQ(platform::ResolvePath(platform::Utf8ToShiftJis("BG\\日本.bmp")), "bg/日本.bmp");
}

TEST(Files, ReadWriteSeekSizeAndListing) {
  CTempDir dir(true);
  platform::FileHandle w = platform::OpenFile("out\\x.bin", platform::FileAccess::Write);
  EXPECT_EQ(w, platform::kInvalidFile);  // the directory does not exist
  ASSERT_TRUE(platform::MakeDirectory("out"));
  w = platform::OpenFile("out\\x.bin", platform::FileAccess::Write);
  ASSERT_NE(w, platform::kInvalidFile);
  EXPECT_EQ(platform::WriteFile(w, "abcdef", 6), 6);
  EXPECT_TRUE(platform::CloseFile(w));

  platform::FileHandle r = platform::OpenFile("OUT\\X.BIN", platform::FileAccess::Read);
  ASSERT_NE(r, platform::kInvalidFile);
  EXPECT_EQ(platform::GetFileSize(r), 6);
  EXPECT_EQ(platform::SeekFile(r, 2, platform::SeekOrigin::Begin), 2);
  char buf[8] = {};
  // Eight bytes are asked for, but from offset 2 of 6 just four remain. The zeroed buffer ends the
  // string.
  EXPECT_EQ(platform::ReadFile(r, buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  platform::LocalTime t;
  EXPECT_TRUE(platform::GetFileTime(r, &t));
  EXPECT_GE(t.year, 2000);
  platform::CloseFile(r);

  dir.Write("out/B.txt", "");
  dir.Write("out/a.txt", "");
  dir.Write("out/sub/c.txt", "");
  std::vector<platform::DirectoryItem> items;
  ASSERT_TRUE(platform::ListDirectory("out", &items));
  // The file inside sub is not counted, so the listing does not descend. a.txt comes before B.txt
  // because case is ignored.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].name, "a.txt");
  EXPECT_EQ(items[1].name, "B.txt");
  EXPECT_TRUE(items[0].isRegular);
  EXPECT_EQ(items[2].name, "sub");
  EXPECT_TRUE(items[2].isDirectory);
  EXPECT_FALSE(items[2].isRegular);
  EXPECT_EQ(items[3].name, "x.bin");
  EXPECT_FALSE(platform::ListDirectory("nowhere", &items));
  EXPECT_EQ(platform::OpenFile("out", platform::FileAccess::Read), platform::kInvalidFile);
}

}  // namespace

// Part seconds are cut off: 61999 ms is 1 minute 1 second. The largest value is 49 days, 17 hours,
// 2 minutes and 47 seconds, which leads to 19 February.
TEST(VirtualLocalTime, CountsFromTheStartOf2000AcrossDaysAndMonths) {
  struct Case {
    uint32_t ms;
    platform::LocalTime want;
  } cases[] = {
      {0, {2000, 1, 1, 0, 0, 0}},
      {61999, {2000, 1, 1, 0, 1, 1}},
      {86400000u, {2000, 1, 2, 0, 0, 0}},
      {31u * 86400000u + 3600000u, {2000, 2, 1, 1, 0, 0}},
      {0xFFFFFFFFu, {2000, 2, 19, 17, 2, 47}},
  };
  for (const Case& c : cases) {
    const platform::LocalTime t = platform::VirtualLocalTime(c.ms);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute, c.want.second}))
        << c.ms;
  }
}
