// A window's title as the system's title call hands it over into a buffer of 256 UTF-16 units:
// at most 255 units, with a surrogate left unpaired by the cut (or by the window) replaced by
// U+FFFD. The window searches by title of the key presses work on this form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_list.h"

namespace varnek::capture {

inline constexpr std::size_t kTitleBufferUnits = 256;

// The first max_units UTF-16 units of the UTF-8 text, back as UTF-8. Bytes that are not UTF-8
// and unpaired surrogates come out as U+FFFD.
std::string truncate_utf16_units(std::string_view text, std::size_t max_units);

// None when the title cannot be read or is empty.
std::optional<std::string> read_window_text(platform::WindowHandle window);

}  // namespace varnek::capture
