// Whether a captured frame shows the game's death screen: mostly dark, with a red title in the
// top quarter.
#pragma once

#include <cstdint>

#include "platform/screen_capture.h"

namespace varnek::death_detector {

// One pass over the pixels of the part that was read (the image's read_part, else all of it),
// integer arithmetic per pixel, alpha ignored. Dark: 299·R + 587·G + 114·B < 50000 anywhere in
// the part. Red: R > 200, G < 80, B < 80, R − G > 120, R − B > 120, counted only in rows 0 to
// top − 1 with top = trunc(H × 0.25). A death screen has at least 55 % of the part's pixels dark
// and at least 80 red ones. An empty image or part is none.
bool is_death_screen(const platform::RgbaImage& image);

// The pass's own tests of one pixel's colour.
bool is_dark_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
bool is_red_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace varnek::death_detector
