/*
 * Checks the reader of a single archive: which files it opens, how it finds names and what it does
 * with members whose directory entry does not match their data. Archives come from the fixture
 * helpers or are cut and patched as strings, then written to a temporary directory and opened
 * through CArchive. Opening checks only the header and the directory, so an entry with a bad
 * offset or size is noticed when that member is read.
 */
#include "media/archive.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_io.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/media/archive_fixture.h"

namespace {

// ReadEntry returns no size, so the caller passes the length it expects.
std::string Contents(const std::unique_ptr<uint8_t[]>& b, uint32_t n) {
  return b ? std::string(reinterpret_cast<const char*>(b.get()), n) : std::string("<null>");
}

// No directory follows the header, so a count above zero promises entries that are not there.
std::string HeaderOnly(int32_t count) {
  CByteWriter w;
  ArchiveHeader h;
  h.count = count;
  WriteArchiveHeader(w, h);
  return std::string(w.bytes().begin(), w.bytes().end());
}

TEST(Archive, RefusesFilesThatAreNotWholeArchives) {
  CTempDir dir(true);
  std::string good = MakeArchive({{"scx\\a.scx", "abc"}});
  std::string unterminated = good;
  // The name is the first field of the entry and begins right after the 16-byte header. Filling it
  // completely removes the terminating zero.
  for (size_t i = 16; i < 16 + kArchiveNameSize; ++i) unterminated[i] = 'n';
  struct Case {
    const char* what;
    std::string bytes;
    ArchiveStatus status;
  } cases[] = {
      {"wrong magic", "ARCY" + good.substr(4), ArchiveStatus::NotArchive},
      {"empty file", "", ArchiveStatus::NotArchive},
      {"magic only", "ARCX", ArchiveStatus::ShortHeader},
      {"header cut", good.substr(0, 10), ArchiveStatus::ShortHeader},
      {"negative count", HeaderOnly(-1), ArchiveStatus::BadCount},
      {"huge count", HeaderOnly(0x7FFFFFFF), ArchiveStatus::ShortDirectory},
      {"directory cut", good.substr(0, 16 + 127), ArchiveStatus::ShortDirectory},
      {"name fills its field", unterminated, ArchiveStatus::BadName},
      {"count 0", HeaderOnly(0), ArchiveStatus::Ok},
      {"one member", good, ArchiveStatus::Ok},
  };
  for (const auto& c : cases) {
    dir.Write("t.arc", c.bytes);
    CArchive a;
    EXPECT_EQ(a.OpenArchive("t.arc"), c.status == ArchiveStatus::Ok) << c.what;
    EXPECT_EQ(a.lastStatus(), c.status) << c.what;
    // A refused file must leave the object closed and without entries.
    if (c.status != ArchiveStatus::Ok) {
      EXPECT_FALSE(a.IsOpen()) << c.what;
      EXPECT_EQ(a.count, 0) << c.what;
    }
  }
  CArchive a;
  EXPECT_FALSE(a.OpenArchive("missing.arc"));
  EXPECT_EQ(a.lastStatus(), ArchiveStatus::CannotOpen);
}

TEST(Archive, FindEntryFoldsAsciiCaseOnly) {
  CTempDir dir(true);
  // ア in Shift-JIS is 83 41; its trail byte is the letter 'A' and must not
  // match 'a'.
  dir.Write("t.arc", MakeArchive({{"scx\\Init.scx", "1"}, {"scx\\\x83\x41.bmp", "2"}, {"scx\\init.scx", "3"}}));
  CArchive a;
  ASSERT_TRUE(a.OpenArchive("t.arc"));
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"scx\\Init.scx", 0}, {"SCX\\INIT.SCX", 0},         {"scx\\init.scx", 0},  // first match wins
      {"scx\\Init.sc", -1}, {"scx\\Init.scxx", -1},       {"scx\\\x83\x41.bmp", 1},
      {"scx\\\x83\x61.bmp", -1}, {"SCX\\\x83\x41.BMP", 1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(a.FindEntry(c.name), c.index) << c.name;
  // Entries 0 and 2 differ only in case, so this name also leads to entry 0. A size of 0 can mean
  // a missing member as well as an empty one.
  EXPECT_EQ(a.GetEntrySize("scx\\init.scx"), 1u);
  EXPECT_EQ(a.GetEntrySize("nope"), 0u);
  EXPECT_EQ(a.GetEntry(3), nullptr);
  EXPECT_EQ(a.GetEntry(-1), nullptr);
}

TEST(Archive, ReadsStoredAndPackedMembers) {
  CTempDir dir(true);
  const std::string picture(5000, '\x40');
  dir.Write("t.arc", MakeArchive({{"a\\stored.txt", "stored bytes"}, PackedMember("a\\packed.bmp", picture),
                                  {"a\\empty", ""}}));
  CArchive a;
  ASSERT_TRUE(a.OpenArchive("t.arc"));
  EXPECT_EQ(Contents(a.ReadEntry("a\\stored.txt"), 12), "stored bytes");
  EXPECT_EQ(Contents(a.ReadEntry("A\\PACKED.BMP"), 5000), picture);
  // An empty member still gives a buffer, which keeps null free to mean failure.
  EXPECT_NE(a.ReadEntry("a\\empty"), nullptr);
  EXPECT_EQ(a.ReadEntry("a\\none"), nullptr);

  // Into the caller's buffer, which must be big enough.
  uint8_t small[4];
  EXPECT_FALSE(a.ReadEntry("a\\stored.txt", small, sizeof small));
  // Exactly the 12 bytes of the member are enough; no room for a terminator is needed.
  uint8_t buf[12];
  EXPECT_TRUE(a.ReadEntry("a\\stored.txt", buf, sizeof buf));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), "stored bytes");
}

