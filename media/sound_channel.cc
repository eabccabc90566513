/*
 * Streams a wave file or an Ogg stream through a looping buffer. PlayWave and PlayOgg fill all
 * segments on the calling thread, then start StreamThread, which calls Service to refill the
 * segments the play cursor has left and sleeps in between as long as IdleIntervals allows. The
 * play ends when the cursor reaches a segment that got no data, or when Stop asks. Stop joins the
 * thread before the source is closed or replaced, since the thread reads it without a lock.
 */
#include "media/sound_channel.h"

#include <cmath>
#include <new>

#include "media/ogg_stream.h"

namespace {
constexpr uint8_t kStatusData = 1;
constexpr uint8_t kStatusEnded = 0;
}  // namespace

CSoundChannel::CSoundChannel(platform::IAudioDevice* device_, const SoundServices& services, uint8_t index_)
    : device(device_), index(index_), services_(services), wave_(waveFile) {}

CSoundChannel::~CSoundChannel() {
  if (thread_.joinable()) Stop();
}

bool CSoundChannel::CreateBuffer(uint32_t rate, uint16_t channels, uint16_t bits) {
  buffer.reset();
  bufferBytes = 0;
  format_ = platform::AudioFormat{rate, channels, bits == 8 ? platform::SampleType::U8 : platform::SampleType::S16};
  const uint64_t average = static_cast<uint64_t>(bits / 8) * channels * rate;
  // The cap keeps two seconds well within 32 bits. 44100 Hz, stereo, 16 bits gives 176400 bytes a
  // second, a buffer of 352800 and segments of 44100.
  if (device && (bits == 8 || bits == 16) && average > 0 && average <= (1u << 26)) {
    // Memory that cannot be had is one more failed creation.
    try {
      buffer = device->CreateBuffer(format_, static_cast<uint32_t>(2 * average));
    } catch (const std::bad_alloc&) {
      buffer.reset();
    }
  }
  if (!buffer) {
    if (services_.messageBox)
      services_.messageBox->Show("\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73",
                                 "Error", platform::MB_OK);  // バッファの作成に失敗
    return false;
  }
  bufferBytes = static_cast<uint32_t>(2 * average);
  wave_.SetTarget(format_);
  return true;
}

int32_t CSoundChannel::VolumeToAttenuation(int32_t v, int32_t g) {
  // Volume and gain are percentages of amplitude that multiply.
  const double x = static_cast<double>(g) * v * 0.01;
  if (g == 0 || x <= 0) return platform::kAudioVolumeSilence;
  if (x >= 100) return platform::kAudioVolumeFull;
  // Hundredths of a decibel: volume 50 at gain 100 gives x = 50 and -602; volume 50 at gain 50
  // gives x = 25 and -1204.
  return static_cast<int32_t>(2000.0 * std::log10(x / 100.0));
}

bool CSoundChannel::SetVolume(int32_t v) {
  if (!buffer) return false;
  if (v >= 100) v = 100;
  volume = v;
  buffer->SetVolume(VolumeToAttenuation(v, gain));
  return true;
}

bool CSoundChannel::SetGain(int32_t g) {
  if (!buffer) return false;
  gain = g;
  return SetVolume(volume);
}

void CSoundChannel::Pause(int flag) {
  if (!buffer) return;
  if (flag)
    buffer->Stop();
  else if (playing)
    buffer->Play(true);  // an ended channel would only repeat what is left in its buffer
}

bool CSoundChannel::PlayWave(const char* name, uint8_t loop) {
  if (!buffer) return false;
  if (thread_.joinable()) Stop();
  sourceKind = kSourceWave;
  loopCount = loop;
  buffer->Stop();
  if (!wave_.OpenWave(name) || !wave_.SeekWave(0)) return false;
  buffer->SetCurrentPosition(0);
  for (int s = 0; s < kSoundSegments; ++s) segmentStatus[s] = FillSegment(s);
  currentSegment = 0;
  return StartStreaming();
}

bool CSoundChannel::PlayOgg(COggStream* stream, uint8_t loop) {
  if (!buffer) return false;
  // Stop also sets the volume to 0 and starting the stream does not raise it, so SetVolume has to
  // follow for it to be heard. The stream is borrowed and must outlive the play.
  Stop();
  loopCount = loop;
  oggStream = stream;
  sourceKind = kSourceOgg;
  for (int s = 0; s < kSoundSegments; ++s) segmentStatus[s] = FillSegment(s);
  currentSegment = 0;
  return StartStreaming();
}

bool CSoundChannel::StartStreaming() {
  thread_ = std::jthread([this](std::stop_token stop) { StreamThread(std::move(stop)); });
  // Stop relies on `playing` once a play has begun.
  started_.acquire();
  return true;
}

void CSoundChannel::Post(intptr_t what) {
  // A full queue drops the notice, as a lost window message would.
  if (services_.queue) static_cast<void>(services_.queue->Post(platform::WM_SOUNDNOTIFY, index, what));
}

