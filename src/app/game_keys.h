// send_key_to_scum: one key press typed into the game through the system's input queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/keyboard.h"
#include "platform/windows_list.h"
#include "shell/invoke.h"

namespace varnek::app {

// Upper case by the Unicode rules, exact wherever the result can hold ASCII letters (so "ß"
// gives "SS" and "ı" gives "I"); other characters keep their form, which cannot change a match
// against ASCII names.
std::string upper_case(std::string_view text);

// The virtual key of a key name ("m", "F10", "7"), none for a name outside the table.
std::optional<platform::VirtualKey> virtual_key_for(std::string_view key);

// One window of the enumeration: true to go on, false once the game window is stored in found.
bool find_scum_window_for_input(platform::WindowHandle window,
                                std::optional<platform::WindowHandle>& found);

// The game window: the one titled "SCUM", else the first whose upper-cased title contains it.
std::optional<platform::WindowHandle> find_game_window_for_input();

// true: the press and release were queued; false: no game window, nothing was sent.
Result<bool> press_key_in_game(std::string_view key);

// The command: argument `key` (text).
void send_key_to_scum(shell::InvokeCall& call);

}  // namespace varnek::app
