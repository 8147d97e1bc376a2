#include "platform/shared_library.h"

#include <dlfcn.h>

namespace varnek::platform {
namespace {

std::string loader_error(const std::string& fallback) {
  const char* text = ::dlerror();
  return text ? text : fallback;
}

}  // namespace

Result<void*> open_library(const std::string& soname) {
  // Bound at once, so that a library missing a symbol fails here and not in the middle of a call;
  // local, so that its symbols never stand in for those of the libraries linked at start.
  void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return make_error(loader_error("cannot open " + soname));
  return library;
}

Result<void*> library_function(void* library, const char* name) {
  ::dlerror();
  void* address = ::dlsym(library, name);
  if (!address) return make_error(loader_error(std::string("no function ") + name));
  return address;
}

}  // namespace varnek::platform
