#pragma once
// The movie decoder is a module of its own (velmora_movie_ffmpeg.so), loaded
// when the first movie opens: FFmpeg's decoders and everything they pull in
// are then bound only by games that play movies, not at every start.
#include <string>

#include "platform/platform.h"

namespace platform {

// The module's one entry point. Opens the movie at `path`, a UTF-8 name the
// file layer has already resolved and let through; null with a reason when
// it is not a movie that can be decoded. The caller owns the decoder.
using MovieModuleOpen = IMovieDecoder* (*)(const char* path, std::string* error);

inline constexpr const char* kMovieModuleFile = "velmora_movie_ffmpeg.so";
inline constexpr const char* kMovieModuleEntry = "VelmoraOpenMovieFile";

}  // namespace platform
