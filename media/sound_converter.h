// Brings a source whose PCM format differs from its channel's (another
// rate, channel count or sample size) to the channel's format while a
// region is filled, with the same looping rules as a source in the
// channel's own format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

// The raw sample data of one source, pass by pass.
class ISoundPass {
 public:
  virtual ~ISoundPass() = default;
  // Up to `count` bytes of the current pass: > 0 bytes read, 0 at its end,
  // -1 on a read or decode error (the source is then finished).
  virtual int64_t ReadSource(uint8_t* buffer, uint32_t count) = 0;
  // Back to the start for the next pass; false when that is not possible.
  virtual bool Rewind() = 0;
};

class CSoundConverter {
 public:
  // False when the conversion is not possible.
  bool Open(const platform::AudioFormat& source, const platform::AudioFormat& target);
  void Close();
  bool IsOpen() const { return converter_ != nullptr; }

  // Fills `length` bytes with converted frames. At the end of a pass the
  // loop count goes down (unless it is 0 or 255) and, while it is not 0,
  // the next pass follows without a gap. After the last pass the rest is
  // silence. True when this fill produced anything.
  bool Fill(uint8_t* region, uint32_t length, uint8_t& loop, ISoundPass& source);

  // The last pass has ended and everything converted was delivered.
  bool Finished() const;

 private:
  std::unique_ptr<platform::IAudioConverter> converter_;
  platform::AudioFormat source_, target_;
  std::vector<uint8_t> input_;  // source bytes of a frame not yet complete
  std::vector<uint8_t> chunk_;
  uint64_t passBytes_ = 0;      // source bytes since the last rewind
  bool ended_ = false;
};
