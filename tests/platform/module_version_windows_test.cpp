// The module version comes from the VERSIONINFO resource of the module loaded as
// "tarvik.dll"; without one, from the host executable (this test program carries a version
// resource of its own for that).
#include "client/platform/module_version.h"

#include <gtest/gtest.h>

#include "tests/support/shared_library.h"

namespace Tarvik::platform {
namespace {

TEST(ModuleVersionTest, IsTheFileVersionOfTheLoadedTarvikDll) {
  void* library = tarvik_test::load_library(TARVIK_PRODUCTION_LIBRARY);
  EXPECT_EQ(module_version(), TARVIK_PROJECT_VERSION);
  tarvik_test::unload_library(library);
}

TEST(ModuleVersionTest, WithoutTarvikDllIsTheHostExecutablesVersion) {
  ASSERT_FALSE(tarvik_test::library_is_loaded("tarvik.dll"));
  EXPECT_EQ(module_version(), "9.8.7.6");
}

}  // namespace
}  // namespace Tarvik::platform
