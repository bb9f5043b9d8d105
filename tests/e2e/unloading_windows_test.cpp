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

// A handle of this process, closed when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  void close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// The host process, ending with the task in the middle of a pull.
class ProcessExitTest : public UnloadingTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Two pulls are answered and every later one is held, so that the host ends in the middle
    // of a pull whose connection has nothing arriving and which our server is not reading.
    // Under Wine, a socket of a process that ends just as data arrives on it can stay open in
    // the wine server, and a read of its peer would then wait for ever.
    for (TestServer* server : {&primary.server, &fallback.server}) {
      server->script_always("/v2/qrn/messages", no_messages_answer().after(2min));
    }
    primary->script("/v2/qrn/messages", no_messages_answer());
    primary->script("/v2/qrn/messages", no_messages_answer());
  }
};

TEST_P(ProcessExitTest, ProcessEndsAtOnceWhileTheTaskPulls) {
  // The host waits for a word on its standard input: this end of a pipe is ours alone.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE host_end = nullptr;
  HANDLE our_end = nullptr;
  ASSERT_TRUE(CreatePipe(&host_end, &our_end, &inherited, 0)) << GetLastError();
  OwnedHandle host_input(host_end);
  OwnedHandle word(our_end);
  SetHandleInformation(word.get(), HANDLE_FLAG_INHERIT, 0);

  std::string command = std::string("\"") + TARVIK_EXITING_HOST + "\" \"" + TARVIK_HARNESS_LIBRARY + "\" \"" +
                        data.path() + "\" " + GetParam();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = host_input.get();
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  OwnedHandle host(process.hProcess);
  CloseHandle(process.hThread);
  host_input.close();

  const bool third_pull_held = wait_for_pulls(primary.server, 3);
  DWORD written = 0;
  WriteFile(word.get(), "\n", 1, &written, nullptr);  // end now
  const DWORD waited = WaitForSingleObject(host.get(), 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(host.get(), 99);
  DWORD code = 0;
  GetExitCodeProcess(host.get(), &code);
  EXPECT_TRUE(third_pull_held) << "the host's task did not reach its third pull; the host ended with " << code;
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the host process hung at its end";
  EXPECT_EQ(code, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, ProcessExitTest, ::testing::Values("exit", "free-then-exit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "exit" ? "ReturnFromMain" : "FreeLibraryThenReturn";
                         });

}  // namespace
}  // namespace tarvik_test
