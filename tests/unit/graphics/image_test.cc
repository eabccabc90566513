/*
 * Checks how picture bytes become surface pixels, first through the decoder alone and then through
 * the file layer above it. Most pictures are built in memory with a colour that encodes each
 * pixel's own position, so a skewed row, a flip or a shift shows up as a wrong coordinate. The
 * decoding tests vary size, scale, angle and mirroring, then feed in damaged files. The loading
 * tests add a file source and a recording message box, and follow the surface's name, its dirty
 * rectangle and the retry loop.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "graphics_fixture.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

bool Decode(CSurface& s, const std::vector<uint8_t>& bytes, int scale = 100, int angle = 0, bool mirror = false) {
  return s.DecodeImage(bytes.data(), bytes.size(), scale, angle, mirror);
}

// Every pixel of the surface against a function of its position.
void ExpectPicture(const CSurface& s, const PixelFn& expect, const char* what) {
  // An ASSERT in a helper leaves only the helper: it stops at the first wrong pixel instead of
  // reporting thousands, and the calling test goes on.
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      ASSERT_EQ(s.GetPixel(x, y), expect(x, y)) << what << " at (" << x << ", " << y << ")";
}

TEST(ImageDecode, RowsOfEveryFormatLoadWithoutSkew) {
  // 801 pixels: 24-bit BMP rows are padded to 2404 bytes, TGA rows are 2403.
  const auto translucent = [](int x, int y) { return (static_cast<uint32_t>((x + y) & 0xFF) << 24) | (Coord(x, y) & 0xFFFFFF); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t expectSize;
    // A 24-bit file has no room for the varying alpha of translucent, so those cases expect Coord,
    // whose alpha is 0xFF; the 32-bit cases expect the alpha back.
    PixelFn expect;
  };
  const Case cases[] = {
      {"bmp 24", MakeBmp(801, 3, 24, translucent), 54 + 3 * 2404, Coord},
      {"tga 24", MakeTga(801, 3, 24, translucent), 18 + 3 * 2403, Coord},
      {"bmp 32 keeps alpha", MakeBmp(801, 3, 32, translucent), 54 + 3 * 3204, translucent},
      {"tga 32 keeps alpha", MakeTga(801, 3, 32, translucent), 18 + 3 * 3204, translucent},
      {"top-down bmp", MakeBmp(801, 3, 24, Coord, true), 54 + 3 * 2404, Coord},
  };
  for (const auto& c : cases) {
    // Checks the builders first: if the BMP rows were not padded to 2404 bytes, the skew this test
    // looks for could not occur.
    ASSERT_EQ(c.bytes.size(), c.expectSize) << c.what;
    CSurface s;
    ASSERT_TRUE(Decode(s, c.bytes)) << c.what;
    EXPECT_EQ(s.Width(), 801) << c.what;
    EXPECT_EQ(s.Height(), 3) << c.what;
    ExpectPicture(s, c.expect, c.what);
  }
}

TEST(ImageDecode, CreatedSurfaceKeepsItsSizeAndTheCopyLandsBottomLeft) {
  CSurface s;
  ASSERT_TRUE(s.Create(5, 4));
  s.Fill(0x11111111);
  // The surface is one size up in both directions, and rows align at the bottom: 4 - 2 = 2 is the
  // first row that is written.
  ASSERT_TRUE(Decode(s, MakeBmp(3, 2, 24, Coord)));
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.Height(), 4);
  // Picture rows 0 and 1 land on surface rows 2 and 3.
  EXPECT_EQ(s.GetPixel(0, 2), Coord(0, 0));
  EXPECT_EQ(s.GetPixel(2, 3), Coord(2, 1));
  // Column 3 is right of the 3-wide picture and row 1 is above it, so both keep the fill colour.
  EXPECT_EQ(s.GetPixel(3, 3), 0x11111111u);
  EXPECT_EQ(s.GetPixel(0, 1), 0x11111111u);
  // A larger picture is cut to the surface, from its bottom-left.
  CSurface small;
  ASSERT_TRUE(small.Create(2, 2));
  // Of the 4 x 3 picture, columns 0 and 1 and the two lower rows, 1 and 2, fit the 2 x 2 surface.
  ASSERT_TRUE(Decode(small, MakeTga(4, 3, 24, Coord)));
  EXPECT_EQ(small.GetPixel(0, 0), Coord(0, 1));
  EXPECT_EQ(small.GetPixel(1, 1), Coord(1, 2));
}

TEST(ImageDecode, CentreZoomMagnifiesTheMiddle) {
  const auto picture = MakeBmp(800, 600, 24, Coord);
  CSurface s;
  ASSERT_TRUE(Decode(s, picture, 50));
  EXPECT_EQ(s.Width(), 800);
  // At scale 50 each step on the surface moves half a pixel in the picture, measured from the
  // centre (400, 300). Column 0 gives 400 - 200 = 200, column 1 gives 200.5, rounded down to 200,
  // and column 2 gives 201.
  const int points[][4] = {
      // surface x, y -> picture x, y
      {0, 0, 200, 150}, {1, 1, 200, 150}, {2, 2, 201, 151}, {799, 599, 599, 449}, {400, 300, 400, 300},
  };
  for (const auto& p : points) EXPECT_EQ(s.GetPixel(p[0], p[1]), Coord(p[2], p[3])) << p[0] << "," << p[1];
  // Positions beyond the picture give transparent black.
  CSurface wide;
  // At scale 200 each step moves two pixels. Columns 0 to 3 map to -2, 0, 2 and 4, so the outer
  // two miss. The expected rows fit a count from the bottom: the upper row is 1 + (1 - 1) * 2 = 1
  // and hits, the lower one is 1 + (0 - 1) * 2 = -1 and misses.
  ASSERT_TRUE(Decode(wide, MakeBmp(4, 2, 32, Coord), 200));
  EXPECT_EQ(wide.GetPixel(0, 0), 0u);
  EXPECT_EQ(wide.GetPixel(1, 0), Coord(0, 0));
  EXPECT_EQ(wide.GetPixel(3, 0), 0u);
  EXPECT_EQ(wide.GetPixel(0, 1), 0u);
  EXPECT_EQ(wide.GetPixel(3, 1), 0u);
}

TEST(ImageDecode, MirrorAndRotation) {
  const auto translucent = [](int x, int y) { return 0x80000000u | (Coord(x, y) & 0xFFFFFF); };
  // Mirror at angle 0: left-right flip, nothing else.
  CSurface m;
  ASSERT_TRUE(Decode(m, MakeBmp(7, 3, 24, Coord), 100, 0, true));
  ExpectPicture(m, [](int x, int y) { return Coord(6 - x, y); }, "mirror");
  // 90 degrees on an 8 x 4 picture: anticlockwise on screen, surface (x, y)
  // shows picture (5 - y, x - 3); columns that fall outside are transparent.
  CSurface r;
  ASSERT_TRUE(Decode(r, MakeTga(8, 4, 32, translucent), 100, 90));
  ExpectPicture(
      r,
      [&](int x, int y) {
        // Only sy needs a range check: y runs from 0 to 3, so sx runs from 5 down to 2 and stays
        // inside the 8 columns.
        int sx = 5 - y, sy = x - 3;
        return sy >= 0 && sy < 4 ? translucent(sx, sy) : 0u;
      },
      "rotate 90");
  // The picture's top row becomes the left column, its right end at the top.
  EXPECT_EQ(r.GetPixel(3, 0), translucent(5, 0));
  // 90 degrees mirrored: the source column is flipped after the turn.
  CSurface rm;
  ASSERT_TRUE(Decode(rm, MakeBmp(8, 4, 24, Coord), 100, 90, true));
  // Without the mirror this pixel shows column 5; the flip across 8 columns turns it into 7 - 5 =
  // 2.
  EXPECT_EQ(rm.GetPixel(3, 0), Coord(2, 0));
  // A full turn is the identity; 180 turns the picture upside down (the
  // centre is between pixels, so it moves by one).
  CSurface full;
  ASSERT_TRUE(Decode(full, MakeBmp(6, 4, 24, Coord), 100, 360));
  ExpectPicture(full, Coord, "360");
  CSurface half;
  ASSERT_TRUE(Decode(half, MakeBmp(6, 4, 24, Coord), 100, 180));
  // Surface (x, y) shows picture (6 - x, 2 - y) here: (1, 1) gives (5, 1) and (5, 2) gives (1, 0),
  // while (0, 0) gives column 6, one past the last, and is transparent.
  EXPECT_EQ(half.GetPixel(1, 1), Coord(5, 1));
  EXPECT_EQ(half.GetPixel(6 - 1, 2), Coord(1, 0));
  EXPECT_EQ(half.GetPixel(0, 0), 0u);
}

TEST(ImageDecode, DepthsNotConvertedGiveATransparentPicture) {
  for (int depth : {8, 16}) {
    CSurface s;
    // Decoding still reports success and sets the size. The source colour is nonzero, so the zeros
    // checked below are not simply copied from the picture.
    ASSERT_TRUE(Decode(s, MakeBmp(4, 3, depth, [](int, int) { return 0x00030201u; }))) << depth;
    EXPECT_EQ(s.Width(), 4);
    ExpectPicture(s, [](int, int) { return 0u; }, "low depth");
  }
}

// Stores v little-endian at a byte offset. The bytes come in by value, so the caller's good
// picture stays intact for the next case.
std::vector<uint8_t> Patch32(std::vector<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}
// The two-byte form; calls can be nested to change two fields of one picture.
std::vector<uint8_t> Patch16(std::vector<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  return b;
}

TEST(ImageDecode, BadPicturesAreRefusedAndTouchNothing) {
  const auto bmp = MakeBmp(10, 10, 24, Coord);
  const auto tga = MakeTga(10, 10, 32, Coord);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The pictures are 10 x 10. In the BMP the width is at byte 18, the height at 22, the depth at
  // 28 and the data offset at 10; in the TGA width and height are at 12 and 14. A cut at 29 bytes
  // splits the BMP depth field. A BMP row holds 30 bytes of pixels and 2 of padding, so dropping 3
  // bytes reaches into the last pixel.
  const Case cases[] = {
      {"four bytes", {'B', 'M', 0, 0}},
      {"empty", {}},
      {"bmp header cut", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 29)},
      {"bmp rows missing", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 54 + 9 * 32)},
      {"bmp last row short", std::vector<uint8_t>(bmp.begin(), bmp.end() - 3)},
      {"bmp width 0", Patch32(bmp, 18, 0)},
      {"bmp height 0", Patch32(bmp, 22, 0)},
      {"bmp negative width", Patch32(bmp, 18, static_cast<uint32_t>(-10))},
      {"bmp width overflowing byte counts", Patch32(bmp, 18, 0x7FFFFFFF)},
      {"bmp most negative height", Patch32(bmp, 22, 0x80000000u)},
      {"bmp data offset past the end", Patch32(bmp, 10, 0xFFFFFFF0u)},
      {"bmp depth 0", Patch16(bmp, 28, 0)},
      {"bmp depth 33", Patch16(bmp, 28, 33)},
      {"tga header cut", std::vector<uint8_t>(tga.begin(), tga.begin() + 17)},
      {"tga claims more pixels than it holds", Patch16(Patch16(tga, 12, 65535), 14, 65535)},
      {"tga rows missing", std::vector<uint8_t>(tga.begin(), tga.end() - 1)},
      {"tga height 0", Patch16(tga, 14, 0)},
  };
  for (const auto& c : cases) {
    // Refusal has to hold in both states: a fresh surface must stay uncreated, and a created one
    // must keep its pixels.
    for (bool created : {false, true}) {
      CSurface s;
      if (created) {
        ASSERT_TRUE(s.Create(3, 3));
        s.Fill(0x77777777);
      }
      // Angle 0 runs at scale 60 and angle 30 at scale 100, so every broken file goes through both
      // a zoomed and a rotated decode.
      for (int angle : {0, 30})
        EXPECT_FALSE(Decode(s, c.bytes, angle ? 100 : 60, angle)) << c.what;
      EXPECT_EQ(s.IsCreated(), created) << c.what;
      if (created) {
        EXPECT_EQ(s.GetPixel(2, 2), 0x77777777u) << c.what;
      }
    }
  }
  // Only the final padding may be missing.
  CSurface s;
  // Ten 3-byte pixels leave 2 padding bytes at the end of the file. Rows are stored bottom-up, so
  // the pixel right before them is (9, 0), checked next.
  EXPECT_TRUE(Decode(s, std::vector<uint8_t>(bmp.begin(), bmp.end() - 2)));
  EXPECT_EQ(s.GetPixel(9, 0), Coord(9, 0));
}

TEST(ImageDecode, LoadImageDataTakesOnlyBmpAndKeepsTheName) {
  CSurface s;
  s.SetName("keep");
  const auto tga = MakeTga(2, 2, 24, Coord);
  // This is a valid TGA of a kind that DecodeImage accepts, so the refusal comes from this entry
  // point and not from the bytes.
  EXPECT_FALSE(s.LoadImageData(tga.data(), tga.size(), 100, 0, false));
  EXPECT_FALSE(s.IsCreated());
  EXPECT_FALSE(s.LoadImageData(nullptr, 0, 100, 0, false));
  const auto bmp = MakeBmp(2, 2, 24, Coord);
  ASSERT_TRUE(s.LoadImageData(bmp.data(), bmp.size(), 100, 0, false));
  EXPECT_EQ(s.GetPixel(1, 1), Coord(1, 1));
  // Create resets the name of an uncreated surface; a created one keeps it.
  s.SetName("keep");
  // Emptied first, so the check at the end would notice if loading from memory marked anything;
  // LoadImage, by contrast, sets this rectangle.
  s.dirty.SetEmpty();
  ASSERT_TRUE(s.LoadImageData(bmp.data(), bmp.size(), 100, 0, false));
  EXPECT_STREQ(s.Name(), "keep");
  EXPECT_TRUE(s.dirty.IsEmpty());
}

// ---------------------------------------------------------------------------
// LoadImage: the file layer and the error box
// ---------------------------------------------------------------------------

// Fails a number of reads before the file appears.
class CLateFiles : public CMemoryFiles {
 public:
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    // The counter drops on every call, including those after the file has appeared. Failed reads
    // are counted here because they never reach the base class, which counts its own.
    if (failures-- > 0) {
      ++loads;
      return nullptr;
    }
    return CMemoryFiles::LoadFile(name, outSize);
  }
  // Number of reads still to fail; zero or less hands the call to the in-memory files.
  int failures = 0;
};

TEST(ImageLoad, SetsTheNameAndTheDirtyRectangle) {
  CMemoryFiles files;
  files.files["%BG%\\room.tga"] = MakeTga(4, 2, 24, Coord);
  CSurface s;
  ASSERT_TRUE(s.LoadImage({&files, nullptr}, "%BG%\\room.tga", 100, 0, false));
  EXPECT_STREQ(s.Name(), "%BG%\\room.tga");
  EXPECT_EQ(s.dirty, CRect(0, 0, 4, 2));
  EXPECT_EQ(s.GetPixel(3, 1), Coord(3, 1));
  const std::string longName(300, 'a');
  // The file is stored under all 300 characters, so the load succeeds only if the lookup uses the
  // full name; just the name kept by the surface is cut to 255.
  files.files[longName] = MakeTga(1, 1, 24, Coord);
  ASSERT_TRUE(s.LoadImage({&files, nullptr}, longName.c_str(), 100, 0, false));
  EXPECT_EQ(std::string(s.Name()), longName.substr(0, 255));
}

TEST(ImageLoad, MissingFileAsksRetryOrCancel) {
  struct Case {
    const char* what;
    std::vector<int> answers;
    int failures;  // reads that fail before the file appears (-1: never)
    bool loaded;
    size_t boxes;
  };
  const Case cases[] = {
      {"cancel at once", {platform::IDCANCEL}, -1, false, 1},
      {"retry twice then cancel", {platform::IDRETRY, platform::IDRETRY, platform::IDCANCEL}, -1, false, 3},
      {"a closed box is a cancel", {0}, -1, false, 1},
      {"retry until the file is there", {platform::IDRETRY, platform::IDRETRY}, 2, true, 2},
      {"default answer does not loop", {}, -1, false, 1},
  };
  for (const auto& c : cases) {
    CLateFiles files;
    // With INT_MAX failures the file never appears within a test, although it is present in the
    // map below.
    files.failures = c.failures < 0 ? INT_MAX : c.failures;
    files.files["ev\\a.bmp"] = MakeBmp(2, 2, 24, Coord);
    CRecordingMessageBox box;
    box.answers.assign(c.answers.begin(), c.answers.end());
    // A picture loaded before stays in place when the load is cancelled.
    auto s = SolidSurface(3, 3, 0xFF010203);
    // Named after creation, so the check below can tell a cancelled load, which keeps this name,
    // from a finished one, which replaces it.
    s->SetName("old.bmp");
    EXPECT_EQ(s->LoadImage({&files, &box}, "ev\\a.bmp", 100, 0, false), c.loaded) << c.what;
    ASSERT_EQ(box.shown.size(), c.boxes) << c.what;
    EXPECT_EQ(box.CaptionUtf8(0), "読み込みエラー") << c.what;
    EXPECT_EQ(box.shown[0].text, "ev\\a.bmp") << c.what;
    EXPECT_EQ(box.shown[0].style, platform::MB_RETRYCANCEL | platform::MB_ICONQUESTION) << c.what;
    // Every failed read shows one box and a successful read shows none: two failures followed by
    // success give 2 boxes and 3 reads, while three failures ending in a cancel give 3 of each.
    EXPECT_EQ(files.loads, static_cast<int>(c.boxes) + (c.loaded ? 1 : 0)) << c.what;
    if (c.loaded) {
      EXPECT_EQ(s->GetPixel(0, 1), Coord(0, 0)) << c.what;  // bottom-left of the 3 x 3 surface
      EXPECT_STREQ(s->Name(), "ev\\a.bmp");
    } else {
      EXPECT_EQ(s->GetPixel(0, 0), 0xFF010203u) << c.what;
      EXPECT_STREQ(s->Name(), "old.bmp");
    }
  }
}

TEST(ImageLoad, WithoutFilesOrBoxItGivesUpQuietly) {
  CMemoryFiles files;
  CSurface s;
  testing::internal::CaptureStderr();
  // A null box has to act as a cancel: with nobody to ask, a retry loop would never end.
  EXPECT_FALSE(s.LoadImage({&files, nullptr}, "nothing.bmp", 100, 0, false));
  EXPECT_FALSE(s.LoadImage({}, "nothing.bmp", 100, 0, false));
  EXPECT_FALSE(s.LoadImage({&files, nullptr}, nullptr, 100, 0, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A file that is there but broken fails without a box, and one stderr
  // line names it.
  files.files["bg\\bad.bmp"] = {'B', 'M', 1, 2};
  CRecordingMessageBox box;
  testing::internal::CaptureStderr();
  // A box is supplied this time, so its empty list shows that the question is kept for files that
  // cannot be read at all.
  EXPECT_FALSE(s.LoadImage({&files, &box}, "bg\\bad.bmp", 100, 0, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmora: picture bg\\bad.bmp cannot be decoded; it is not shown\n");
  EXPECT_TRUE(box.shown.empty());
  EXPECT_FALSE(s.IsCreated());
}

}  // namespace
