#include "app/log_validation.h"

#include <filesystem>
#include <system_error>

#include "app/command_args.h"
#include "auto_pin/log_text.h"
#include "common/json_write.h"
#include "common/regex.h"
#include "common/utf8.h"
#include "platform/read_file.h"

namespace varnek::app {

namespace {

// How much of the end of the file is examined.
constexpr std::uint64_t kWindow = 65'536;
// What it grew by since its size was taken is read too, up to this much.
constexpr std::size_t kMaxRead = 16 * 1024 * 1024;

// The matching work of one call, across all its lines. The call runs on the main thread, so a
// pattern that backtracks without end must not hold it for more than a moment: once this is
// spent, the remaining lines count as not matching.
constexpr std::uint64_t kMatchBudget = 10'000'000;

std::string describe(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

LogValidation file_error(std::string error, std::uint64_t size, bool regex_ok) {
  LogValidation answer;
  answer.error = std::move(error);
  answer.file_size = size;
  answer.regex_ok = regex_ok;
  return answer;
}

void count_lines(const Regex& regex, std::string_view text, LogValidation& answer) {
  MatchBudget budget(kMatchBudget);
  for (std::string_view line : auto_pin::split_lines(text)) {
    ++answer.lines_scanned;
    std::optional<RegexMatch> match = regex.find(line, budget);
    if (!match) continue;
    std::optional<std::string_view> x_text = match->group("x");
    std::optional<std::string_view> y_text = match->group("y");
    if (!x_text || !y_text) continue;
    std::optional<double> x = auto_pin::parse_f64(*x_text);
    std::optional<double> y = auto_pin::parse_f64(*y_text);
    if (!x || !y) continue;
    ++answer.matches;
    answer.last_x = x;
    answer.last_y = y;
  }
}

}  // namespace

LogValidation validate_log(const std::string& path, const std::string& pattern) {
  // The file system reads a path up to its first NUL: the answer would be about another file.
  if (path.find('\0') != std::string::npos) {
    return file_error("Cannot read file: the path contains a NUL character", 0, false);
  }
  const std::filesystem::path file(path);
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return file_error("Cannot read file: " + describe(error), 0, false);
  if (!std::filesystem::is_regular_file(status)) return file_error("Path is not a file", 0, false);
  std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) return file_error("Cannot read file: " + describe(error), 0, false);

  Result<Regex> regex = Regex::compile(pattern);
  if (!regex) {
    LogValidation answer;
    answer.ok = true;
    answer.file_size = size;
    return answer;
  }

  // Refused at once if the path no longer names a regular file (a pipe must not hold the
  // main thread).
  Result<platform::ReadableFile> opened = platform::ReadableFile::open(file);
  if (!opened) return file_error("Cannot open file: " + opened.error(), size, true);
  const std::uint64_t start = size >= kWindow ? size - kWindow : 0;
  Result<std::string> bytes = opened->read(start, kMaxRead);
  if (!bytes) return file_error("Read failed: " + bytes.error(), size, true);

  LogValidation answer;
  answer.ok = true;
  answer.file_size = size;
  answer.regex_ok = true;
  count_lines(*regex, utf8_lossy(*bytes), answer);
  return answer;
}

std::string to_json(const LogValidation& v) {
  json::JsonWriter out;
  out.begin_object();
  out.key("ok").boolean(v.ok);
  out.key("error").optional_string(v.error);
  out.key("file_size").unsigned_integer(v.file_size);
  out.key("regex_ok").boolean(v.regex_ok);
  out.key("lines_scanned").unsigned_integer(v.lines_scanned);
  out.key("matches").unsigned_integer(v.matches);
  out.key("last_x").optional_number(v.last_x);
  out.key("last_y").optional_number(v.last_y);
  out.end_object();
  return out.take();
}

void validate_log_file(shell::InvokeCall& call) {
  auto path = arg_text(call, "path");
  if (!path) return call.reply.reject(path.error());
  auto regex = arg_text(call, "regex");
  if (!regex) return call.reply.reject(regex.error());
  call.reply.resolve(to_json(validate_log(*path, *regex)));
}

}  // namespace varnek::app
