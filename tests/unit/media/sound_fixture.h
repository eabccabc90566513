// Test rig for the sound code: a virtual clock that streaming threads sleep
// on, a mixer that records every mixed frame, a recording message queue,
// and builders for WAV and Ogg Vorbis files.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/archive_table.h"
#include "media/sound_channel.h"
#include "platform/audio_mixer.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace soundtest {

// Virtual time: the creating thread moves it; attached threads that sleep
// on it wake in order, and time only moves while all of them sleep.
class CTestClock : public platform::IClock {
 public:
  CTestClock() : driver_(std::this_thread::get_id()) {}

  uint64_t Now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  uint32_t TickCount() override { return static_cast<uint32_t>(Now()); }

  // The driver's own sleep becomes AdvanceTo, because no other thread would move the time it waits
  // for; a rig therefore has to be built on the thread that runs the test. Other threads register
  // a wake time and block until now_ reaches it.
  void Sleep(uint32_t ms) override {
    if (std::this_thread::get_id() == driver_) {
      AdvanceTo(Now() + ms);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const bool attached = Attached() == this;
    const uint64_t wake = now_ + ms;
    auto it = wakes_.insert(wake);
    if (attached) --running_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= wake; });
    // The entry goes away and running_ goes back up under one lock. Until then the due entry keeps
    // Quiescent false, so the driver cannot step over a sleeper that has not woken up yet.
    wakes_.erase(it);
    if (attached) ++running_;
    changed_.notify_all();
  }

  void AttachThread() override {
    // The driver stays out of running_; if it were counted, AdvanceTo would wait for itself to
    // sleep and hang.
    if (std::this_thread::get_id() == driver_) return;
    Attached() = this;
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }
  void DetachThread() override {
    if (Attached() != this) return;
    Attached() = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_all();
  }

  // Moves time from one wake to the next. With now_ at 0, sleepers due at 10 and 25 and a target
  // of 20, it stops at 10, lets that thread run until it sleeps again, then goes on to 20 and
  // leaves the other asleep.
  void AdvanceTo(uint64_t t) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A running thread may be about to register an earlier wake than those in the set, so the
      // set is read after the attached threads have gone to sleep.
      changed_.wait(lock, [this] { return Quiescent(); });
      uint64_t next = t;
      if (!wakes_.empty()) next = std::min(next, *wakes_.begin());
      if (next > now_) now_ = next;
      changed_.notify_all();
      // Threads woken at this instant finish their work here, so a caller returning from AdvanceTo
      // sees the results of what was due up to t.
      changed_.wait(lock, [this] { return Quiescent(); });
      if (now_ >= t) return;
    }
  }
  void AdvanceBy(uint64_t ms) { AdvanceTo(Now() + ms); }

 private:
  static const CTestClock*& Attached() {
    thread_local const CTestClock* attached = nullptr;
    return attached;
  }
  // running_ alone is not enough: right after time reaches 10, a sleeper due at 10 is still
  // uncounted. Its entry, not greater than now_, marks it as about to run.
  bool Quiescent() const { return running_ == 0 && (wakes_.empty() || *wakes_.begin() > now_); }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id driver_;
  uint64_t now_ = 0;
  int running_ = 0;
  std::multiset<uint64_t> wakes_;
};

// Every mixed stereo frame.
class CMemoryCapture : public platform::IAudioCapture {
 public:
  void Write(const int16_t* samples, size_t frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.insert(samples_.end(), samples, samples + frames * 2);
  }
  std::vector<int16_t> Samples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
};

class CRecordingQueue : public platform::IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back({message, wParam, lParam});
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(platform::Message*) override { return false; }
  bool Get(platform::Message*, uint32_t) override { return false; }

  // The lParams of WM_SOUNDNOTIFY for one channel, in order.
  std::vector<intptr_t> Notifications(uintptr_t channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<intptr_t> out;
    for (const auto& m : posted_)
      if (m.message == platform::WM_SOUNDNOTIFY && m.wParam == channel) out.push_back(m.lParam);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::Message> posted_;
};

// A device factory over one recording mixer; it may also refuse.
class CTestAudio : public platform::IAudioDeviceFactory {
 public:
  std::unique_ptr<platform::IAudioDevice> CreateAudioDevice() override {
    // The flags are read at the moment a device is requested, so a test must set them before it
    // builds the manager.
    if (noDevice) return nullptr;
    auto device = platform::CreateMixerDevice(mixer);
    if (!refuseCooperation && !refuseBuffers) return device;
    return std::make_unique<CRefusingDevice>(std::move(device), refuseCooperation, refuseBuffers);
  }

  std::shared_ptr<platform::CAudioMixer> mixer;
  bool noDevice = false;
  bool refuseCooperation = false;
  bool refuseBuffers = false;

 private:
  class CRefusingDevice : public platform::IAudioDevice {
   public:
    CRefusingDevice(std::unique_ptr<platform::IAudioDevice> inner, bool cooperation, bool buffers)
        : inner_(std::move(inner)), cooperation_(cooperation), buffers_(buffers) {}
    bool SetCooperativeLevel(platform::IWindow* w, bool e) override {
      return !cooperation_ && inner_->SetCooperativeLevel(w, e);
    }
    std::unique_ptr<platform::IAudioBuffer> CreateBuffer(const platform::AudioFormat& f, uint32_t b) override {
      return buffers_ ? nullptr : inner_->CreateBuffer(f, b);
    }

   private:
    std::unique_ptr<platform::IAudioDevice> inner_;
    bool cooperation_, buffers_;
  };
};

