/*
 * Checks the wrapper for one open file: its modes, its offset rules, and reading whole files
 * either raw or, with a star before the name, through the LZSS decoder. An offset of 0 means the
 * current position and not the start of the file, which decides the order of calls in the read and
 * write tests. Closing clears the size, the name and the compressed flag, and calls on a closed
 * object fail without touching the caller's values.
 */
#include "media/disk_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_io.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/media/archive_fixture.h"

namespace {

std::string AsString(const std::unique_ptr<uint8_t[]>& b, uint32_t n) {
  return b ? std::string(reinterpret_cast<const char*>(b.get()), n) : std::string("<null>");
}

// The claimed size is independent of the stream, so the cases can let it lie.
std::string Compressed(uint32_t claimed, const std::string& stream) {
  CByteWriter w;
  w.U32(claimed);
  w.Bytes(stream.data(), stream.size());
  return std::string(w.bytes().begin(), w.bytes().end());
}

TEST(DiskFile, OpenModesAndClosedState) {
  CTempDir dir(true);
  dir.Write("a.txt", "hello");
  CDiskFile f;
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.size, 0u);
  // Even a seek to the start fails while no file is open.
  EXPECT_EQ(f.Seek(0, platform::SeekOrigin::Begin), -1);
  uint32_t n = 99;
  EXPECT_EQ(f.ReadAll(&n, 0), nullptr);
  EXPECT_EQ(n, 99u);  // untouched when closed

  struct Case {
    const char* name;
    const char* mode;
    bool opens;
  } cases[] = {
      {"a.txt", nullptr, true}, {"a.txt", "r", true},     {"a.txt", "rb", true},
      {"missing", "r", false},  {"a.txt", "x", false},    {"*a.txt", "r", true},
      {"", "r", false},         {"new.txt", "w", true},
  };
  // One object runs through all the cases without a Close in between. Open must therefore let go
  // of the previous file first, and a failed Open must leave the object closed. A null mode opens
  // for reading.
  for (const auto& c : cases) {
    EXPECT_EQ(f.Open(c.name, c.mode), c.opens) << c.name << " " << (c.mode ? c.mode : "null");
    EXPECT_EQ(f.IsOpen(), c.opens);
    if (c.opens) {
      EXPECT_EQ(f.compressed, c.name[0] == '*' ? 1 : 0);
    }
  }
  ASSERT_TRUE(f.Open("*a.txt", "r"));
  // The star selects decompression and is not part of the stored name; the size is still that of
  // the file on disk.
  EXPECT_STREQ(f.name, "a.txt");
  EXPECT_EQ(f.size, 5u);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.size, 0u);
  EXPECT_EQ(f.compressed, 0);
  EXPECT_STREQ(f.name, "");

  // A name that does not fit the name field is refused, not cut.
  std::string longName(300, 'n');
  EXPECT_FALSE(f.Open(longName.c_str(), "w"));
}