void CSoundChannel::StreamThread(std::stop_token stop) {
  platform::CClockThread attached(*services_.clock);
  platform::RaiseThreadPriority();
  buffer->SetCurrentPosition(0);
  buffer->Play(true);
  Post(kSoundStarted);
  playing = 1;
  started_.release();

  intptr_t result = kSoundStopped;
  if (!stop.stop_requested()) {
    for (;;) {
      // An Ogg sound of 0.6 s, played once, puts data in segments 0 to 2, padded with silence. The
      // play ends when the cursor is found in segment 3, so the tail is heard in full.
      if (Service() == kStatusEnded) {
        result = kSoundEnded;
        break;
      }
      // The services in between would find nothing to do: the thread sleeps
      // through them, and a stop is still seen at the next one.
      const uint32_t due = services_.clock->TickCount() + IdleIntervals() * kServiceIntervalMs;
      if (!services_.clock->SleepUntil(due, kServiceIntervalMs, stop)) break;
    }
  }
  SetVolume(0);
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  // Cleared after the buffer has gone quiet and before the notice is posted, so whoever receives
  // the notice finds the channel idle.
  playing = 0;
  playing.notify_all();
  Post(result);
}

bool CSoundChannel::Stop() {
  // A stop has to be requested before the join below, which would otherwise wait for the sound to
  // end by itself, and at loop count 255 that may never happen.
  if (playing == 1) {
    thread_.request_stop();
    services_.clock->SleepWhileSet(playing, kStopPollMs);
  }
  if (thread_.joinable()) thread_.join();
  SetVolume(0);
  if (buffer) {
    services_.clock->Sleep(kStopSettleMs);
    buffer->Stop();
    buffer->SetCurrentPosition(0);
  }
  wave_.Close();
  return true;
}

uint8_t CSoundChannel::FillSegment(int segment) {
  const uint32_t size = SegmentBytes();
  void* p[2] = {};
  uint32_t n[2] = {};
  if (!buffer || !buffer->Lock(static_cast<uint32_t>(segment) * size, size, &p[0], &n[0], &p[1], &n[1]))
    return kStatusEnded;
  uint8_t status = kStatusData;
  for (int r = 0; r < 2 && status == kStatusData; ++r) {
    if (!p[r] || n[r] == 0) continue;
    // The readers count down a plain byte, so the atomic is copied out and back; the loops still
    // to go carry over to the next segment.
    uint8_t loop = loopCount;
    if (sourceKind == kSourceWave)
      status = wave_.ReadWave(static_cast<uint8_t*>(p[r]), n[r], loop) ? kStatusData : kStatusEnded;
    else if (sourceKind == kSourceOgg && oggStream)
      status = oggStream->ReadOgg(static_cast<uint8_t*>(p[r]), n[r], loop) ? kStatusData : kStatusEnded;
    loopCount = loop;
  }
  buffer->Unlock();
  return status;
}

uint8_t CSoundChannel::Service() {
  const uint32_t size = SegmentBytes();
  playPosition_ = buffer->GetCurrentPosition();
  uint32_t playSegment = size ? playPosition_ / size : 0;
  if (playSegment >= kSoundSegments) playSegment = kSoundSegments - 1;
  // With 44100-byte segments a cursor at 100000 is in segment 2. If currentSegment was 1, segment
  // 1 is refilled now and comes round again seven segments later.
  while (currentSegment != playSegment) {
    segmentStatus[currentSegment] = FillSegment(currentSegment);
    currentSegment = static_cast<uint8_t>((currentSegment + 1) % kSoundSegments);
  }
  return segmentStatus[currentSegment];
}

uint32_t CSoundChannel::IdleIntervals() const {
  const uint32_t size = SegmentBytes();
  const uint32_t block = format_.BytesPerFrame();
  if (size == 0 || block == 0 || format_.rate == 0) return 1;
  const uint32_t end = (static_cast<uint32_t>(currentSegment) + 1) * size;
  if (playPosition_ >= end) return 1;
  const uint64_t framesLeft = (end - playPosition_) / block;
  // The frames a cursor may pass in `ms`: its rate's worth, the lead, and
  // one for the rounding of a device that mixes by the millisecond.
  auto mostFrames = [this](uint64_t ms) { return (ms + kCursorLeadMs) * format_.rate / 1000 + 1; };
  // Intervals 1..n-1 are slept through only while the cursor surely stays.
  uint32_t n = 1;
  while (n < 100 && mostFrames(static_cast<uint64_t>(n) * kServiceIntervalMs) < framesLeft) ++n;
  // At 44100 Hz with a whole segment ahead, 11025 frames are left. The cursor passes at most 10805
  // in 11 intervals but perhaps 11687 in 12, so the result is 12 and the thread sleeps 240 ms.
  return n;
}
