/*
 * Checks the mask-driven change from one picture to another, first the blend of two surfaces by
 * byte weights, then the stepper that loads a numbered set of mask files and applies one mask per
 * step. The fixture puts the masks into an in-memory file source that the transition reads from. A
 * run is started once and stepped until the step returns false, and that last step also draws the
 * final state. Weights are stored bottom row first, so the lower screen row uses the first ones.
 */
#include "graphics/mask_transition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "graphics_fixture.h"

namespace {

// An 8-bit mask file: 54-byte header and a 1024-byte palette the reader
// skips through bfOffBits, then the weights.
std::vector<uint8_t> MaskFile(const std::vector<uint8_t>& weights) {
  CByteWriter b;
  b.Bytes("BM", 2);
  b.U32(static_cast<uint32_t>(54 + 1024 + weights.size()));
  b.U32(0);
  // This field is at byte 10, after the signature and two 4-byte fields, and holds 1078, where the
  // weights begin.
  b.U32(54 + 1024);
  // Size and depth fields of the header stay zero, so these tests pass only while the reader takes
  // nothing from them.
  b.Zeros(40 + 1024);
  b.Bytes(weights.data(), weights.size());
  return b.bytes();
}

std::string MaskName(char set, int step) {
  char name[32];
  // The step has two digits: set 'A' with step 5 gives obj\mask_A05.bmp.
  std::snprintf(name, sizeof name, "obj\\mask_%c%02d.bmp", set, step);
  return name;
}

TEST(BlendByMask, WeightsPickOrMixTheTwoPictures) {
  auto from = SolidSurface(4, 1, Argb(10, 200, 200, 200));
  auto to = SolidSurface(4, 1, Argb(20, 100, 100, 100));
  auto target = SolidSurface(4, 1, Argb(30, 0, 0, 0));
  // Weights 255 and 0 copy a pixel whole, alpha included; those between mix the colours and keep
  // the target's alpha. Each share is cut down by itself: for 128, (200 * 128) >> 8 = 100 and (100
  // * 127) >> 8 = 49.
  const uint8_t mask[] = {255, 0, 128, 1};
  target->BlendByMask(*from, mask, sizeof mask, *to);
  EXPECT_EQ(target->Pixels()[0], Argb(10, 200, 200, 200));
  EXPECT_EQ(target->Pixels()[1], Argb(20, 100, 100, 100));
  EXPECT_EQ(target->Pixels()[2], Argb(30, 149, 149, 149));  // 100 + 49, own alpha
  EXPECT_EQ(target->Pixels()[3], Argb(30, 0, 0, 0) | 0x636363);  // 0 + 99
  // A short mask or smaller pictures leave the rest alone.
  auto target2 = SolidSurface(4, 2, Argb(30, 7, 7, 7));
  auto smallFrom = SolidSurface(3, 2, Argb(10, 200, 200, 200));
  const uint8_t shortMask[] = {255, 255, 255, 255, 255};  // bottom row and one pixel
  // All five weights are 255, so any pixel still in the target's colour was left out by a size
  // limit and not by its weight.
  target2->BlendByMask(*smallFrom, shortMask, sizeof shortMask, *to);
  // Screen row 0 is stored last (weights 4..7): only its first pixel has one.
  EXPECT_EQ(target2->GetPixel(0, 0), Argb(10, 200, 200, 200));
  EXPECT_EQ(target2->GetPixel(1, 0), Argb(30, 7, 7, 7));  // the mask has ended
  EXPECT_EQ(target2->GetPixel(3, 0), Argb(30, 7, 7, 7));  // outside from
  EXPECT_EQ(target2->GetPixel(0, 1), Argb(30, 7, 7, 7));  // to is one row high
}

class MaskTransitionTest : public ::testing::Test {
 protected:
  // Set A: n masks of 4 x 2 weights, mask k all 255 - 16 k.
  void AddMasks(char set, int n, size_t weights = 8) {
    // Up to 16 masks the weight stays within a byte: mask 0 holds 255 and mask 15 holds 15.
    for (int k = 0; k < n; ++k)
      files.files[MaskName(set, k)] = MaskFile(std::vector<uint8_t>(weights, static_cast<uint8_t>(255 - 16 * k)));
  }
  CMemoryFiles files;
  // Declared after files, whose address it takes, so that the files are built first and destroyed
  // last.
  CMaskTransition transition{&files};
};

TEST_F(MaskTransitionTest, SixteenMasksBlendForSixteenTicksAndEndOnTheSeventeenth) {
  AddMasks('A', 16);
  auto target = SolidSurface(4, 2, Argb(255, 0, 0, 0), 0);
  auto from = SolidSurface(4, 2, Argb(255, 200, 200, 200), CSurface::kFlagUseAlpha, 255);
  // The opacity of 128 must show up only in the closing draw; the 16 blends ignore it.
  auto to = SolidSurface(4, 2, Argb(255, 100, 100, 100), CSurface::kFlagUseAlpha, 128);
  transition.StartMaskTransition(target.get(), 0, from.get(), to.get());
  EXPECT_TRUE(transition.IsActive());
  EXPECT_EQ(transition.MaskCount(), 16);
  for (int tick = 0; tick < 16; ++tick) {
    ASSERT_TRUE(transition.StepMaskTransition()) << tick;
    const uint32_t m = 255 - 16 * tick;
    // Full weight is a plain copy, since (200 * 255) >> 8 would give 199. The last tick has m =
    // 15: 11 + 93 = 104.
    const uint32_t c = m == 255 ? 200 : ((200 * m) >> 8) + ((100 * (255 - m)) >> 8);
    ASSERT_EQ(target->GetPixel(3, 1), Argb(255, c, c, c)) << tick;
  }
  EXPECT_EQ(transition.NextStep(), 16u);
  EXPECT_FALSE(transition.StepMaskTransition());
  EXPECT_FALSE(transition.IsActive());
  // The to picture drawn at its opacity then (128 over the last blend, 104),
  // and made fully opaque after.
  EXPECT_EQ(target->GetPixel(0, 0), Argb(255, 101, 101, 101));
  EXPECT_EQ(to->opacity, 255);
  // The end of the run also releases the from picture, so a caller must not expect its pixels
  // afterwards.
  EXPECT_FALSE(from->IsCreated());
  EXPECT_FALSE(transition.StepMaskTransition());
}

TEST_F(MaskTransitionTest, WithoutPicturesTheMasksDarkenTheTargetThenClearIt) {
  AddMasks('B', 3);
  auto target = SolidSurface(4, 2, Argb(255, 200, 200, 200), 0);
  transition.StartMaskTransition(target.get(), 1, nullptr, nullptr);
  uint32_t c = 200;
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_TRUE(transition.StepMaskTransition());
    const uint32_t m = 255 - 16 * tick;
    // Without pictures the steps build on each other, as every mask scales what the one before
    // left: 200 stays 200 at weight 255, then becomes 186 at 239 and 162 at 223.
    if (m != 255) c = (c * m) >> 8;
    ASSERT_EQ(target->GetPixel(1, 1), Argb(255, c, c, c)) << tick;
  }
  EXPECT_FALSE(transition.StepMaskTransition());
  EXPECT_EQ(target->GetPixel(1, 1), 0u);
  EXPECT_EQ(target->dirty, CRect(0, 0, 4, 2));
}

