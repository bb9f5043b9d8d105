// The background pull task, end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/support/bounded_call.h"
#include "tests/support/process_threads.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

class TaskTest : public ClientTest {
 protected:
  // Binds user 0, which starts the task, and waits until its first pull is under way.
  void start_with_token() {
    ASSERT_EQ(init(), RET_OK);
    ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
    ASSERT_TRUE(wait_for_pulls(primary.server, 1));
  }
};

TEST_F(TaskTest, StartAndStopBeforeInitAnswerNeedInit) {
  log_lines().clear();
  EXPECT_EQ(lib.startTimeTask(10, false), RET_NEED_INIT);
  EXPECT_EQ(lib.stopTimeTask(), RET_NEED_INIT);
  std::vector<std::string> logged;
  for (const std::string& line : log_lines().all()) logged.push_back(log_message(line));
  EXPECT_EQ(logged, (std::vector<std::string>{"startTimeTask, inerval=[300], force=[0]", "need init!",
                                              "stopTimeTask", "need init!"}));
}

TEST_F(TaskTest, IntervalBelowTheShortestIsRaisedUnlessForced) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.startTimeTask(10, false), RET_OK);
  EXPECT_TRUE(log_lines().contains("startTimeTask, inerval=[300], force=[0]"));
  EXPECT_EQ(lib.startTimeTask(-4, true), RET_ALREADY_RUNNING);
  EXPECT_TRUE(log_lines().contains("startTimeTask, inerval=[-4], force=[1]"));
  EXPECT_TRUE(log_lines().contains("startTimeTask, already running!"));
}

TEST_F(TaskTest, ForcedShortIntervalPullsAgainAndAgain) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  ASSERT_EQ(lib.startTimeTask(1, true), RET_OK);
  EXPECT_TRUE(wait_for_pulls(primary.server, 4));
}

TEST_F(TaskTest, IntervalCountsFromTheStartOfTheLastPullNotItsEnd) {
  // A pull of 3 s and an interval of 4 s: the next pull begins about 4 s after the first
  // began, where counting from its end would give at least 3 + 4 - 1 s (the clock counts
  // whole seconds).
  constexpr auto kPull = 3s;
  constexpr auto kInterval = 4s;
  make_pulls_slow(kPull);
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);  // user 0: one pull per pass
  ASSERT_EQ(lib.startTimeTask(static_cast<int32_t>(kInterval.count()), true), RET_ALREADY_RUNNING);
  // The first pull of a task and a later one each count from their start.
  ASSERT_TRUE(wait_for_pulls(primary.server, 1));
  auto began = std::chrono::steady_clock::now();
  for (size_t next = 2; next <= 3; ++next) {
    ASSERT_TRUE(wait_for_pulls(primary.server, next));
    const auto now = std::chrono::steady_clock::now();
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - began);
    EXPECT_GE(gap.count(), std::chrono::milliseconds(kInterval - 1s).count()) << "pull " << next;
    EXPECT_LT(gap.count(), std::chrono::milliseconds(kPull + kInterval - 1500ms).count()) << "pull " << next;
    began = now;
  }
}

TEST_F(TaskTest, NewIntervalOfARunningTaskTakesEffectAtItsNextCheck) {
  start_with_token();  // interval 300: no second pull by itself
  const size_t before = pulls_received(primary.server);
  EXPECT_EQ(lib.startTimeTask(0, true), RET_ALREADY_RUNNING);
  EXPECT_TRUE(wait_for_pulls(primary.server, before + 3));
}

TEST_F(TaskTest, StopDuringAPullEndsTheTaskAfterThatPull) {
  make_pulls_slow(1500ms);
  start_with_token();
  EXPECT_EQ(lib.stopTimeTask(), RET_OK);
  // A start right after the stop waits for the earlier task's end, then starts one task.
  EXPECT_EQ(lib.startTimeTask(0, true), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("back_task, start", 2));
  const std::vector<std::string> lines = log_lines().all();
  // The first task's pull finished before the second task began.
  size_t first_pull_done = lines.size();
  size_t second_start = 0;
  size_t starts = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("pull_msgs_impl, list size=") != std::string::npos && first_pull_done == lines.size()) {
      first_pull_done = i;
    }
    if (lines[i].find("back_task, start") != std::string::npos && ++starts == 2) second_start = i;
  }
  EXPECT_LT(first_pull_done, second_start);
}

TEST_F(TaskTest, NeverTwoTaskThreadsPull) {
  make_pulls_slow(300ms);
  start_with_token();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(lib.stopTimeTask(), RET_OK);
    ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  }
  ASSERT_TRUE(wait_for_pulls(primary.server, 6));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  // With one task thread every pull ends before the next begins; two threads would log two
  // beginnings in a row.
  bool in_pull = false;
  for (const std::string& line : log_lines().all()) {
    if (line.find("pull_msgs_impl zvid=[") != std::string::npos) {
      EXPECT_FALSE(in_pull) << "two pulls at once";
      in_pull = true;
    }
    if (line.find("pull_msgs_impl, list size=") != std::string::npos ||
        line.find("pull_msgs_impl, http_code=") != std::string::npos) {
      in_pull = false;
    }
  }
}

