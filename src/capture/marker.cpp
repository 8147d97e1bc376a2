#include "capture/marker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/pixel_loops.h"

namespace varnek::capture {
namespace {

constexpr double kBand = 31.0;
constexpr double kMarginShare = 0.05;
constexpr std::uint32_t kSmallestBlob = 30;
constexpr double kLowestRelative = -0.05;
constexpr double kHighestRelative = 1.05;
constexpr double kWorldEdge = 619200.0;
constexpr double kWorldSide = 1524000.0;

// Pixels as little- or big-endian words: where each channel sits in a loaded 32-bit word.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr unsigned kRedShift = kLittleEndian ? 0 : 24;
constexpr unsigned kGreenShift = kLittleEndian ? 8 : 16;
constexpr unsigned kBlueShift = kLittleEndian ? 16 : 8;

constexpr std::uint32_t in_channels(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red << kRedShift | green << kGreenShift | blue << kBlueShift;
}

inline std::uint32_t load_pixel(const std::uint8_t* pixel) {
  std::uint32_t word;
  std::memcpy(&word, pixel, sizeof word);
  return word;
}

// 1 for marker red, else 0: red > 220, green < 60, blue < 60 (then red - green > 150 holds too),
// tested in all three channels of the word at once. With green and blue inverted each test reads
// channel >= bound for a bound of 128 or more: the channel's top bit is set and its low seven
// bits plus 256 - bound carry into the top bit, which no channel's sum overflows.
inline std::uint32_t marker_red_bit(std::uint32_t word) {
  constexpr std::uint32_t kInvert = in_channels(0, 0xFF, 0xFF);
  constexpr std::uint32_t kLow = in_channels(0x7F, 0x7F, 0x7F);
  constexpr std::uint32_t kTop = in_channels(0x80, 0x80, 0x80);
  constexpr std::uint32_t kCarry = in_channels(256 - 221, 256 - (255 - 59), 256 - (255 - 59));
  const std::uint32_t tested = word ^ kInvert;
  return static_cast<std::uint32_t>((((tested & kLow) + kCarry) & tested & kTop) == kTop);
}

// Whether any pixel of the span is marker red. Branch-free, so that a capture without red costs
// little more than reading it.
VARNEK_PIXEL_LOOP bool any_marker_red(const std::uint8_t* pixels, std::size_t count) {
  std::uint32_t any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= marker_red_bit(load_pixel(pixels + i * 4));
  return any != 0;
}

// A row with red is looked at again in blocks, and only blocks with red pixel by pixel.
constexpr std::uint32_t kBlock = 64;

// The record of which search-window pixels already belong to a blob, one bit each.
class TakenBits {
 public:
  TakenBits(std::uint32_t columns, std::uint32_t rows)
      : columns_(columns), bits_((static_cast<std::size_t>(columns) * rows + 63) / 64) {}
  bool test_and_set(std::uint32_t column, std::uint32_t row) {
    const std::size_t index = static_cast<std::size_t>(row) * columns_ + column;
    std::uint64_t& word = bits_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    const bool was = (word & bit) != 0;
    word |= bit;
    return was;
  }
  bool test(std::uint32_t column, std::uint32_t row) const {
    const std::size_t index = static_cast<std::size_t>(row) * columns_ + column;
    return (bits_[index / 64] >> (index % 64)) & 1;
  }

 private:
  std::uint32_t columns_;
  std::vector<std::uint64_t> bits_;
};

struct Cell {
  std::uint32_t column;
  std::uint32_t row;
};

struct BlobSums {
  std::uint32_t size = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
};

// The search window as seen by the blob search: marker red by window-relative cell.
class RedCells {
 public:
  RedCells(const platform::RgbaImage& image, const SearchWindow& window)
      : image_(image), window_(window) {}
  std::uint32_t columns() const { return window_.x1 - window_.x0; }
  std::uint32_t rows() const { return window_.y1 - window_.y0; }
  const std::uint8_t* row_pixels(std::uint32_t row) const {
    return image_.rgba.data() +
           (static_cast<std::size_t>(window_.y0 + row) * image_.width + window_.x0) * 4;
  }
  bool red(std::uint32_t column, std::uint32_t row) const {
    return marker_red_bit(load_pixel(row_pixels(row) + static_cast<std::size_t>(column) * 4));
  }

