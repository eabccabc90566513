/*
 * Finds the format and data chunks of a WAV and feeds its samples into buffer regions, looping as
 * asked. OpenWave records where the data starts and how much is usable, and opens the converter
 * only if the source format differs from the target. ReadWave then either copies bytes directly or
 * lets the converter pull them back through ReadSource and Rewind. Both paths share wavePosition,
 * a byte offset inside the data chunk, and closing the file is how the end of playback is
 * remembered.
 */
#include "media/wave_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"

namespace {

constexpr uint8_t kLoopForever = 255;
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kFormatBytes = 16;      // the common part of a format chunk
constexpr uint32_t kExtensibleBytes = 40;  // with the sub-format

}  // namespace

int64_t FindChunk(CDiskFile& file, const char* id) {
  // Each search restarts at the top, so the order of the chunks in the file does not matter.
  if (file.Seek(0, platform::SeekOrigin::Begin) < 0) return 0;
  uint8_t header[8];
  if (file.Read(header, 8, 0) != 8 || std::memcmp(header, "RIFF", 4) != 0) return 0;
  uint8_t form[4];
  if (file.Read(form, 4, 0) != 4) return -1;
  for (;;) {
    if (file.Read(header, 8, 0) != 8) return -1;
    CByteReader r(header + 4, 4);
    uint32_t size = r.U32();
    if (std::memcmp(header, id, 4) == 0) return size;
    // Chunk bodies are padded to an even length.
    int64_t skip = static_cast<int64_t>(size) + (size & 1);
    if (file.Seek(skip, platform::SeekOrigin::Current) < 0) return -1;
  }
}

WaveFormat ReadWaveFormat(CDiskFile& file) {
  WaveFormat result;
  int64_t size = FindChunk(file, "fmt ");
  // The comparison is done in 64 bits signed, so the 0 and -1 that FindChunk returns on failure
  // also end here.
  if (size < kFormatBytes) return result;
  uint8_t body[kExtensibleBytes] = {};
  uint32_t want = static_cast<uint32_t>(std::min<int64_t>(size, kExtensibleBytes));
  uint32_t got = file.Read(body, want, 0);
  if (got < kFormatBytes) return result;
  CByteReader r(body, got);
  uint16_t tag = r.U16();
  uint16_t channels = r.U16();
  uint32_t rate = r.U32();
  r.U32();  // average bytes per second: follows from the rest
  r.U16();  // block align: likewise
  uint16_t bits = r.U16();
  if (tag == kTagExtensible && got >= kExtensibleBytes) {
    // The reads so far consumed 16 bytes; 8 more lead to offset 24, where the sub-format begins.
    r.Skip(8);  // extra size, valid bits, speaker mask
    tag = r.U16();  // the sub-format GUID starts with the format tag
  }
  // Set even for formats that get refused, so OpenWave can tell an unplayable format from a
  // missing one.
  result.present = true;
  result.tag = tag;
  result.format.rate = rate;
  result.format.channels = channels;
  // An unknown combination leaves format.type at its default, S16, so the type alone cannot show
  // the failure.
  bool typeKnown = true;
  if (tag == kTagPcm && bits == 8)
    result.format.type = platform::SampleType::U8;
  else if (tag == kTagPcm && bits == 16)
    result.format.type = platform::SampleType::S16;
  else if (tag == kTagPcm && bits == 24)
    result.format.type = platform::SampleType::S24;
  else if (tag == kTagPcm && bits == 32)
    result.format.type = platform::SampleType::S32;
  else if (tag == kTagFloat && bits == 32)
    result.format.type = platform::SampleType::F32;
  else
    typeKnown = false;
  result.supported = typeKnown && SourceFormatAllowed(result.format);
  return result;
}

