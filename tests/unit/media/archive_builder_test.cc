/*
 * Builds archives from real directories and checks them both as raw bytes and through the readers,
 * CArchive and CArchiveTable. Every test makes a CTempDir first, and the relative paths that
 * follow resolve inside it. BuildArchive takes a directory name, writes a sibling file with .arc
 * appended and returns the count and the files it left out. Together the tests fix the layout, the
 * choice between packed and stored members, and which files may become members.
 */
#include "media/archive_builder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "media/archive_table.h"
#include "platform/byte_io.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives two upper-case digits and a space for each byte, including the last, so the expected
// strings end in a space.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

TEST(ArchiveBuilder, OneFileOfRepeatedBytesGivesTheKnownArchive) {
  CTempDir dir(true);
  dir.Write("pics/x.bin", std::string(100, '\x78'));
  CArchiveBuilder builder;
  ArchiveBuildResult r = builder.BuildArchive("pics");
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(r.skipped.empty());

  std::string bytes = dir.Read("pics.arc");
  // 144 is the 16-byte header plus one 128-byte directory entry; the 14 bytes after it are the
  // packed stream.
  ASSERT_EQ(bytes.size(), 144u + 14u);
  CByteReader in(bytes.data(), bytes.size());
  EXPECT_EQ(bytes.substr(0, 4), "ARCX");
  in.Skip(4);
  EXPECT_EQ(in.I32(), 1);
  EXPECT_EQ(in.U32(), 16u);
  EXPECT_EQ(in.U32(), 144u);
  ArchiveEntry e;
  ASSERT_TRUE(ReadArchiveEntry(in, &e));
  EXPECT_STREQ(e.name, "pics\\x.bin");
  EXPECT_EQ(e.dataOffset, 144u);
  EXPECT_EQ(e.storedSize, 14u);
  EXPECT_EQ(e.unpackedSize, 100u);
  EXPECT_EQ(e.packed, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e.reserved), 8), std::string(8, '\0'));
  // Flag byte 01 marks one literal, 78, followed by six two-byte matches. The low nibble of a
  // match's second byte plus 3 is its length, so five matches give 18 bytes and the last gives 9:
  // 1 + 90 + 9 = 100.
  EXPECT_EQ(Hex(bytes.substr(144)), "01 78 EE FF 00 0F 12 0F 24 0F 36 0F 40 06 ");

  CArchive a;
  ASSERT_TRUE(a.OpenArchive("pics.arc"));
  auto b = a.ReadEntry("pics\\x.bin");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.get()), 100), std::string(100, '\x78'));
}

TEST(ArchiveBuilder, PacksOnlyWhatHelpsAndServesEveryFileBack) {
  CTempDir dir(true);
  // The fixed seed keeps the noise the same on every run. Random bytes hold too few repeats to
  // shrink, so this member has to be stored as it is.
  std::mt19937 rng(7);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  dir.Write("scx/init_system.scx", "/MES 1 \"hello\"\r\n/MESWAIT\r\n/MES 2 \"hello\"\r\n");
  dir.Write("scx/noise.bin", noise);
  dir.Write("scx/empty.txt", "");
  dir.Write("scx/sub/inner.txt", "not packed");
  dir.Write("scx/.hidden", "hidden files count");
  CArchiveBuilder builder;
  int calls = 0;
  // The index must count up from 0 and the total must be known at the first call. It is 4, not 5,
  // because the file in the subdirectory does not count.
  builder.SetProgress([&](int index, int count, const ArchiveEntry&) {
    EXPECT_EQ(index, calls++);
    EXPECT_EQ(count, 4);
  });
  ArchiveBuildResult r = builder.BuildArchive("scx");
  ASSERT_TRUE(r.written);
  EXPECT_EQ(calls, 4);

  CArchive a;
  ASSERT_TRUE(a.OpenArchive("scx.arc"));
  ASSERT_EQ(a.count, 4);
  // Listing order, without the subdirectory.
  const char* names[] = {"scx\\.hidden", "scx\\empty.txt", "scx\\init_system.scx", "scx\\noise.bin"};
  // Data begins after the header and four directory entries, 16 + 512 = 528, and each member
  // starts where the one before it ended. The final value must equal the file size, which rules
  // out padding and trailing bytes.
  uint32_t expectedOffset = 16 + 128 * 4;
  for (int i = 0; i < 4; ++i) {
    const ArchiveEntry* e = a.GetEntry(i);
    EXPECT_STREQ(e->name, names[i]);
    EXPECT_EQ(e->dataOffset, expectedOffset) << names[i];  // back to back
    expectedOffset += e->storedSize;
  }
  EXPECT_EQ(expectedOffset, dir.Read("scx.arc").size());
  // Packing cannot make an empty file smaller, so it stays unpacked and takes no data bytes.
  const ArchiveEntry* empty = a.GetEntry(1);
  EXPECT_EQ(empty->storedSize, 0u);
  EXPECT_EQ(empty->unpackedSize, 0u);
  EXPECT_EQ(empty->packed, 0);
  const ArchiveEntry* random = a.GetEntry(3);
  EXPECT_EQ(random->packed, 0);
  EXPECT_EQ(random->storedSize, 3000u);
  EXPECT_EQ(a.GetEntry(2)->packed, 1);

  // Moving the loose files away, the archive alone serves them.
  std::filesystem::rename("scx", "scx.moved");
  CArchiveTable table;
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  for (const char* n : {"init_system.scx", "noise.bin", "empty.txt", ".hidden"}) {
    uint32_t size = 0;
    auto b = table.LoadFile((std::string("scx\\") + n).c_str(), &size);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.get()), size), dir.Read(std::string("scx.moved/") + n)) << n;
  }
  // The loose copy moved away too, so a hit could only come from the archive.
  EXPECT_FALSE(table.FileExists("scx\\sub\\inner.txt"));
}

