/*
 * Runs a picture transition driven by mask files, one mask per call. Starting it loads the masks
 * and stores the surfaces; each step then hands the current mask's weights to the target surface
 * and moves on. The set number doubles as the running flag, so going idle means putting kIdle
 * back. The loaded masks stay held until the next load.
 */
#include "graphics/mask_transition.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "graphics/blit.h"
#include "graphics/surface.h"
#include "media/file_source.h"
#include "platform/byte_io.h"

void CSurface::BlendByMask(const CSurface& from, const uint8_t* mask, size_t maskSize, const CSurface& to) {
  if (!pixels_ || !from.pixels_ || !to.pixels_ || !mask) return;
  // Pictures are matched by screen position from the top-left; the weights
  // follow this surface's own buffer order.
  const int32_t cols = std::min({width_, from.width_, to.width_});
  const int32_t rows = std::min({height_, from.height_, to.height_});
  for (int32_t y = 0; y < rows; ++y) {
    // Rows are stored bottom-up and spaced by this surface's width, not by cols. With width 4,
    // height 3 and 6 weights, y = 0 starts at 8 and is skipped, y = 1 starts at 4 and blends 2
    // pixels, y = 2 starts at 0 and blends all.
    const size_t at = static_cast<size_t>(height_ - 1 - y) * width_;
    // Later rows have smaller offsets, so a short mask may still reach them: skip, don't stop.
    if (at >= maskSize) continue;
    const size_t n = std::min(static_cast<size_t>(cols), maskSize - at);
    blit::BlendByMaskRow(PixelAddress(0, y, cols), from.PixelAddress(0, y, cols), to.PixelAddress(0, y, cols),
                         mask + at, n);
  }
}

const uint8_t* CMaskTransition::MaskWeights(int i, size_t* size) const {
  *size = 0;
  if (i < 0 || i >= count_ || !masks_[i].bytes) return nullptr;
  CByteReader r(masks_[i].bytes.get(), masks_[i].size);
  r.Seek(10);
  const uint32_t offset = r.U32();
  // An offset below the size leaves at least one weight and keeps the subtraction from wrapping.
  if (!r.ok() || offset >= masks_[i].size) return nullptr;
  *size = masks_[i].size - offset;
  return masks_[i].bytes.get() + offset;
}

bool CMaskTransition::MaskFileName(int32_t set, int step, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  if (set < 0 || set > kMaxSet || step < 0 || step >= kMaxMasks) return false;
  // Set 2, step 7 gives "obj\mask_C07.bmp".
  const int n = std::snprintf(out, outSize, "obj\\mask_%c%02d.bmp", 'A' + set, step);
  return n > 0 && static_cast<size_t>(n) < outSize;
}

void CMaskTransition::LoadMasks(int32_t set, bool reverse) {
  for (Mask& m : masks_) m = Mask();
  set_ = kIdle;
  step_ = 0;
  count_ = 0;
  if (files_ && set >= 0 && set <= kMaxSet) {
    for (int k = 0; k < kMaxMasks; ++k) {
      char name[32];
      // The set is in range and the buffer holds every mask name.
      static_cast<void>(MaskFileName(set, k, name, sizeof name));
      uint32_t size = 0;
      std::unique_ptr<uint8_t[]> bytes = files_->LoadFile(name, &size);
      if (!bytes) break;
      masks_[count_].bytes = std::move(bytes);
      masks_[count_].size = size;
      ++count_;
    }
  }
  // Set even when no mask was loaded: the transition is then active and its first step finishes
  // it.
  set_ = set;
  // Only the loaded entries are turned round, so indexes 0 to count_ - 1 stay filled.
  if (reverse) std::reverse(masks_, masks_ + count_);
}

void CMaskTransition::StartMaskTransition(CSurface* target, int32_t set, CSurface* from, CSurface* to) {
  if (!target) return;
  LoadMasks(set, false);
  step_ = 0;
  target_ = target;
  from_ = from;
  to_ = to;
}

bool CMaskTransition::StepMaskTransition() {
  if (!IsActive()) return false;
  if (!target_) {
    set_ = kIdle;
    return false;
  }
  size_t size = 0;
  const uint8_t* weights = MaskWeights(static_cast<int>(std::min<uint32_t>(step_, kMaxMasks)), &size);
  // With 3 masks, steps 0 to 2 blend and the fourth call finishes.
  const bool running = step_ < static_cast<uint32_t>(count_);
  if (from_ && to_) {
    if (running) {
      target_->BlendByMask(*from_, weights, size, *to_);
      ++step_;
      return true;
    }
    target_->Draw(*to_, 0, 0);
    from_->Reset();
    set_ = kIdle;
    to_->opacity = 255;
    return false;
  }
  if (running) {
    target_->ApplyMask(weights, size);
    ++step_;
    return true;
  }
  target_->Fill(0);
  set_ = kIdle;
  return false;
}
