// Unloading on Windows. A join or a wait while FreeLibrary or ExitProcess runs the library's
// destructors would deadlock on the loader lock, or never end once the system has ended the
// task's thread; so the library pins its module when its task starts. FreeLibrary while the
// task runs then leaves the code mapped and the task running, and a process that ends with
// the task in the middle of its pulls ends at once and cleanly.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/client_fixture.h"
#include "tests/support/shared_library.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

class UnloadingTest : public ClientEnvironment {
 protected:
  void SetUp() override {
    make_pulls_slow(50ms);
  }

  // Binds a user and sets the task pulling without pause.
  void start_pulling(HostLibrary& lib) {
    ASSERT_EQ(lib.initSDK("brand", 3, "device-1", "en", "1.2", data.path().c_str(), nullptr, nullptr, 9, nullptr),
              RET_OK);
    ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
    const int32_t started = lib.startTimeTask(0, true);
    ASSERT_TRUE(started == RET_OK || started == RET_ALREADY_RUNNING) << started;
  }
};

TEST_F(UnloadingTest, FreeLibraryWhileTheTaskRunsLeavesItsCodeMappedAndRunning) {
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> pause_ms(0, 450);
  for (int round = 0; round < 20; ++round) {
    HostLibrary lib;
    start_pulling(lib);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    lib.unload();  // in the middle of a pull or between two
    ASSERT_TRUE(library_is_loaded(TARVIK_HARNESS_LIBRARY)) << "unmapped under the task, round " << round;
  }
  // Nobody holds the library any more, and its task still pulls.
  ASSERT_TRUE(wait_for_pulls(primary.server, pulls_received(primary.server) + 3));

  // A host that loads it again finds it running and can release it.
  HostLibrary again;
  EXPECT_EQ(again.releaseSDK(), RET_OK);
}

// The host process, ending with the task in the middle of its pulls.
class ProcessExitTest : public UnloadingTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProcessExitTest, ProcessEndsAtOnceWhileTheTaskPulls) {
  std::string command = std::string("\"") + TARVIK_EXITING_HOST + "\" \"" + TARVIK_HARNESS_LIBRARY + "\" \"" +
                        data.path() + "\" " + GetParam();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  CloseHandle(process.hThread);
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the host process hung at its end";
  EXPECT_EQ(code, 0u);
  EXPECT_GE(pulls_received(primary.server), 2u);  // and the third was under way
}

INSTANTIATE_TEST_SUITE_P(Ends, ProcessExitTest, ::testing::Values("exit", "free-then-exit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "exit" ? "ReturnFromMain" : "FreeLibraryThenReturn";
                         });

}  // namespace
}  // namespace tarvik_test