TEST(ArchiveBuilder, MissingDirectoryGivesAnEmptyArchive) {
  CTempDir dir(true);
  CArchiveBuilder builder;
  EXPECT_FALSE(builder.ScanDirectory("nothere"));
  // A failed scan does not stop the build: the archive is still written, with no entries.
  ArchiveBuildResult r = builder.BuildArchive("nothere");
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.count, 0);
  std::string bytes = dir.Read("nothere.arc");
  // Only the header is left: the magic, count 0, then 16 twice, because with no directory entries
  // the data offset equals the header size.
  EXPECT_EQ(Hex(bytes), "41 52 43 58 00 00 00 00 10 00 00 00 10 00 00 00 ");
}

TEST(ArchiveBuilder, EntriesCarryLocalLastWriteTimes) {
  CTempDir dir(true);
  dir.Write("d/a.txt", "a");
  // The time is made in local time and must come back in local time, so the test does not depend
  // on the machine's zone. tm_mon counts from 0, so 4 is May and the entry must say 5. tm_isdst of
  // -1 lets mktime work out daylight saving.
  std::tm tm = {};
  tm.tm_year = 2003 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 21;
  tm.tm_min = 9;
  tm.tm_sec = 58;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // The first element is the access time and the second the modification time; both are set.
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "d/a.txt", times, 0), 0);
  CArchiveBuilder builder;
  ASSERT_TRUE(builder.ScanDirectory("d"));
  ASSERT_EQ(builder.entries().size(), 1u);
  const ArchiveEntry& e = builder.entries()[0];
  EXPECT_EQ(e.year, 2003);
  EXPECT_EQ(e.month, 5);
  EXPECT_EQ(e.day, 17);
  EXPECT_EQ(e.hour, 21);
  EXPECT_EQ(e.minute, 9);
  EXPECT_EQ(e.second, 58);
}

TEST(ArchiveBuilder, FilesThatCannotBeMembersAreSkippedAndReported) {
  CTempDir dir(true);
  const std::string fits(99 - 2, 'f');  // "d\" + 97 bytes = 99
  // With "d\" in front this makes 100 bytes, one more than the longest name that is accepted.
  const std::string tooLong(98, 'g');
  dir.Write("d/" + fits, "fits");
  dir.Write("d/" + tooLong, "too long");
  dir.Write("d/locked", "secret");
  ::chmod((dir.path() / "d/locked").c_str(), 0);
  // Mode 0 does not keep root from reading, so the checks on the locked file run only where the
  // mode has an effect.
  bool canStillRead = ::access("d/locked", R_OK) == 0;  // as root

  CArchiveBuilder builder;
  ArchiveBuildResult r = builder.BuildArchive("d");
  ASSERT_TRUE(r.written);
  CArchive a;
  ASSERT_TRUE(a.OpenArchive("d.arc"));
  EXPECT_NE(a.FindEntry(("d\\" + fits).c_str()), -1);
  EXPECT_EQ(a.FindEntry(("d\\" + tooLong).c_str()), -1);
  ASSERT_FALSE(r.skipped.empty());
  EXPECT_EQ(r.skipped[0].name, "d\\" + tooLong);
  EXPECT_EQ(r.skipped[0].reason, SkipReason::NameTooLong);
  if (!canStillRead) {
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_EQ(r.skipped[1].reason, SkipReason::Unreadable);
    EXPECT_EQ(a.FindEntry("d\\locked"), -1);
    // An unreadable file must leave no entry behind, not even an empty one.
    EXPECT_EQ(a.count, 1);
  }
}

