// Exports called from the LoggerDelegate, which runs under the logger's lock while the thread
// that logs may hold a lock of the library's own: each is refused at once (RET_ERROR), so
// that neither its thread nor another one that waits for the logger waits for good. Each
// case holds the delegate inside its call until another thread is waiting for the logger
// while it holds what the export would need.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

std::string host_message(const std::string& nid) {
  return R"({"nid":")" + nid +
         R"(","create_time":1900000000,"expire_time":1,"title":"host","remark":"","icon_url":"","h5_url":"",)"
         R"("jump":"","box":1,"pop_type":1,"show_frequency":1,"frequency":1,"sticky":0,"sticky_expire":0,)"
         R"("msg_type":"1","ad_position_id":1})";
}

// The delegate calls the export once, at the first line that contains trigger, after a pause
// in which another thread reaches the point where it waits for the logger.
HostLibrary* library = nullptr;
std::string trigger;
std::chrono::milliseconds pause{0};
std::function<int32_t(HostLibrary&)> export_call;
std::atomic<bool> acted{false};
std::atomic<bool> entered{false};
std::atomic<int32_t> result{-100};
void acting_delegate(const char* line) {
  record_log_line(line);
  if (std::string(line).find(trigger) == std::string::npos || acted.exchange(true)) return;
  entered = true;
  std::this_thread::sleep_for(pause);
  result = export_call(*library);
}

class DelegateExportsTest : public ClientTest {
 protected:
  void arm(const std::string& line_part, std::chrono::milliseconds wait, std::function<int32_t(HostLibrary&)> call) {
    library = &lib;
    trigger = line_part;
    pause = wait;
    export_call = std::move(call);
    acted = false;
    entered = false;
    result = -100;
    lib.setLoggerDelegate(acting_delegate);
  }
  void disarm() { lib.setLoggerDelegate(record_log_line); }
};

TEST_F(DelegateExportsTest, InitFromTheDelegateWhileAnotherThreadReleases) {
  ASSERT_EQ(init(), RET_OK);
  arm("setKTQIgnoreMsg, bIgnoreMsg=[1].", 300ms, [this](HostLibrary&) { return init(); });
  std::future<void> logging = std::async(std::launch::async, [this] { lib.setKTQIgnoreMsg(true); });
  ASSERT_TRUE(wait_until([] { return entered.load(); }));
  int32_t released = -100;
  // The release takes its turn, then waits for the logger for its first line.
  call_that_must_return("releaseSDK while the delegate calls initSDK", [&] { released = lib.releaseSDK(); });
  call_that_must_return("the line whose delegate called initSDK", [&] { logging.get(); });
  disarm();
  EXPECT_EQ(released, RET_OK);
  EXPECT_EQ(result.load(), RET_ERROR);
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT) << "the refused init set the library up again";
}

// The insert's entry line starts a thread whose line takes the logger as soon as the insert
// lets go of it; the insert's transaction then holds the connection alone while its failed
// step waits for the logger, and the delegate of the other line queries the store.
std::thread other_logger;
void starting_delegate(const char* line) {
  if (std::string(line).find("insertNotification, len=") != std::string::npos && !other_logger.joinable()) {
    other_logger = std::thread([] { library->setKTQIgnoreMsg(true); });
  }
  acting_delegate(line);
}

TEST_F(DelegateExportsTest, StoreQueryFromTheDelegateWhileAnotherThreadsTransactionLogsAFailure) {
  ASSERT_EQ(init(), RET_OK);
  exec_on_store(data.file("tarvik.db"),
                "CREATE TRIGGER refuse BEFORE INSERT ON T_NOTIFICATION BEGIN SELECT RAISE(ABORT, 'no'); END;");
  arm("setKTQIgnoreMsg, bIgnoreMsg=[1].", 300ms, [](HostLibrary& l) { return l.queryNotificationUnreadCount(); });
  lib.setLoggerDelegate(starting_delegate);
  int32_t inserted = -100;
  call_that_must_return("insertNotification whose failure is logged inside its transaction",
                        [&] { inserted = lib.insertNotification(host_message("host-1").c_str()); });
  ASSERT_TRUE(other_logger.joinable());
  call_that_must_return("the line whose delegate queried the store", [&] { other_logger.join(); });
  disarm();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(inserted, RET_ERROR);
  EXPECT_EQ(result.load(), RET_ERROR);
}

TEST_F(DelegateExportsTest, StoreWriteFromTheDelegateOfAFailureLoggedWhileItsThreadUsesTheStore) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.insertNotification(host_message("host-1").c_str()), RET_OK);
  exec_on_store(data.file("tarvik.db"),
                "CREATE TRIGGER refuse BEFORE DELETE ON T_NOTIFICATION BEGIN SELECT RAISE(ABORT, 'no'); END;");
  arm("sql step, error=", 0ms, [](HostLibrary& l) { return l.insertNotification(host_message("host-2").c_str()); });
  int32_t deleted = -100;
  call_that_must_return("deleteNotificationById whose failure calls insertNotification on its own thread",
                        [&] { deleted = lib.deleteNotificationById("host-1"); });
  disarm();
  EXPECT_EQ(deleted, RET_ERROR);
  EXPECT_EQ(result.load(), RET_ERROR);
  EXPECT_TRUE(stored_rows("nid = 'host-2'").empty());
}

}  // namespace
}  // namespace tarvik_test