TEST_F(MaskTransitionTest, LoadingStopsAtTheFirstGapAndCanReverse) {
  struct Case {
    const char* what;
    int32_t set;
    bool reverse;
    int expectCount;
  };
  AddMasks('A', 5);
  files.files[MaskName('A', 6)] = MaskFile({1});  // after the gap: never read
  AddMasks('Z', 16);
  const Case cases[] = {
      {"gap at 05", 0, false, 5}, {"none at 00", 2, false, 0}, {"last letter", 25, false, 16},
      {"beyond the letters", 26, false, 0}, {"negative", -5, false, 0},
  };
  for (const auto& c : cases) {
    transition.LoadMasks(c.set, c.reverse);
    EXPECT_EQ(transition.MaskCount(), c.expectCount) << c.what;
    // The requested set number is kept as given, even when it has no letter and loads nothing.
    EXPECT_EQ(transition.MaskSet(), c.set) << c.what;
    EXPECT_EQ(transition.NextStep(), 0u) << c.what;
  }
  transition.LoadMasks(0, true);
  size_t n = 0;
  const uint8_t* w = transition.MaskWeights(0, &n);
  ASSERT_EQ(n, 8u);
  // Reversed, the last of the five masks comes first: 255 - 16 * 4 = 191.
  EXPECT_EQ(w[0], 255 - 16 * 4);
  EXPECT_EQ(transition.MaskWeights(5, &n), nullptr);
}