TEST(ArchiveBuilder, StopsAtEightThousandEntries) {
  CTempDir dir(true);
  std::filesystem::create_directory("many");
  // Five padded digits make name order equal to number order, so the two files over the limit are
  // exactly 08000 and 08001.
  for (int i = 0; i < kArchiveBuildMaxEntries + 2; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/%05d", i);
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputc('a' + i % 26, f);
    std::fclose(f);
  }
  CArchiveBuilder builder;
  ArchiveBuildResult r = builder.BuildArchive("many");
  ASSERT_TRUE(r.written);
  EXPECT_EQ(r.count, kArchiveBuildMaxEntries);
  ASSERT_EQ(r.skipped.size(), 2u);
  EXPECT_EQ(r.skipped[0].name, "many\\08000");
  EXPECT_EQ(r.skipped[1].reason, SkipReason::TooManyFiles);
  CArchive a;
  ASSERT_TRUE(a.OpenArchive("many.arc"));
  EXPECT_EQ(a.count, kArchiveBuildMaxEntries);
  uint32_t n = 0;
  CArchiveTable table;
  ASSERT_TRUE(table.AddArchive("many.arc"));
  auto b = table.LoadFile("many\\07999", &n);
  ASSERT_NE(b, nullptr);
  // The last member that fits must hold its own byte: 7999 % 26 = 17, which is 'r'. A directory
  // shifted by one would give a different letter.
  EXPECT_EQ(b[0], 'a' + 7999 % 26);
}

TEST(ArchiveBuilder, OnlyRegularFilesInsideTheDirectoryAreOpened) {
  CTempDir dir(true);
  dir.Write("outside.txt", "not chosen");
  dir.Write("d/a.txt", "plain");
  std::filesystem::create_directory("d/sub");
  dir.Write("d/sub/b.txt", "below");
  // Here packed means that the file becomes a member, not that its data is compressed. A null make
  // marks a file that already exists.
  struct Case {
    const char* name;
    void (*make)(const char* path);
    bool packed;
  } cases[] = {
      {"a.txt", nullptr, true},
      {"pipe", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0600), 0); }, false},
      {"out", [](const char* p) { std::filesystem::create_symlink("../outside.txt", p); }, false},
      {"abs", [](const char* p) { std::filesystem::create_symlink(std::filesystem::current_path() / "outside.txt", p); },
       false},
      {"dev", [](const char* p) { std::filesystem::create_symlink("/dev/zero", p); }, false},
      {"same", [](const char* p) { std::filesystem::create_symlink("a.txt", p); }, true},
      {"deeper", [](const char* p) { std::filesystem::create_symlink("sub/b.txt", p); }, true},
  };
  // Link targets are relative to the link's own directory, d, so "../outside.txt" leaves it while
  // "a.txt" and "sub/b.txt" stay inside.
  for (const auto& c : cases)
    if (c.make) c.make(("d/" + std::string(c.name)).c_str());

  // Would block in open() on the pipe, or read /dev/zero without end, if
  // either were opened.
  CArchiveBuilder builder;
  ArchiveBuildResult r = builder.BuildArchive("d");
  ASSERT_TRUE(r.written);
  CArchive a;
  ASSERT_TRUE(a.OpenArchive("d.arc"));
  for (const auto& c : cases) {
    std::string member = std::string("d\\") + c.name;
    EXPECT_EQ(a.FindEntry(member.c_str()) != -1, c.packed) << c.name;
    // Checked for accepted files as well: a file is either a member or listed as not regular,
    // never both.
    bool listed = std::any_of(r.skipped.begin(), r.skipped.end(), [&](const SkippedFile& s) {
      return s.name == member && s.reason == SkipReason::NotRegular;
    });
    EXPECT_EQ(listed, !c.packed) << c.name;
  }
  EXPECT_EQ(a.FindEntry("d\\sub"), -1);
  // A link is stored under its own name with the bytes of its target, even when the target lies in
  // a subdirectory that is not scanned itself.
  auto b = a.ReadEntry("d\\deeper");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.get()), 5), "below");
  // Ten bytes without repeats would grow if packed, so they would lie in the archive as plain text
  // and this search would find them.
  EXPECT_EQ(dir.Read("d.arc").find("not chosen"), std::string::npos);
}

}  // namespace
