// The system clipboard. Backends: linux/ (GTK clipboard, set on the main thread) and headless/.
#pragma once

#include <string_view>

#include "common/result.h"

namespace varnek::platform {

// Replaces the clipboard's content with the UTF-8 text, offered as Unicode text. Fails, leaving
// the clipboard as it was, when it cannot be opened (another program holds it) or written.
Status set_clipboard_text(std::string_view text);

}  // namespace varnek::platform
