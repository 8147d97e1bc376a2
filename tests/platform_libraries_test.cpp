// Libraries opened when a feature first needs them: a library opens and gives working functions,
// and a missing library or function is an error that names it.
#include <gtest/gtest.h>

#include <string>

#include "platform/shared_library.h"

namespace varnek::platform {
namespace {

TEST(Libraries, OpensALibraryAndBindsAWorkingFunction) {
  Result<void*> curl = open_library("libcurl.so.4");
  ASSERT_TRUE(curl) << curl.error();
  const char* (*version)() = nullptr;
  ASSERT_TRUE(bind_function(*curl, "curl_version", version));
  EXPECT_EQ(std::string(version()).rfind("libcurl/", 0), 0u) << version();
}

TEST(Libraries, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
  Result<void*> missing = open_library("libvarnek-no-such-library.so.1");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("libvarnek-no-such-library.so.1"), std::string::npos);

  Result<void*> curl = open_library("libcurl.so.4");
  ASSERT_TRUE(curl) << curl.error();
  void (*absent)() = nullptr;
  Status bound = bind_function(*curl, "curl_no_such_function", absent);
  ASSERT_FALSE(bound);
  EXPECT_NE(bound.error().find("curl_no_such_function"), std::string::npos);
  EXPECT_EQ(absent, nullptr);
}

}  // namespace
}  // namespace varnek::platform
