// Brings a source whose PCM format differs from its channel's (another
// rate, channel count or sample size) to the channel's format while a
// region is filled, with the same looping rules as a source in the
// channel's own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

// What a sound file's header may claim. Beyond these the header is taken
// for a lie and the sound is refused, like a compressed one: a claimed
// rate of 1 Hz would otherwise stretch every source byte 44100 times.
constexpr uint32_t kMinSourceRate = 1000;
constexpr uint32_t kMaxSourceRate = 384000;
constexpr uint16_t kMaxSourceChannels = 8;

constexpr bool SourceFormatAllowed(const platform::AudioFormat& f) {
  return f.rate >= kMinSourceRate && f.rate <= kMaxSourceRate && f.channels >= 1 &&
         f.channels <= kMaxSourceChannels;
}

// The raw sample data of one source, pass by pass.
class ISoundPass {
 public:
  virtual ~ISoundPass() = default;
  // Up to `count` bytes of the current pass: > 0 bytes read, 0 at its end,
  // -1 on a read or decode error (the source is then finished).
  virtual int64_t ReadSource(uint8_t* buffer, uint32_t count) = 0;
  // Back to the start for the next pass; false when that is not possible.
  [[nodiscard]] virtual bool Rewind() = 0;
};

class CSoundConverter {
 public:
  // Source bytes read at a time.
  static constexpr uint32_t kChunkBytes = 8192;

  // False when the conversion is not possible (or the source format is not
  // allowed, see SourceFormatAllowed).
  [[nodiscard]] bool Open(const platform::AudioFormat& source, const platform::AudioFormat& target);
  void Close();
  bool IsOpen() const { return converter_ != nullptr; }

  // Fills `length` bytes with converted frames. At the end of a pass the
  // loop count goes down (unless it is 0 or 255) and, while it is not 0,
  // the next pass follows without a gap. After the last pass the rest is
  // silence. True when this fill produced anything.
  //
  // The conversion goes in steps: each takes only as many source frames as
  // the rest of the region needs, so what is held between fills stays near
  // one chunk of source and a few output frames, whatever the rates.
  bool Fill(uint8_t* region, uint32_t length, uint8_t& loop, ISoundPass& source);

  // The last pass has ended and everything converted was delivered.
  bool Finished() const;

  // Bytes held between fills: source bytes not yet converted and converted
  // bytes not yet delivered.
  size_t HeldBytes() const;

 private:
  // Source frames that give about `outFrames` output frames.
  uint32_t SourceFramesFor(uint32_t outFrames) const;

  std::unique_ptr<platform::IAudioConverter> converter_;
  platform::AudioFormat source_, target_;
  std::vector<uint8_t> input_;  // source bytes read and not yet converted
  size_t inputHead_ = 0;        // the first of them
  std::vector<uint8_t> chunk_;
  uint64_t passBytes_ = 0;      // source bytes since the last rewind
  bool ended_ = false;
};
