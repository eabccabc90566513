// A movie file from anywhere, as the MOVIE command opens it: the player
// opens the file (which takes the container and the streams), then the
// pictures and the sound are read as playback reads them, stretched to the
// video area and, halfway, to another size. The bytes are a file in a
// scratch directory, the current one while the input plays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "media/movie_player.h"
#include "platform/platform.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

// Items read per input: a few pictures and blocks of sound are enough to
// reach every decoder's set-up, and each picture costs a stretch.
constexpr int kReads = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::UseAbsoluteFuzzerPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::CScratchDir scratch("fuzz_media_movie");
  fuzz::WriteBytes(scratch.Path() / "movie" / "op.mpg",
                   std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::CEnterDirectory enter(scratch.Path());

  CMoviePlayer player(nullptr, MovieServices{});
  if (!player.Open("movie\\op.mpg")) return 0;
  const platform::MovieInfo* info = player.Info();
  if (!info || (!info->hasVideo && !info->hasAudio)) std::abort();

  platform::IMovieDecoder& decoder = *player.decoder;
  platform::MovieFrame frame;
  std::vector<uint8_t> sound;
  int width = CMoviePlayer::kWidth, height = CMoviePlayer::kHeight;
  for (int i = 0; i < kReads; ++i) {
    if (i == kReads / 2 && info->hasVideo) {
      width = 37;
      height = 5;
      if (!decoder.SetVideoSize(width, height)) std::abort();
    }
    const platform::MovieItem item = decoder.Read(&frame, &sound);
    if (item == platform::MovieItem::End || item == platform::MovieItem::Error) break;
    if (item == platform::MovieItem::Video &&
        (frame.width != width || frame.height != height ||
         frame.pixels.size() != static_cast<size_t>(width) * height))
      std::abort();
    // Sound comes as whole 16-bit stereo frames.
    if (sound.size() % 4 != 0) std::abort();
    sound.clear();
  }
  player.Close();
  return 0;
}