 private:
  const platform::RgbaImage& image_;
  SearchWindow window_;
};

// Grows the blob that starts at the given cell over its 4-connected red neighbours.
BlobSums grow_blob(const RedCells& cells, TakenBits& taken, Cell start, std::vector<Cell>& stack) {
  BlobSums sums;
  stack.clear();
  taken.test_and_set(start.column, start.row);
  stack.push_back(start);
  auto visit = [&](std::uint32_t column, std::uint32_t row) {
    if (!cells.red(column, row) || taken.test_and_set(column, row)) return;
    stack.push_back({column, row});
  };
  while (!stack.empty()) {
    const Cell cell = stack.back();
    stack.pop_back();
    ++sums.size;
    sums.columns += cell.column;
    sums.rows += cell.row;
    if (cell.column > 0) visit(cell.column - 1, cell.row);
    if (cell.column + 1 < cells.columns()) visit(cell.column + 1, cell.row);
    if (cell.row > 0) visit(cell.column, cell.row - 1);
    if (cell.row + 1 < cells.rows()) visit(cell.column, cell.row + 1);
  }
  return sums;
}

// Every red cell of the row from `from` on that no blob holds yet starts a new blob.
void start_blobs(const RedCells& cells, TakenBits& taken, std::uint32_t row, std::uint32_t from,
                 std::uint32_t to, BlobSums& best, std::vector<Cell>& stack) {
  for (std::uint32_t column = from; column < to; ++column) {
    if (!cells.red(column, row) || taken.test(column, row)) continue;
    const BlobSums blob = grow_blob(cells, taken, {column, row}, stack);
    if (blob.size > best.size) best = blob;
  }
}

}  // namespace

bool is_marker_red(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return marker_red_bit(std::uint32_t{red} << kRedShift | std::uint32_t{green} << kGreenShift |
                        std::uint32_t{blue} << kBlueShift) != 0;
}

std::optional<MapSquare> expected_map_square(std::uint32_t width, std::uint32_t height) {
  const double w = width;
  const double usable = static_cast<double>(height) - 2 * kBand;
  if (width == 0 || usable <= 0) return std::nullopt;
  const double side = std::min(w, usable);
  return MapSquare{(w - side) / 2, kBand + (usable - side) / 2, side};
}

SearchWindow search_window(std::uint32_t width, std::uint32_t height,
                           const std::optional<MapSquare>& square) {
  if (width == 0 || height == 0) return {};
  if (!square) return {0, 0, width, height};
  const double margin = kMarginShare * square->side;
  const auto floor_u32 = [](double v) { return static_cast<std::uint32_t>(std::floor(v)); };
  return {floor_u32(std::max(square->left - margin, 0.0)),
          floor_u32(std::max(square->top - margin, 0.0)),
          floor_u32(std::min(static_cast<double>(width), square->left + square->side + margin)),
          floor_u32(std::min(static_cast<double>(height), square->top + square->side + margin))};
}

std::optional<MarkerBlob> largest_marker_blob(const platform::RgbaImage& image,
                                              const SearchWindow& window) {
  if (window.empty()) return std::nullopt;
  const RedCells cells(image, window);
  TakenBits taken(cells.columns(), cells.rows());
  BlobSums best;
  std::vector<Cell> stack;
  const std::uint32_t columns = cells.columns();
  for (std::uint32_t row = 0; row < cells.rows(); ++row) {
    const std::uint8_t* pixels = cells.row_pixels(row);
    if (!any_marker_red(pixels, columns)) continue;
    for (std::uint32_t column = 0; column < columns; column += kBlock) {
      const std::uint32_t end = std::min(columns, column + kBlock);
      if (any_marker_red(pixels + static_cast<std::size_t>(column) * 4, end - column)) {
        start_blobs(cells, taken, row, column, end, best, stack);
      }
    }
  }
  if (best.size == 0) return std::nullopt;
  const double n = best.size;
  return MarkerBlob{best.size, window.x0 + static_cast<double>(best.columns) / n,
                    window.y0 + static_cast<double>(best.rows) / n};
}

MarkerLocate place_marker(const MarkerBlob& blob, const std::optional<MapSquare>& square) {
  MarkerLocate locate{LocateOutcome::CalibrationOff, blob, 0, 0};
  if (!square) return locate;
  const double rx = (blob.centre_x - square->left) / square->side;
  const double ry = (blob.centre_y - square->top) / square->side;
  const auto accepted = [](double r) { return r >= kLowestRelative && r <= kHighestRelative; };
  if (!accepted(rx) || !accepted(ry)) return locate;
  locate.outcome = LocateOutcome::Located;
  locate.world_x = kWorldEdge - rx * kWorldSide;
  locate.world_y = kWorldEdge - ry * kWorldSide;
  return locate;
}

MarkerLocate locate_marker(const platform::RgbaImage& image) {
  // A buffer shorter than its stated size is never read past its end.
  if (image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) return {};
  const auto square = expected_map_square(image.width, image.height);
  const auto blob = largest_marker_blob(image, search_window(image.width, image.height, square));
  if (!blob || blob->size < kSmallestBlob) return {};
  return place_marker(*blob, square);
}

}  // namespace varnek::capture