TEST(Archive, RefusesMembersThatLieAboutTheirBytes) {
  CTempDir dir(true);
  const std::string text = "some text some text some text";
  FixtureMember outside{"a\\outside", "xyz"};
  outside.dataOffset = 0xFFFFFFF0u;
  FixtureMember pastEnd{"a\\pastend", "xyz"};
  FixtureMember storedMismatch{"a\\mismatch", "xyz"};
  // A stored member must have equal stored and unpacked sizes; here 3 bytes claim to be far more.
  storedMismatch.unpackedSize = 0x40000000u;
  FixtureMember huge = PackedMember("a\\huge", text);
  huge.unpackedSize = 0xFFFFFFFFu;
  FixtureMember cut = PackedMember("a\\cut", text);
  // Dropping the last byte shortens the stored size as well, so the range check passes and only
  // the decoder notices that the stream ends early.
  cut.data.pop_back();
  FixtureMember good = PackedMember("a\\good", text);
  // The offset for pastEnd depends on the size of the finished archive, so the archive is built
  // once just to measure it. Setting the offset afterwards does not change that size. Three bytes
  // from total - 2 reach one byte past the end.
  size_t total = MakeArchive({outside, pastEnd, storedMismatch, huge, cut, good}).size();
  pastEnd.dataOffset = static_cast<uint32_t>(total - 2);  // its last byte is past the end
  dir.Write("t.arc", MakeArchive({outside, pastEnd, storedMismatch, huge, cut, good}));

  CArchive a;
  ASSERT_TRUE(a.OpenArchive("t.arc"));
  struct Case {
    const char* name;
    ArchiveStatus status;
  } cases[] = {
      {"a\\outside", ArchiveStatus::OutsideFile}, {"a\\pastend", ArchiveStatus::OutsideFile},
      {"a\\mismatch", ArchiveStatus::BadSize},    {"a\\huge", ArchiveStatus::BadSize},
      {"a\\cut", ArchiveStatus::Truncated},       {"a\\good", ArchiveStatus::Ok},
  };
  for (const auto& c : cases) {
    int i = a.FindEntry(c.name);
    ASSERT_GE(i, 0) << c.name;
    // 64 bytes are more than the 29 of the text, so a small buffer cannot be why the cut member
    // fails. The zeros differ from the fill byte, which shows that ReadEntryAt wrote it.
    std::vector<uint8_t> buf(64, 0);
    size_t produced = 0;
    EXPECT_EQ(a.ReadEntryAt(i, buf.data(), buf.size(), &produced), c.status) << c.name;
    // A packed member that decodes short still loads; lies about where or
    // how big a member is do not.
    EXPECT_EQ(a.ReadEntry(c.name) != nullptr,
              c.status == ArchiveStatus::Ok || c.status == ArchiveStatus::Truncated)
        << c.name;
    if (c.status == ArchiveStatus::Truncated) {
      // What did decode is there, the rest keeps the fill byte.
      EXPECT_LT(produced, text.size());
      EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(produced)), text.substr(0, produced));
      EXPECT_EQ(buf[text.size() - 1], kArchiveFillByte);
    }
  }
}

}  // namespace
