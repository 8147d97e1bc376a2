// The rules on names that every backend shares: which file names a tail accepts, which names a
// listing keeps, and the order of a listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "srvfs/log_entry.h"

namespace varnek::srvfs {

// Refuses "invalid filename: {filename}" for a name holding "/", "\", ".." or a NUL anywhere,
// so that the file read lies directly inside the log folder and is the one named. The empty
// name passes.
Status check_tail_filename(std::string_view filename);

// A name that starts with a drive letter and a colon (C:x.log), which some systems would read
// as a path on that drive.
bool has_drive_prefix(std::string_view filename);

// At least four bytes, the last four exactly ".log" (case-sensitive).
bool is_log_name(std::string_view name);

// A name that a listing shows: a log name in UTF-8 that check_tail_filename accepts. Any other
// name would be shown only for its tail to fail or to read another file.
bool is_listed_log_name(std::string_view name);

// By the names' bytes as unsigned values, a proper prefix first; equal names keep their order.
void sort_by_name(std::vector<SrvFsLogEntry>& entries);

std::string invalid_filename(std::string_view filename);

}  // namespace varnek::srvfs
