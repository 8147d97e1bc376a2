// Test control of the headless URL opener: the URLs asked to be opened, and a failure to report.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnek::platform::headless {

std::vector<std::string> opened_urls();
void clear_opened_urls();
// While set, open_url fails with this text and records nothing.
void set_open_url_failure(std::optional<std::string> error);

}  // namespace varnek::platform::headless
