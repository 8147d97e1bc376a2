// Libraries that one feature alone uses, opened when that feature first runs instead of with the
// program: the loader binds every symbol of every library in the start-up set before main, so
// each one of them delays the first window.
#pragma once

#include <string>
#include <utility>

#include "common/result.h"

namespace varnek::platform {

// Opens the library named soname, found the way the program's own libraries are, and keeps it
// loaded for the life of the process. Fails with the loader's error text.
Result<void*> open_library(const std::string& soname);

// The address of the function called name in a library from open_library, or an error that
// names it.
Result<void*> library_function(void* library, const char* name);

// library_function, stored into a function pointer of the function's own type.
template <class Function>
Status bind_function(void* library, const char* name, Function*& slot) {
  Result<void*> found = library_function(library, name);
  if (!found) return std::move(found).take_error();
  slot = reinterpret_cast<Function*>(found.value());
  return {};
}

}  // namespace varnek::platform