bool CWaveReader::OpenWave(const char* name) {
  Close();
  if (!file_.Open(name, "r")) return false;
  format_ = ReadWaveFormat(file_);
  const platform::AudioFormat source = format_.present ? format_.format : target_;
  if (format_.present && !format_.supported) {
    Close();
    return false;
  }
  int64_t size = FindChunk(file_, "data");
  // A move by 0 only asks for the position, which FindChunk left at the first sample byte.
  int64_t start = file_.Seek(0, platform::SeekOrigin::Current);
  if (size <= 0 || start < 0) {
    Close();
    return false;
  }
  // What the file really holds, in whole frames.
  int64_t present = std::max<int64_t>(0, static_cast<int64_t>(file_.size) - start);
  size = std::min(size, present);
  // With 4-byte frames, 1003 bytes become 1000, so a loop never restarts in the middle of a frame.
  size -= size % source.BytesPerFrame();
  if (size <= 0) {
    Close();
    return false;
  }
  if (!(source == target_) && !converter_.Open(source, target_)) {
    Close();
    return false;
  }
  file_.waveDataStart = static_cast<uint32_t>(start);
  file_.waveDataSize = static_cast<uint32_t>(size);
  file_.wavePosition = 0;
  return true;
}

bool CWaveReader::SeekWave(uint32_t position) {
  if (!file_.IsOpen()) return false;
  file_.wavePosition = position;
  return file_.Seek(static_cast<int64_t>(file_.waveDataStart) + position, platform::SeekOrigin::Begin) >= 0;
}

void CWaveReader::Close() {
  file_.Close();
  converter_.Close();
  format_ = WaveFormat{};
}

// Returns true because this fill still counts as played; the next one finds the file closed and
// returns false.
bool CWaveReader::EndShort(uint8_t* rest, uint32_t restLength) {
  std::memset(rest, 0, restLength);
  Close();
  return true;
}

bool CWaveReader::ReadWave(uint8_t* region, uint32_t length, uint8_t& loop) {
  if (!region) return false;
  if (!file_.IsOpen()) {
    std::memset(region, 0, length);
    return false;
  }
  if (converter_.IsOpen()) {
    bool status = converter_.Fill(region, length, loop, *this);
    // Closing here makes the next fill report the end, as on the direct path.
    if (converter_.Finished()) Close();
    return status;
  }

  const uint32_t size = file_.waveDataSize;
  if (!SeekWave(file_.wavePosition)) return EndShort(region, length);
  // The strict comparison sends data that ends exactly at the region's end to the code below, so
  // the last pass closes the file in this fill and not one later. The 64-bit sum cannot wrap.
  if (static_cast<uint64_t>(file_.wavePosition) + length < size) {
    uint32_t n = file_.Read(region, length, 0);
    file_.wavePosition += n;
    if (n < length) return EndShort(region + n, length - n);
    return true;
  }

  // The data ends inside this region.
  uint32_t first = size - file_.wavePosition;
  uint32_t n = file_.Read(region, first, 0);
  if (n < first) return EndShort(region + n, length - n);
  uint8_t* p = region + first;
  uint32_t remaining = length - first;
  for (;;) {
    // The caller's count drops at each end of the data, and 0 and 1 both stop at the first. With
    // 30 bytes of data, position 10, a 100-byte region and loop 3, the fill is 20, 30 and 30
    // bytes, then 20 of silence.
    if (loop != 0 && loop != kLoopForever) --loop;
    if (loop == 0) {
      // The last pass has ended.
      std::memset(p, 0, remaining);
      Close();
      return true;
    }
    if (!SeekWave(0)) return EndShort(p, remaining);
    uint32_t take = std::min(remaining, size);
    n = file_.Read(p, take, 0);
    file_.wavePosition = n;
    if (n < take) return EndShort(p + n, remaining - n);
    p += n;
    remaining -= n;
    // Data shorter than the rest of the region wraps again.
    if (remaining == 0) return true;
  }
}

// Gives the converter at most what is left of this pass: 0 means the pass has ended, -1 that the
// file is closed or reading failed.
int64_t CWaveReader::ReadSource(uint8_t* buffer, uint32_t count) {
  if (!file_.IsOpen()) return -1;
  uint32_t left = file_.waveDataSize - file_.wavePosition;
  uint32_t take = std::min(count, left);
  if (take == 0) return 0;
  if (!SeekWave(file_.wavePosition)) return -1;
  uint32_t n = file_.Read(buffer, take, 0);
  if (n == 0) return -1;
  file_.wavePosition += n;
  return n;
}

bool CWaveReader::Rewind() {
  // No seek is needed, since ReadSource seeks to wavePosition before it reads.
  file_.wavePosition = 0;
  return file_.IsOpen();
}
