// The shared library exports exactly the library's C functions: no C++ symbols and nothing
// of SQLite, libcurl or libsodium.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// Has nm list the symbols each built library defines for the dynamic linker and compares them with
// this fixed set, for the production and the harness variant alike. The sets must be equal, so a
// missing function fails as surely as an extra symbol, and a new public function has to be added
// here.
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

// The defined symbols of the dynamic symbol table.
std::set<std::string> defined_dynamic_symbols(const std::string& library) {
  const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> symbols;
  // If the listing cannot be made the set stays empty, which differs from kExports and so fails
  // the test.
  if (!pipe) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::string entry = line;
    symbols.insert(entry.substr(0, entry.find(' ')));
  }
  return symbols;
}

TEST(ExportedSymbolsTest, ProductionLibraryExportsExactlyTheCFunctions) {
  EXPECT_EQ(defined_dynamic_symbols(TARVIK_PRODUCTION_LIBRARY), kExports);
}

TEST(ExportedSymbolsTest, HarnessVariantExportsTheSameFunctions) {
  EXPECT_EQ(defined_dynamic_symbols(TARVIK_HARNESS_LIBRARY), kExports);
}

}  // namespace
