// Movies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform {

// ---------------------------------------------------------------------------
// Movies
// ---------------------------------------------------------------------------
//
// Movie decoding: what the movie player needs of a video file. The decoder
// reads a loose file (a Shift-JIS name, resolved like every other file) and
// hands out, in file order, pictures already stretched to the video area
// and converted to the window's pixel format, and sound already converted
// to the mixer's format. Pacing, presentation and events are the player's.

// Event codes a playing movie reports, with the numbers the original's
// filter graph used.
constexpr int32_t EC_COMPLETE = 0x01;    // the movie has played to its end
constexpr int32_t EC_USERABORT = 0x02;   // the user closed the video
constexpr int32_t EC_ERRORABORT = 0x03;  // playback failed and stopped

// The style word of the video area inside the main window.
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;

// Movie sound always comes out in the mixer's own format.
inline constexpr AudioFormat kMovieAudioFormat{kAudioMixRate, kAudioMixChannels, SampleType::S16};

// The largest picture the decoder stretches to, each way.
constexpr int kMaxMovieSide = 8192;

struct MovieInfo {
  bool hasVideo = false;
  int width = 0, height = 0;  // the picture as coded
  bool hasAudio = false;
  int64_t durationMs = -1;    // as the container states it; -1 when it does not
};

// One picture at the output size: 0xAARRGGBB words (alpha 0xFF) stored
// bottom-up, as IDisplayOutput::Present takes them; the pitch is `width`.
struct MovieFrame {
  int64_t timeMs = 0;      // when it is due, from the start of the movie
  int64_t durationMs = 0;  // how long it stays up
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

enum class MovieItem {
  Video,  // *frame holds the next picture
  Audio,  // more sound was appended to *audio
  End,    // everything has been read
  Error,  // decoding cannot go on
};

// One open movie. Not shared between threads: one thread at a time.
class IMovieDecoder {
 public:
  virtual ~IMovieDecoder() = default;
  virtual const MovieInfo& Info() const = 0;
  // The size pictures are stretched to (the aspect is not kept, as a video
  // window stretches); the coded size until this is called. False for a
  // side below 1 or above kMaxMovieSide.
  virtual bool SetVideoSize(int width, int height) = 0;
  // Reads on to the next picture or block of sound (kMovieAudioFormat,
  // appended to *audio). Damaged packets are skipped; the end of the
  // input ends the movie after what the decoders still hold.
  virtual MovieItem Read(MovieFrame* frame, std::vector<uint8_t>* audio) = 0;
};

// Opens a movie file (FFmpeg). Common video containers only, from the local
// file itself: playlists and anything that would make the decoder open
// other files or addresses are refused. Null with a reason when the file is
// missing, is not a movie, or has neither a picture nor sound that can be
// decoded.
[[nodiscard]] std::unique_ptr<IMovieDecoder> OpenMovie(const char* sjisName, std::string* error);

}  // namespace platform