TEST_F(MaskTransitionTest, EmptySetEndsOnTheFirstStep) {
  auto target = SolidSurface(2, 2, Argb(255, 1, 1, 1), 0);
  auto from = SolidSurface(2, 2, Argb(255, 2, 2, 2));
  auto to = SolidSurface(2, 2, Argb(255, 3, 3, 3), CSurface::kFlagUseAlpha, 255);
  // Set 3 has no files. The transition still becomes active, and its first step goes straight to
  // the closing draw.
  transition.StartMaskTransition(target.get(), 3, from.get(), to.get());
  EXPECT_TRUE(transition.IsActive());
  EXPECT_FALSE(transition.StepMaskTransition());
  EXPECT_EQ(target->GetPixel(0, 0), Argb(255, 3, 3, 3));
  // No target: nothing starts.
  CMaskTransition idle(&files);
  idle.StartMaskTransition(nullptr, 0, nullptr, nullptr);
  EXPECT_FALSE(idle.IsActive());
  EXPECT_FALSE(idle.StepMaskTransition());
}

TEST_F(MaskTransitionTest, BrokenMaskFilesChangeNothingOutsideTheirBytes) {
  files.files[MaskName('C', 0)] = {'B', 'M'};                     // no bfOffBits
  files.files[MaskName('C', 1)] = MaskFile({0, 0, 0});              // shorter than the target
  std::vector<uint8_t> past = MaskFile({0});
  // Changes the offset from 0x436 to 0x4FF, which is 1279 in a file of 1079 bytes.
  past[10] = 0xFF;                                                  // bfOffBits past the end
  files.files[MaskName('C', 2)] = past;
  auto target = SolidSurface(4, 2, Argb(255, 9, 9, 9), 0);
  transition.StartMaskTransition(target.get(), 2, nullptr, nullptr);
  // Broken files still count as masks, so each one takes a step of its own even when it has no
  // usable weights.
  EXPECT_EQ(transition.MaskCount(), 3);
  EXPECT_TRUE(transition.StepMaskTransition());
  EXPECT_EQ(target->GetPixel(0, 0), Argb(255, 9, 9, 9));
  EXPECT_TRUE(transition.StepMaskTransition());
  // The three zero weights belong to the lower row, so they clear (0, 1) to (2, 1) and leave (3,
  // 1) as it was.
  EXPECT_EQ(target->GetPixel(0, 1), 0u);                 // first stored pixels cleared
  EXPECT_EQ(target->GetPixel(3, 1), Argb(255, 9, 9, 9));  // beyond the weights
  EXPECT_TRUE(transition.StepMaskTransition());
  EXPECT_EQ(target->GetPixel(3, 1), Argb(255, 9, 9, 9));
  EXPECT_FALSE(transition.StepMaskTransition());
}

}  // namespace