// Everything a sound manager or channel needs, wired together.
struct CSoundRig {
  // The members are already constructed when this body runs, so their addresses can be handed to
  // the mixer and the services.
  CSoundRig() {
    audio.mixer = platform::CAudioMixer::CreateClocked(clock, &capture);
    services.clock = &clock;
    services.queue = &queue;
    services.messageBox = &boxes;
    services.files = &files;
  }

  // The capture up to now.
  std::vector<int16_t> Heard() {
    audio.mixer->CatchUp();
    return capture.Samples();
  }

  // Clock and capture are declared before audio and so are destroyed after it, which keeps them
  // alive while the factory still holds the mixer that uses them.
  CTestClock clock;
  CMemoryCapture capture;
  CTestAudio audio;
  CRecordingQueue queue;
  CRecordingMessageBox boxes;
  CArchiveTable files;
  SoundServices services;
};

// 44.1 frames per millisecond, rounded down after the division: 20 ms gives 882 and 1 ms gives 44.
constexpr uint32_t FramesAt(uint64_t ms) { return static_cast<uint32_t>(ms * 441 / 10); }

// The left channel of a stereo capture.
inline std::vector<int16_t> Left(const std::vector<int16_t>& stereo) {
  std::vector<int16_t> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
  return out;
}

// Index of the first and one past the last nonzero sample; {0, 0} when all
// are zero.
inline std::pair<size_t, size_t> Span(const std::vector<int16_t>& s) {
  size_t first = 0;
  while (first < s.size() && s[first] == 0) ++first;
  // Covers empty input as well, and keeps the backward scan from running below index 0. Zeros
  // inside the sound stay in the span: {0, 0, 5, 0, 7, 0} gives {2, 5}.
  if (first == s.size()) return {0, 0};
  size_t last = s.size();
  while (s[last - 1] == 0) --last;
  return {first, last};
}

// Mean square of samples [from, to).
inline double Energy(const std::vector<int16_t>& s, size_t from, size_t to) {
  // A range past the end is cut to the samples there are, and an empty one yields 0 instead of
  // dividing by zero. Whole cycles of a sine with amplitude 12000 come out near 7.2e7.
  to = std::min(to, s.size());
  if (from >= to) return 0;
  double e = 0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(s[i]) * s[i];
  return e / static_cast<double>(to - from);
}

// Distinct nonzero sample values, so that a misplaced or missing sample
// shows.
inline std::vector<int16_t> Ramp(size_t n, int seed = 1) {
  std::vector<int16_t> v(n);
  // Values run from 100 to 20099, so none is zero or overflows. 37 shares no factor with 20000, so
  // values repeat only after 20000 samples. Seed 1 starts with 201 and 238, seed 7 with 807.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(((i * 37 + static_cast<size_t>(seed) * 101) % 20000) + 100);
  return v;
}

inline std::vector<int16_t> Sine(size_t frames, int channels, double hz, uint32_t rate = 44100,
                                 double amplitude = 12000) {
  std::vector<int16_t> v(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
  return v;
}

inline std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string out(samples.size() * 2, '\0');
  for (size_t i = 0; i < samples.size(); ++i) {
    out[2 * i] = static_cast<char>(static_cast<uint16_t>(samples[i]) & 0xFF);
    out[2 * i + 1] = static_cast<char>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return out;
}

inline std::string U32Le(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string U16Le(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A chunk with its pad byte; `size` overrides the size field.
inline std::string Chunk(const char* id, const std::string& body, int64_t size = -1) {
  std::string c(id, 4);
  // The size counts the body without the pad byte: a body of 5 bytes writes 5 but takes 14 bytes
  // with its header and padding. A negative argument means the real size.
  c += U32Le(size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  c += body;
  if (body.size() & 1) c += '\0';
  return c;
}

inline std::string FormatChunk(uint16_t channels = 1, uint32_t rate = 44100, uint16_t bits = 16, uint16_t tag = 1) {
  std::string f = U16Le(tag) + U16Le(channels) + U32Le(rate) + U32Le(rate * channels * bits / 8) +
                  U16Le(static_cast<uint16_t>(channels * bits / 8)) + U16Le(bits);
  return Chunk("fmt ", f);
}

inline std::string Riff(const std::string& chunks) { return "RIFF" + U32Le(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

inline std::string Wav(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 44100) {
  return Riff(FormatChunk(channels, rate) + Chunk("data", Pcm16(samples)));
}

// Ogg Vorbis of interleaved 16-bit samples.
inline std::string EncodeOgg(const std::vector<int16_t>& interleaved, int channels, long rate = 44100,
                             float quality = 0.4f) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    ADD_FAILURE() << "vorbis_encode_init_vbr";
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number; a random one would make the same samples encode to different bytes.
  ogg_stream_init(&os, 1234);
  std::string out;
  ogg_page og;
  ogg_packet op, comm, code;
  auto writePage = [&] {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
  };
  // The three header packets come first, and flushing forces them out before any audio packet is
  // added, so that audio data starts on a fresh page as the format requires.
  vorbis_analysis_headerout(&vd, &vc, &op, &comm, &code);
  ogg_stream_packetin(&os, &op);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og)) writePage();

  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next round has n at 0, which tells the encoder
    // that the input has ended.
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = interleaved[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          writePage();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Pageout hands over pages once they are full enough, so what remains is flushed here. Setting
    // eos in any case ends the loop even if no page carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        writePage();
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  // The block refers to the encoder state and the state to vi, so they are cleared in that order
  // and vi goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace soundtest
