// What the engine makes of a picture where an image viewer shows it
// otherwise: the engine's own reader decodes it, and the header fields a
// viewer honours and the engine does not read say why the two differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One sentence per difference, UTF-8, each saying what the engine will show;
// none for a picture both show alike.
std::vector<std::string> PictureDifferences(const uint8_t* data, size_t size);
