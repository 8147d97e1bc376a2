// "hotkeys.log": the history of hotkey registrations and screenshot-hotkey captures, one line
// each, "[{unix seconds}] {message}".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shell/app.h"

namespace varnek::app {

// Appends one line to "hotkeys.log" in the application-data folder; never fails.
void hotkey_log(const shell::App& app, std::string_view message);

// Appends "[{seconds}] {message}\n" to the file in one write. Calls are serialised, so lines
// written at nearly the same moment all end up whole in the file; errors are dropped.
void append_hotkey_log_line(const std::filesystem::path& file, std::string_view message,
                            std::uint64_t unix_seconds);

}  // namespace varnek::app