TEST(DiskFile, ReadAtOffsetZeroReadsAtTheCurrentPosition) {
  CTempDir dir(true);
  dir.Write("d.bin", "0123456789");
  CDiskFile f;
  ASSERT_TRUE(f.Open("d.bin", "r"));
  char buf[4] = {};
  // The offset 5 seeks, then three bytes are read, so the file itself now stands at 8. The next
  // read with offset 0 goes on there and returns "89", while position keeps the 5.
  EXPECT_EQ(f.Read(buf, 3, 5), 3u);
  EXPECT_EQ(std::string(buf, 3), "567");
  EXPECT_EQ(f.position, 5u);  // set by the seek, reads do not move it
  EXPECT_EQ(f.Read(buf, 2, 0), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(f.Read(buf, 2, 0), 0u);  // at the end
  EXPECT_EQ(f.Read(nullptr, 2, 0), 0u);
  // A read cannot return to the start through its offset, because 0 does not seek; it takes this
  // call.
  EXPECT_EQ(f.Seek(0, platform::SeekOrigin::Begin), 0);
  EXPECT_EQ(f.Read(buf, 2, 0), 2u);
  EXPECT_EQ(std::string(buf, 2), "01");
  uint32_t n = 0;
  // ReadAll returns what lies behind the offset: 10 - 7 = 3 bytes.
  auto all = f.ReadAll(&n, 7);
  EXPECT_EQ(AsString(all, n), "789");
}

TEST(DiskFile, WriteAdvancesPositionAndIsOnDiskWhenClosed) {
  CTempDir dir(true);
  CDiskFile f;
  ASSERT_TRUE(f.Open("w.bin", "w"));
  EXPECT_EQ(f.Write("abcd", 4, 0), 4u);
  EXPECT_EQ(f.position, 4u);
  // Offset 1 seeks back and overwrites "bc", which leaves position at 1 + 2 = 3. Unlike reads,
  // writes move it.
  EXPECT_EQ(f.Write("XY", 2, 1), 2u);
  EXPECT_EQ(f.position, 3u);
  EXPECT_EQ(f.Write(nullptr, 2, 0), 0u);
  // The content is compared only after closing, when buffered bytes have reached the disk.
  f.Close();
  EXPECT_EQ(dir.Read("w.bin"), "aXYd");
  EXPECT_EQ(f.Write("a", 1, 0), 0u);
}

TEST(DiskFile, ReadAllPlainAndCompressedFiles) {
  CTempDir dir(true);
  const std::string text = "compressed text, compressed text, compressed text!";
  const std::string stream = LzssPack(text);
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::string expected;
  } cases[] = {
      {"plain stream", Compressed(static_cast<uint32_t>(text.size()), stream), true, text},
      {"empty", Compressed(0, ""), true, ""},
      {"shorter than its size field", "\x05\x00\x00", false, ""},
      {"no bytes at all", "", false, ""},
      // What did decode is kept; the rest reads as zeros.
      {"stream ends short", Compressed(static_cast<uint32_t>(text.size()) + 2, stream), true,
       text + std::string(2, '\0')},
      // A claim its stream could never decode to is refused before any
      // allocation is made for it.
      {"huge claim", Compressed(0xFFFFFFF0u, stream), false, ""},
  };
  for (const auto& c : cases) {
    dir.Write("c.bin", c.bytes);
    CDiskFile f;
    ASSERT_TRUE(f.Open("*c.bin", "r")) << c.what;
    // A failed read of an open file sets the size to 0, unlike the call on a closed file, which
    // leaves it alone. The start value of 77 makes the difference visible.
    uint32_t n = 77;
    auto b = f.ReadAll(&n, 0);
    EXPECT_EQ(b != nullptr, c.ok) << c.what;
    if (c.ok)
      EXPECT_EQ(AsString(b, n), c.expected) << c.what;
    else
      EXPECT_EQ(n, 0u) << c.what;
  }
  // Without the star the same file reads raw, and an empty file reads as an
  // empty buffer.
  dir.Write("e.bin", "");
  CDiskFile f;
  ASSERT_TRUE(f.Open("e.bin", "r"));
  uint32_t n = 9;
  auto b = f.ReadAll(&n, 0);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(DiskFile, BaseNameDropsDirectoryAndExtension) {
  CTempDir dir(true);
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"scx.arc", "scx"},
      {"data\\scx.arc", "scx"},
      {"data/bg.v2.arc", "bg.v2"},
      {"noext", "noext"},
      // 表 ends in the byte '\', which is not a separator.
      {"\x95\x5C.arc", "\x95\x5C"},
  };
  for (const auto& c : cases) {
    std::string onDisk = c.path;
    // The file is created under its resolved name, while Open gets the path as given and has to
    // find the same file from it.
    dir.Write(platform::ResolvePath(onDisk), "x");
    CDiskFile f;
    ASSERT_TRUE(f.Open(c.path, "r")) << c.path;
    EXPECT_EQ(f.GetBaseName(), c.base) << c.path;
  }
}

}  // namespace