TEST_F(TaskTest, TwoThreadsStartingAtOnceStartOneTask) {
  ASSERT_EQ(init(), RET_OK);
  const size_t threads_before = thread_count();
  std::atomic<int> ok{0};
  std::atomic<int> already{0};
  std::promise<void> counted;
  const std::shared_future<void> may_end = counted.get_future().share();
  std::vector<std::unique_ptr<CallInBackground<void>>> starters;
  for (int i = 0; i < 2; ++i) {
    starters.push_back(std::make_unique<CallInBackground<void>>("startTimeTask of one of two threads", [&] {
      const int32_t r = lib.startTimeTask(300, false);
      (r == RET_OK ? ok : already)++;
      may_end.wait();  // counted alive: a thread just joined may still be listed
    }));
  }
  const bool both_returned = wait_until([&] { return ok + already == 2; });
  // A thread that a start created exists once that start has returned.
  const size_t threads_started = thread_count() - threads_before;
  counted.set_value();
  for (const auto& starter : starters) starter->result();
  ASSERT_TRUE(both_returned);
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(already.load(), 1);
  EXPECT_EQ(threads_started, 2u + 1u) << "the two starters and one task thread";
  EXPECT_TRUE(log_lines().wait_containing("back_task, start"));
}

TEST_F(TaskTest, BindThatStartsTheTaskAsksForNoSecondPull) {
  start_with_token();
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  ASSERT_EQ(lib.bindToken(5, "other"), RET_OK);  // task stopped: starts it again, no pull_now
  ASSERT_TRUE(log_lines().wait_containing("back_task, start", 2));
  // Pulling at every check from now on, the new task pulls a fourth time only after its first
  // check, which logs the line before its pull when pull_now is set.
  EXPECT_EQ(lib.startTimeTask(0, true), RET_ALREADY_RUNNING);
  ASSERT_TRUE(wait_for_pulls(primary.server, 1 + 2 + 1));  // first task; new task: device, user
  EXPECT_FALSE(log_lines().contains("right now, pull message."));
}

TEST_F(TaskTest, ReleaseDuringAPullReturnsAfterItAndTheTaskEnds) {
  make_pulls_slow(1000ms);
  start_with_token();
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
  const std::vector<std::string> lines = log_lines().all();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(log_lines().count_containing("pull_msgs_impl, list size="), 0u);
  EXPECT_EQ(log_message(lines.back()), "releaseSDK, success!");
}

// Host callbacks calling the task's exports from the task's own thread.
HostLibrary* current_library = nullptr;
std::atomic<int> callback_results{-100};

void stop_from_callback(const char*, void*) { callback_results = current_library->stopTimeTask(); }
void release_from_callback(const char*, void*) { callback_results = current_library->releaseSDK(); }
void start_from_callback(const char*, void*) { callback_results = current_library->startTimeTask(0, true); }

TEST_F(TaskTest, CallbacksOnTheTaskThreadMayStopReleaseOrStartIt) {
  struct Case {
    MsgCallback callback;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {stop_from_callback, RET_OK}, {start_from_callback, RET_ALREADY_RUNNING}, {release_from_callback, RET_OK}};
  current_library = &lib;
  int next_id = 4444444;
  for (const Case& c : cases) {
    callback_results = -100;
    primary->store().add_message(0, message_with_id(std::to_string(++next_id)));
    ASSERT_EQ(lib.initSDK("b", 3, "d", "en", "1", data.path().c_str(), c.callback, nullptr, 0, nullptr), RET_OK);
    ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
    ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, notify msg:"));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (callback_results == -100 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(callback_results.load(), c.result);
    lib.releaseSDK();  // waits for the task's end (or answers need init after a release)
    log_lines().clear();
  }
}

// Host callbacks on the task's own thread that act once, and the data folder in which they
// initialise the library again.
std::string callback_folder;
std::atomic<bool> callback_acted{false};
int32_t init_again(MsgCallback callback) {
  return current_library->initSDK("b", 3, "d", "en", "1", callback_folder.c_str(), callback, nullptr, 0, nullptr);
}

// Waits until the thread has slept, as one blocked on a lock does, for 100 ms on end. Where
// the system does not tell thread states (Wine), a second stands in for it.
void wait_until_blocked(const std::atomic<int>& thread) {
  const auto limit = thread_states_known() ? 10s : 1s;
  const auto end = std::chrono::steady_clock::now() + limit;
  std::chrono::steady_clock::duration asleep{0};
  while (std::chrono::steady_clock::now() < end) {
    if (!thread_states_known() || thread == 0 || !thread_sleeps(thread)) {
      asleep = asleep.zero();
    } else if (asleep >= 100ms) {
      return;
    }
    std::this_thread::sleep_for(5ms);
    asleep += 5ms;
  }
}

