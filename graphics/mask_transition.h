// The mask transition: a numbered set of up to 16 8-bit mask pictures
// ("obj\mask_%C%02d.bmp", letter 'A' + set, steps 00..15) blends two pictures
// into the target (the back surface) one mask per engine tick, or, without
// the pictures, darkens the target itself mask by mask.
//
// A mask file's bytes from its bfOffBits on are used as they are, one weight
// per pixel in the target's bottom-up order; a mask shorter than the target
// leaves the pixels it does not reach as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CSurface;
class IFileSource;

class CMaskTransition {
 public:
  static constexpr int kMaxMasks = 16;
  static constexpr int32_t kIdle = -1;
  static constexpr int32_t kMaxSet = 25;  // 'A' .. 'Z'

  explicit CMaskTransition(IFileSource* files = nullptr) : files_(files) {}

  // The file of step `step` (0..15) of set `set` (0..25): "obj\mask_A00.bmp"
  // for set 0, step 0. False, with `out` empty, outside those ranges.
  [[nodiscard]] static bool MaskFileName(int32_t set, int step, char* out, size_t outSize);
  void SetFileSource(IFileSource* files) { files_ = files; }

  // Nothing without a target; otherwise loads the set in step order and
  // starts at step 0. from and to stay owned by the caller; with both, the
  // target shows from where a mask is 255 and to where it is 0.
  void StartMaskTransition(CSurface* target, int32_t set, CSurface* from, CSurface* to);
  // One step; false when idle or when this call finished the transition.
  bool StepMaskTransition();
  bool IsActive() const { return set_ != kIdle; }

  // Frees the masks held, then reads steps 0, 1, ... 15 of the set and stops
  // at the first missing file, silently. A set outside 'A'..'Z' has no files.
  void LoadMasks(int32_t set, bool reverse);

  int32_t MaskSet() const { return set_; }
  uint32_t NextStep() const { return step_; }
  int32_t MaskCount() const { return count_; }
  // The weights of mask i (after bfOffBits) and their number; null when
  // i is not a loaded mask or the file holds none.
  const uint8_t* MaskWeights(int i, size_t* size) const;

 private:
  struct Mask {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
  };

  IFileSource* files_ = nullptr;
  int32_t set_ = kIdle;
  uint32_t step_ = 0;
  int32_t count_ = 0;
  Mask masks_[kMaxMasks];
  CSurface* target_ = nullptr;
  CSurface* from_ = nullptr;
  CSurface* to_ = nullptr;
};
