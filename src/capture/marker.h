// Finding the in-game map's red player marker on a capture and turning its pixel position into
// world coordinates.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/screen_capture.h"

namespace varnek::capture {

// Where the in-game map is expected: a square as large as fits into the capture's width and
// into its height less a 31-pixel band at the top and at the bottom.
struct MapSquare {
  double left = 0;
  double top = 0;
  double side = 0;
};

// The part of the capture that is searched, [x0, x1) × [y0, y1).
struct SearchWindow {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct MarkerBlob {
  std::uint32_t size = 0;
  double centre_x = 0;  // image pixels, not rounded
  double centre_y = 0;
};

enum class LocateOutcome { Located, NoMapDetected, CalibrationOff };

struct MarkerLocate {
  LocateOutcome outcome = LocateOutcome::NoMapDetected;
  std::optional<MarkerBlob> marker;  // set for Located and CalibrationOff
  double world_x = 0;                // set for Located
  double world_y = 0;
};

std::optional<MapSquare> expected_map_square(std::uint32_t width, std::uint32_t height);
SearchWindow search_window(std::uint32_t width, std::uint32_t height,
                           const std::optional<MapSquare>& square);

bool is_marker_red(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The largest 4-connected patch of marker red inside the window; among equal sizes the one whose
// first pixel comes first row by row. None when the window holds no marker red.
std::optional<MarkerBlob> largest_marker_blob(const platform::RgbaImage& image,
                                              const SearchWindow& window);

// Steps from a found blob to the outcome: the blob's centre relative to the square, accepted
// from -0.05 to 1.05 on each axis, turned into world coordinates.
MarkerLocate place_marker(const MarkerBlob& blob, const std::optional<MapSquare>& square);

// The whole search on one capture.
MarkerLocate locate_marker(const platform::RgbaImage& image);

}  // namespace varnek::capture
