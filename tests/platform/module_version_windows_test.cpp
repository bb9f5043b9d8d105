// The module version comes from the VERSIONINFO resource of the module that holds the
// library's code. Here that code is linked into the test program, which stands in for a host
// executable with a file version of its own; a tarvik.dll loaded beside it must not be taken
// for it.
#include "client/platform/module_version.h"

#include <gtest/gtest.h>

#include "tests/support/shared_library.h"

namespace Tarvik::platform {
namespace {

TEST(ModuleVersionTest, IsTheVersionOfTheModuleHoldingTheCodeNotOfALoadedTarvikDll) {
  void* library = tarvik_test::load_library(TARVIK_PRODUCTION_LIBRARY);
  EXPECT_EQ(module_version(), "9.8.7.6");
  tarvik_test::unload_library(library);
}

TEST(ModuleVersionTest, WithoutTarvikDllIsTheHostExecutablesVersion) {
  ASSERT_FALSE(tarvik_test::library_is_loaded("tarvik.dll"));
  EXPECT_EQ(module_version(), "9.8.7.6");
}

}  // namespace
}  // namespace Tarvik::platform
