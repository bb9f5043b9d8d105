// The shared library exports exactly the library's C functions, each under the version node
// TARVIK_1: no C++ symbols and nothing of SQLite, libcurl or libsodium.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

const std::set<std::string> kExports = {
    "initSDK",
    "releaseSDK",
    "exitSDK",
    "setLoggerDelegate",
    "setVireonDelegate",
    "setKTQIgnoreMsg",
    "bindToken",
    "unbindToken",
    "startTimeTask",
    "stopTimeTask",
    "queryNotifications",
    "queryNotificationUnreadCount",
    "clearNotificationUnreadStateById",
    "clearAllNotificationUnreadState",
    "deleteNotificationById",
    "deleteAllNotification",
    "insertNotification",
    "reqNotificationRules",
};

// The exports as the dynamic symbol table names them, with their version ("initSDK@@TARVIK_1").
std::set<std::string> versioned_exports() {
  std::set<std::string> names;
  for (const std::string& name : kExports) names.insert(name + "@@TARVIK_1");
  return names;
}

// The defined symbols of the dynamic symbol table with their versions. The absolute symbol
// that names a version node is no export and is left out.
std::set<std::string> defined_dynamic_symbols(const std::string& library) {
  const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> symbols;
  if (!pipe) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    const std::string entry = line;
    const size_t blank = entry.find(' ');
    if (blank == std::string::npos || entry.compare(blank, 3, " A ") == 0) continue;
    symbols.insert(entry.substr(0, blank));
  }
  return symbols;
}

TEST(ExportedSymbolsTest, ProductionLibraryExportsExactlyTheCFunctions) {
  EXPECT_EQ(defined_dynamic_symbols(TARVIK_PRODUCTION_LIBRARY), versioned_exports());
}

TEST(ExportedSymbolsTest, HarnessVariantExportsTheSameFunctions) {
  EXPECT_EQ(defined_dynamic_symbols(TARVIK_HARNESS_LIBRARY), versioned_exports());
}

}  // namespace