// While a release from a host thread waits for the task, starts the task and initialises the
// library again from the task's own thread: the release under way wins. The start comes at
// the worst moment, once the release has refused starts but before it has asked the task to
// stop, which the log lock brings about: the delegate of the start's first line keeps it
// until the release waits for it at its "stopTimeTask" line, and the release then stays in
// the delegate of that line until the start has decided and waits to log its answer.
std::atomic<int> task_thread{0};
std::atomic<int> release_thread{0};
std::atomic<bool> start_logging{false};
std::atomic<bool> release_held{false};
std::atomic<int32_t> start_during_release{-100};
std::atomic<int32_t> init_during_release{-100};
thread_local bool in_the_callbacks_start = false;

void log_and_hold_the_start_and_the_release(const char* line) {
  record_log_line(line);
  if (in_the_callbacks_start && !start_logging.exchange(true)) {
    wait_until_blocked(release_thread);
  } else if (release_thread != 0 && kernel_thread_id() == release_thread && log_message(line) == "stopTimeTask" &&
             !release_held.exchange(true)) {
    wait_until_blocked(task_thread);
  }
}
void start_and_init_during_a_release(const char*, void*) {
  if (callback_acted.exchange(true)) return;
  task_thread = kernel_thread_id();
  in_the_callbacks_start = true;
  start_during_release = current_library->startTimeTask(0, true);
  in_the_callbacks_start = false;
  init_during_release = init_again(start_and_init_during_a_release);
}

TEST_F(TaskTest, StartAndInitFromTheTasksCallbackDuringAReleaseAreRefusedAndTheReleaseEnds) {
  current_library = &lib;
  callback_folder = data.path();
  lib.setLoggerDelegate(log_and_hold_the_start_and_the_release);
  primary->store().add_message(0, message_with_id("6666666"));
  ASSERT_EQ(init_again(start_and_init_during_a_release), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_until([] { return start_logging.load(); }));
  CallInBackground<int32_t> release("releaseSDK", [&] {
    release_thread = kernel_thread_id();
    return lib.releaseSDK();
  });
  ASSERT_TRUE(release_returns(lib, release)) << "the release waits for a task it cannot stop";
  EXPECT_EQ(release.result(), RET_OK);
  EXPECT_TRUE(release_held.load());
  EXPECT_EQ(start_during_release.load(), RET_NEED_INIT);
  EXPECT_EQ(init_during_release.load(), RET_ERROR);
  EXPECT_TRUE(log_lines().contains("initSDK, release under way!"));
  // Released, with no task left: a new one starts as the only one.
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
  ASSERT_EQ(init(), RET_OK);
  EXPECT_EQ(lib.startTimeTask(0, true), RET_OK);
}

// Restarts the task from its own thread; the result is that of the last call.
std::atomic<int32_t> restart_result{-100};
int32_t (*restart_steps)() = nullptr;
void restart_callback_once(const char*, void*) {
  if (!callback_acted.exchange(true)) restart_result = restart_steps();
}

TEST_F(TaskTest, TaskRestartedFromItsOwnCallbackGoesOnPulling) {
  struct Case {
    const char* name;
    int32_t (*steps)();
  };
  const std::vector<Case> cases = {
      {"stop, start",
       [] {
         current_library->stopTimeTask();
         return current_library->startTimeTask(0, true);
       }},
      {"release, init, start",
       [] {
         current_library->releaseSDK();
         if (init_again(restart_callback_once) != RET_OK) return -200;
         return current_library->startTimeTask(0, true);
       }},
      {"release, init, bind",
       [] {
         current_library->releaseSDK();
         if (init_again(restart_callback_once) != RET_OK) return -200;
         return current_library->bindToken(0, "tok");
       }},
  };
  current_library = &lib;
  callback_folder = data.path();
  int next_id = 5555555;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_steps = c.steps;
    callback_acted = false;
    restart_result = -100;
    primary->store().add_message(0, message_with_id(std::to_string(++next_id)));
    ASSERT_EQ(init_again(restart_callback_once), RET_OK);
    ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
    ASSERT_TRUE(wait_until([] { return restart_result != -100; }));
    EXPECT_EQ(restart_result.load(), RET_OK);
    // The task still runs: a start from the host finds it, and it pulls on.
    const size_t pulls = pulls_received(primary.server);
    EXPECT_EQ(lib.startTimeTask(0, true), RET_ALREADY_RUNNING);
    EXPECT_TRUE(wait_for_pulls(primary.server, pulls + 2));
    ASSERT_EQ(lib.releaseSDK(), RET_OK);
  }
}

}  // namespace
}  // namespace tarvik_test
