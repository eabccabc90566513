/*
 * Decodes Ogg Vorbis data to 16-bit PCM, with libvorbisfile taking its input through callbacks.
 * Both ways of opening end in FinishOpen, which compares the stream's format with the target:
 * equal formats are decoded straight into the region, others go through converter_, which calls
 * back into ReadSource and Rewind. Either way the bytes come from ReadPcm. After a decode error,
 * reads and rewinds fail until the next open.
 */
#include "media/ogg_stream.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

struct COggStream::Decoder {
  OggVorbis_File file{};
  // Null means closed: IsOpen, ReadPcm, Rewind and Close all test it.
  vorbis_info* info = nullptr;
};

namespace {

constexpr uint8_t kLoopForever = 255;
// Holes (lost or damaged pages) are skipped; this many in a row count as a
// broken stream.
constexpr int kMaxHoles = 64;

// libvorbisfile's reads of a loose file.
size_t FileRead(void* buffer, size_t elementSize, size_t count, void* source) {
  auto* file = static_cast<CDiskFile*>(source);
  if (!file) return static_cast<size_t>(-1);
  size_t n = elementSize * count;
  if (elementSize != 0 && n / elementSize != count) return 0;
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  return file->Read(buffer, static_cast<uint32_t>(n), 0);
}

int FileSeek(void* source, ogg_int64_t offset, int origin) {
  auto* file = static_cast<CDiskFile*>(source);
  if (!file) return -1;
  platform::SeekOrigin o;
  switch (origin) {
    case 0: o = platform::SeekOrigin::Begin; break;
    case 1: o = platform::SeekOrigin::Current; break;
    case 2: o = platform::SeekOrigin::End; break;
    default: return -1;
  }
  // Seek gives back a position, which FileTell relies on, while libvorbisfile expects fseek's
  // convention of 0 for success.
  return file->Seek(offset, o) < 0 ? -1 : 0;
}

// Runs from inside ov_clear, so clearing the decoder is what closes the loose file.
int FileClose(void* source) {
  auto* file = static_cast<CDiskFile*>(source);
  if (!file) return -1;
  file->Close();
  return 0;
}

long FileTell(void* source) {
  auto* file = static_cast<CDiskFile*>(source);
  if (!file || !file->IsOpen()) return -1;
  return static_cast<long>(file->Seek(0, platform::SeekOrigin::Current));
}

}  // namespace

COggStream::COggStream(const platform::AudioFormat& target)
    : decoder_(std::make_unique<Decoder>()), target_(target) {}

COggStream::~COggStream() { Close(); }

bool COggStream::IsOpen() const { return decoder_->info != nullptr; }

bool COggStream::OpenFile(const char* name) {
  Close();
  if (!file_.Open(name, "r")) return false;
  const ov_callbacks callbacks = {&FileRead, &FileSeek, &FileClose, &FileTell};
  if (ov_open_callbacks(&file_, &decoder_->file, nullptr, 0, callbacks) != 0) {
    // A failed ov_open_callbacks leaves the source to its caller and does not call FileClose, so
    // the file is closed here.
    file_.Close();
    return false;
  }
  return FinishOpen();
}

bool COggStream::OpenMemory(CMemorySource* source) {
  Close();
  if (!source) return false;
  const ov_callbacks callbacks = {&CMemorySource::Read, &CMemorySource::Seek, &CMemorySource::Close,
                                  &CMemorySource::Tell};
  if (ov_open_callbacks(source, &decoder_->file, nullptr, 0, callbacks) != 0) return false;
  return FinishOpen();
}

bool COggStream::FinishOpen() {
  cleared_ = false;
  passBytes_ = 0;
  decoder_->info = ov_info(&decoder_->file, -1);
  if (!decoder_->info) {
    // Close would skip ov_clear while info is null, so the decoder is cleared here directly.
    ov_clear(&decoder_->file);
    return false;
  }
  const platform::AudioFormat source = SourceFormat();
  if (!SourceFormatAllowed(source) || (!(source == target_) && !converter_.Open(source, target_))) {
    Close();
    return false;
  }
  return true;
}

void COggStream::Close() {
  if (decoder_->info && !cleared_) ov_clear(&decoder_->file);
  decoder_->info = nullptr;
  cleared_ = false;
  converter_.Close();
}

platform::AudioFormat COggStream::SourceFormat() const {
  platform::AudioFormat f;
  if (const vorbis_info* info = decoder_->info) {
    f.rate = info->rate > 0 ? static_cast<uint32_t>(info->rate) : 0;
    f.channels = info->channels > 0 ? static_cast<uint16_t>(info->channels) : 0;
  }
  f.type = platform::SampleType::S16;
  return f;
}

int32_t COggStream::ReadPcm(uint8_t* region, uint32_t length) {
  if (!decoder_->info || cleared_) return -1;
  uint32_t done = 0;
  int holes = 0;
  while (done < length) {
    int bitstream = 0;
    uint32_t want = length - done;
    long n = ov_read(&decoder_->file, reinterpret_cast<char*>(region + done), static_cast<int>(want), 0, 2, 1,
                     &bitstream);
    if (n == 0) break;
    if (n == OV_HOLE && ++holes <= kMaxHoles) continue;
    if (n < 0 || static_cast<unsigned long>(n) > want) {
      // Clearing releases the source at once; cleared_ then keeps Close from clearing again and
      // makes ReadPcm and Rewind refuse. Bytes already decoded in this call go unreported, so
      // ReadOgg overwrites them with silence.
      ov_clear(&decoder_->file);
      cleared_ = true;
      return -1;
    }
    holes = 0;
    done += static_cast<uint32_t>(n);
  }
  passBytes_ += done;
  return static_cast<int32_t>(done);
}

bool COggStream::ReadOgg(uint8_t* region, uint32_t length, uint8_t& loop) {
  if (length == 0) return true;
  if (!region) return false;
  if (converter_.IsOpen()) return converter_.Fill(region, length, loop, *this);

  uint8_t* p = region;
  uint32_t left = length;
  for (;;) {
    int32_t n = ReadPcm(p, left);
    if (n < 0) break;  // broken stream: it ends here
    // A short read means the pass has ended. With 1000 bytes wanted, 600 left in the stream and
    // loop at 2, the first read gives 600, loop drops to 1, and after the rewind 400 more fill the
    // region. A pass that ends exactly with the region is noticed by the next fill, whose first
    // read gives 0.
    if (static_cast<uint32_t>(n) == left) return true;
    left -= static_cast<uint32_t>(n);
    p += n;
    if (loop != 0 && loop != kLoopForever) --loop;
    if (loop == 0) break;
    // A stream that gives nothing after a rewind would loop for ever.
    if (passBytes_ == 0 || !Rewind()) break;
  }
  std::memset(p, 0, left);
  return left < length;
}

int64_t COggStream::ReadSource(uint8_t* buffer, uint32_t count) { return ReadPcm(buffer, count); }

bool COggStream::Rewind() {
  if (!decoder_->info || cleared_) return false;
  if (ov_time_seek(&decoder_->file, 0.0) != 0) return false;
  // Counting restarts so that ReadOgg can tell whether the new pass gave anything.
  passBytes_ = 0;
  return true;
}
