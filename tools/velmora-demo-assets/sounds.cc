/*
 * Synthesises the demo's music, effects and voices as 16-bit samples and stores them as WAV or Ogg
 * Vorbis. The generators compute in doubles and pass each value through Clip; WavBytes or
 * EncodeOgg then turns the samples into bytes for WriteFile. WriteSounds produces a fixed set of
 * music and effects. WriteVoices reads a tab-separated list and tries Speak, which runs an
 * external synthesiser, before falling back to Babble. Generators and encoders share kRate, so a
 * sample buffer carries no rate of its own.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/velmora-demo-assets/assets.h"

extern char** environ;

namespace demo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Shifts make the bytes little-endian on any host, as WAV requires: 0x1234 becomes 34 12.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Full scale is 32000, a little under the 16-bit limit: 0.5 gives 16000, and 1.5 is held at 32000
// instead of wrapping.
int16_t Clip(double v) { return int16_t(std::clamp(v, -1.0, 1.0) * 32000); }

// Equal temperament counted from 220 Hz: 12 gives 440 Hz, -12 gives 110 Hz.
double Note(int semitone) { return 220.0 * std::pow(2.0, semitone / 12.0); }

// A soft tone with a few harmonics and an attack-release envelope.
double Tone(double f, double t, double length) {
  // The level rises over the first 20 ms and falls linearly to zero at `length`, so a note starts
  // and ends at zero without a click.
  const double env = std::min(1.0, t / 0.02) * std::max(0.0, 1.0 - t / length);
  return env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t) + 0.1 * std::sin(6 * kPi * f * t)) / 1.4;
}

// A loop of chords and a melody; its length is a whole number of beats so
// that it loops without a seam.
std::vector<int16_t> Music(const std::vector<int>& roots, const std::vector<int>& melody, double beat, double pan) {
  const int beats = int(melody.size());
  const size_t frames = size_t(beats * beat * kRate);
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const int b = int(t / beat);
    const double tb = t - b * beat;
    // Each root lasts four beats and the list wraps round: with roots {-3, 2} and eight beats,
    // beats 0 to 3 use -3 and beats 4 to 7 use 2.
    const int root = roots[(b / 4) % roots.size()];
    double chord = 0;
    // A major triad an octave below the root. Its three voices of 0.18 reach at most 0.54, which
    // leaves the lead of up to 0.35 room below clipping.
    for (int step : {0, 4, 7}) chord += 0.18 * std::sin(2 * kPi * Note(root + step - 12) * t);
    const double lead = melody[b] < 0 ? 0 : 0.35 * Tone(Note(melody[b]), tb, beat);
    out[2 * i] = Clip(chord + lead * (1 - pan));
    out[2 * i + 1] = Clip(chord * 0.9 + lead * pan);
  }
  return out;
}

std::vector<int16_t> Chime(double f, double length) {
  std::vector<int16_t> out(size_t(length * kRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    out[i] = Clip(0.6 * std::exp(-t * 6) * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * f * 2.01 * t)));
  }
  return out;
}

std::vector<int16_t> Knock(uint32_t seed) {
  CNoise noise(seed);
  std::vector<int16_t> out(size_t(0.5 * kRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    // The remainder restarts at 0.22 s. exp(-0.22 * 40) is about 0.00015, so the first knock has
    // died away by then; the cut at 0.44 s keeps a third from starting.
    const double hit = std::fmod(t, 0.22);  // two knocks
    out[i] = t < 0.44 ? Clip(std::exp(-hit * 40) * (0.7 * std::sin(2 * kPi * 90 * hit) + 0.3 * noise.Unit())) : 0;
  }
  return out;
}

// Wind: filtered noise whose loudness swells; the ends match for the loop.
std::vector<int16_t> Wind(uint32_t seed, double length) {
  CNoise noise(seed);
  std::vector<int16_t> out(size_t(length * kRate));
  double low = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    low += 0.02 * (noise.Unit() - low);
    // The gain makes one full sine cycle over `length`, between 0.8 and 3.2, and comes back to
    // about 2.0 at the end.
    out[i] = Clip(low * (2.0 + 1.2 * std::sin(2 * kPi * t / length)));
  }
  return out;
}

}  // namespace

std::string WavBytes(const std::vector<int16_t>& samples, int channels) {
  const uint32_t data = uint32_t(samples.size() * 2);
  std::string s = "RIFF";
  // This size counts what follows the field: 4 bytes of WAVE, 24 of the format chunk and 8 of the
  // data header make 36, plus the samples.
  Put32(s, 36 + data);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, kRate);
  Put32(s, kRate * channels * 2);
  Put16(s, channels * 2);
  Put16(s, 16);
  s += "data";
  Put32(s, data);
  for (int16_t v : samples) Put16(s, uint16_t(v));
  return s;
}

// Samples are interleaved, so their count must be a multiple of `channels`. Pages are appended to
// `out`, which is not cleared first. False comes only from a refused encoder setup.
bool EncodeOgg(const std::vector<int16_t>& samples, int channels, int serial, std::string* out) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, kRate, 0.1f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comment, code;
  // Vorbis needs these three header packets first, and flushing them before any audio makes the
  // audio start on a new page.
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto page = [&] { out->append(reinterpret_cast<char*>(og.header), og.header_len).append(reinterpret_cast<char*>(og.body), og.body_len); };
  while (ogg_stream_flush(&os, &og)) page();
  const size_t frames = samples.size() / channels;
  constexpr size_t kChunk = 4096;
  bool eos = false;
  for (size_t at = 0; !eos;) {
    const size_t n = std::min(kChunk, frames - at);
    if (n == 0) {
      // Writing zero frames tells libvorbis that the input has ended, so that it releases the last
      // blocks and marks the final packet.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          page();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {  // everything handed in; flush what is left
      while (ogg_stream_flush(&os, &og)) page();
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

bool WriteSounds(const Writer& w) {
  // `&=` does not short-circuit, so one failed file does not keep the later ones from being tried.
  bool ok = true;
  // BGM: stereo loops of a few seconds; the third one as Ogg.
  ok &= WriteFile(w.out / "bgm" / "m01.wav",
                  WavBytes(Music({0, 5, 7, 3}, {12, 16, 19, 16, 14, 17, 21, 17, 12, 19, 16, -1}, 0.2, 0.35), 2));
  ok &= WriteFile(w.out / "bgm" / "m02.wav",
                  WavBytes(Music({-3, 2}, {9, 12, 16, 12, 11, 14, 17, 14}, 0.3, 0.6), 2));
  std::string ogg;
  ok &= EncodeOgg(Music({0, 7, 9, 5}, {19, 16, 12, 16, 21, 19, 17, 14, 12, 16, 19, 24}, 0.35, 0.5), 2, 100, &ogg);
  ok &= WriteFile(w.out / "bgm" / "m03.ogg", ogg);
  // SE and ENV: mono.
  ok &= WriteFile(w.out / "se" / "se_001.wav", WavBytes(Chime(880, 0.6), 1));
  ok &= WriteFile(w.out / "se" / "se_002.wav", WavBytes(Knock(7), 1));
  ok &= WriteFile(w.out / "se" / "se_010.wav", WavBytes(Wind(11, 2.0), 1));
  ok &= WriteFile(w.out / "se" / "se_902.wav", WavBytes(Chime(1320, 0.15), 1));
  return ok;
}

namespace {

// A vowel-like babble with the rhythm of the text: one syllable per
// character, a pitch that falls across the line.
std::vector<int16_t> Babble(const std::string& text, double pitch, uint32_t seed) {
  size_t characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  // Empty text still gets two syllables, and long text stops at 24, about 2.3 s with the tail.
  characters = std::clamp<size_t>(characters, 2, 24);
  const double syllable = 0.09;
  std::vector<int16_t> out(size_t((characters * syllable + 0.15) * kRate));
  CNoise noise(seed);
  const double formants[][2] = {{800, 1200}, {300, 2300}, {350, 800}, {500, 1800}, {600, 1000}};
  std::vector<int> vowels(characters);
  for (int& v : vowels) v = int(noise.Next() % 5);
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    // The last 0.15 s lie past the final syllable; the limit keeps the vowel index in range there.
    const size_t s = std::min(characters - 1, size_t(t / syllable));
    const double ts = t - s * syllable;
    const double env = t > characters * syllable ? 0 : std::sin(kPi * std::min(1.0, ts / syllable));
    const double f0 = pitch * (1.1 - 0.25 * t / (characters * syllable));
    // Summing the phase keeps the wave continuous while f0 falls from 1.1 to 0.85 of `pitch`;
    // using f0 * t instead would bend the pitch further than intended.
    phase += 2 * kPi * f0 / kRate;
    const auto& f = formants[vowels[s]];
    double v = 0;
    for (int h = 1; h < 12; ++h) {
      const double fh = f0 * h;
      const double gain = std::exp(-std::pow((fh - f[0]) / 200, 2)) + 0.6 * std::exp(-std::pow((fh - f[1]) / 300, 2));
      v += gain * std::sin(phase * h) / h;
    }
    out[i] = Clip(0.5 * env * v);
  }
  return out;
}

// Runs espeak-ng into a WAV file; its output (mono, 22050 Hz) is brought
// to 44100 Hz.
bool Speak(const std::string& espeak, const std::string& voice, const std::string& text,
           const std::filesystem::path& wav, std::vector<int16_t>* out) {
  std::vector<std::string> args = {espeak, "-v", voice, "-w", wav.string(), "--", text};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn does not search PATH, so `espeak` has to be a path to the program. No shell is
  // involved, so the text needs no quoting.
  if (posix_spawn(&pid, espeak.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::ifstream f(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  uint32_t rate = 0, channels = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 16 <= bytes.size()) {
      channels = u16(at + 10);
      rate = u32(at + 12);
    } else if (bytes.compare(at, 4, "data") == 0) {
      if (channels != 1 || rate == 0) return false;
      // The chunk header may claim more bytes than the file holds, so the count is limited to what
      // was read.
      const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<double> in(count);
      for (size_t i = 0; i < count; ++i) in[i] = int16_t(u16(at + 8 + 2 * i)) / 32768.0;
      const size_t n = size_t(double(count) * kRate / rate);
      out->resize(n);
      for (size_t i = 0; i < n; ++i) {
        // Linear interpolation: from 22050 to 44100 Hz, output 3 lies at position 1.5, halfway
        // between inputs 1 and 2.
        const double pos = double(i) * rate / kRate;
        const size_t j = size_t(pos);
        const double frac = pos - j;
        const double a = j < count ? in[j] : 0, b = j + 1 < count ? in[j + 1] : a;
        (*out)[i] = Clip(a + (b - a) * frac);
      }
      return !out->empty();
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

// A malformed line or a failed encoding is reported and skipped; the remaining lines are still
// processed, and the result is false.
bool WriteVoices(const Writer& w, const std::filesystem::path& list, const std::string& espeak) {
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", list.c_str());
    return false;
  }
  std::string line;
  int lineNumber = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    // number TAB m|f TAB text
    std::istringstream fields(line);
    std::string number, sex, text;
    if (!std::getline(fields, number, '\t') || !std::getline(fields, sex, '\t') || !std::getline(fields, text)) {
      std::fprintf(stderr, "%s:%d: expected number, m or f, and text separated by tabs\n", list.c_str(), lineNumber);
      ok = false;
      continue;
    }
    const int n = std::atoi(number.c_str());
    std::vector<int16_t> samples;
    const bool male = sex == "m";
    if (!espeak.empty()) {
      const auto wav = w.stage / "espeak.wav";
      if (!Speak(espeak, male ? "ja+m3" : "ja+f3", text, wav, &samples)) samples.clear();
      // With an error code, remove does not throw when the synthesiser left no file behind.
      std::error_code ec;
      std::filesystem::remove(wav, ec);
    }
    // An empty `espeak` or a failed run is not an error. The seed depends only on the voice
    // number, so it is the same on each run.
    if (samples.empty()) samples = Babble(text, male ? 120 : 230, uint32_t(n * 2654435761u));
    std::string ogg;
    if (!EncodeOgg(samples, 1, n, &ogg)) {
      std::fprintf(stderr, "%s:%d: the voice cannot be encoded\n", list.c_str(), lineNumber);
      ok = false;
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "%05d.ogg", n);
    ok &= WriteFile(w.stage / "voice" / name, ogg);
  }
  return ok;
}

}  // namespace demo
