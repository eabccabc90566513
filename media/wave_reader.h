// WAV sample data streamed from a channel's CDiskFile: the RIFF chunk walk,
// opening at the data chunk, and filling buffer regions with loops. Files in
// the channel's own format are copied byte for byte; others (another rate,
// channel count or sample size, as the format chunk says) are converted.
#pragma once

#include <cstdint>

#include "media/disk_file.h"
#include "media/sound_converter.h"
#include "platform/platform.h"

// Seeks to the start of the file and walks its RIFF chunks: the size of the
// first chunk with the four-letter id, the file then standing at its body;
// 0 when the file is not RIFF, -1 when no such chunk follows.
int64_t FindChunk(CDiskFile& file, const char* id);

// The format chunk of a WAV. `present` is false when the file has none (or
// one too short to hold a format), and the sample data is then taken to be
// in the channel's format.
struct WaveFormat {
  bool present = false;
  // Integer PCM of 8, 16, 24 or 32 bits, or 32-bit float, at a rate and
  // channel count SourceFormatAllowed takes.
  bool supported = false;
  uint16_t tag = 0;
  platform::AudioFormat format;
};

// The format chunk of an open file, read from the chunk walk.
WaveFormat ReadWaveFormat(CDiskFile& file);

class CWaveReader : private ISoundPass {
 public:
  // The reader streams from `file` (the channel's) into buffers of `target`.
  explicit CWaveReader(CDiskFile& file, const platform::AudioFormat& target = {})
      : file_(file), target_(target) {}
  // The buffer format of the files opened from now on.
  void SetTarget(const platform::AudioFormat& target) { target_ = target; }

  // Opens a loose file (no alias expansion) at its sample data. False when
  // it cannot be opened, is not RIFF, has no or an empty data chunk, or has
  // a format that cannot be played (compressed WAVs, rates or channel
  // counts beyond SourceFormatAllowed); the file is closed then. A data
  // chunk claiming more than the file holds is cut to it.
  [[nodiscard]] bool OpenWave(const char* name);
  // wavePosition = position, and the file stands there. False when closed.
  [[nodiscard]] bool SeekWave(uint32_t position);
  // Fills the region from the sample data; see the loop counts of the
  // sound channels (0 and 1 once, 2..254 that often, 255 for ever). The fill
  // that reaches the last end returns true with silence after the last
  // sample and closes the file; a fill on a closed file is silence and
  // returns false.
  [[nodiscard]] bool ReadWave(uint8_t* region, uint32_t length, uint8_t& loop);
  void Close();

  bool Converting() const { return converter_.IsOpen(); }
  const WaveFormat& Format() const { return format_; }

 private:
  int64_t ReadSource(uint8_t* buffer, uint32_t count) override;
  [[nodiscard]] bool Rewind() override;
  // A read that came short of what the data chunk promised: the data ends
  // there.
  bool EndShort(uint8_t* rest, uint32_t restLength);

  CDiskFile& file_;
  platform::AudioFormat target_;
  WaveFormat format_;
  CSoundConverter converter_;
};
