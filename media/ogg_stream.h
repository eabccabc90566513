// An Ogg Vorbis stream decoded by libvorbisfile, from a loose file or from a
// whole file held by a CMemorySource, filling buffer regions with loops.
// Streams in the channel's own format are delivered as decoded; others
// (another rate or channel count) are converted.
#pragma once

#include <cstdint>
#include <memory>

#include "media/disk_file.h"
#include "media/memory_source.h"
#include "media/sound_converter.h"
#include "platform/platform.h"

class COggStream : private ISoundPass {
 public:
  // Decodes for buffers of `target` (16-bit PCM).
  explicit COggStream(const platform::AudioFormat& target = {});
  ~COggStream();
  COggStream(const COggStream&) = delete;
  COggStream& operator=(const COggStream&) = delete;

  // A loose file (no alias expansion). False when it cannot be opened, is
  // no Vorbis stream, or has a format that cannot be converted or a rate
  // or channel count beyond SourceFormatAllowed (OpenMemory likewise).
  [[nodiscard]] bool OpenFile(const char* name);
  // The decoder reads the source and frees its data when it is closed.
  [[nodiscard]] bool OpenMemory(CMemorySource* source);
  void Close();
  bool IsOpen() const;

  // Decodes up to `length` bytes of 16-bit little-endian PCM: the bytes
  // decoded (fewer at the end of the stream), or -1 after a decode error,
  // which also ends the stream for good.
  int32_t ReadPcm(uint8_t* region, uint32_t length);
  // Fills the region, wrapping to the start as often as the loop count asks
  // (0 and 1 once, 2..254 that often, 255 for ever), silence after the last
  // end. True when this fill decoded anything.
  bool ReadOgg(uint8_t* region, uint32_t length, uint8_t& loop);

  bool Converting() const { return converter_.IsOpen(); }
  // The stream's own format (valid while open).
  platform::AudioFormat SourceFormat() const;


 private:
  // libvorbisfile's decoder, kept out of this header.
  struct Decoder;

  bool FinishOpen();
  int64_t ReadSource(uint8_t* buffer, uint32_t count) override;
  [[nodiscard]] bool Rewind() override;

  std::unique_ptr<Decoder> decoder_;
  platform::AudioFormat target_;
  CDiskFile file_;
  CSoundConverter converter_;
  bool cleared_ = false;      // the decoder was cleared after an error
  uint64_t passBytes_ = 0;    // bytes decoded since the last rewind
};
