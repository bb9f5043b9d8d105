// The module version the library reports about itself.
#include "client/platform/module_version.h"

#include <gtest/gtest.h>

#include <regex>

namespace Tarvik::platform {
namespace {

TEST(ModuleVersionTest, LoadedModuleReportsFourPartVersion) {
  const std::string version = module_version();
  EXPECT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << version;
}

}  // namespace
}  // namespace Tarvik::platform
