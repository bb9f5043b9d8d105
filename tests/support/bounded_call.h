// Calls that a test expects to return, made so that a deadlock fails the test instead of
// hanging the suite: each call runs on a thread of its own and is waited for a bounded time.
// A call that does not return within it ends the test process with a message naming the call
// and exit code 1, since its thread can be neither joined nor left behind safely (it holds the
// library's locks, which the fixture's teardown would wait for).
//
// Thread safety: any thread; one call at a time per caller, and a CallInBackground belongs to
// the thread that made it.
#ifndef TARVIK_TESTS_SUPPORT_BOUNDED_CALL_H
#define TARVIK_TESTS_SUPPORT_BOUNDED_CALL_H

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace tarvik_test {

// Ends the process: what did not return within limit.
[[noreturn]] inline void end_as_deadlocked(const std::string& what, std::chrono::milliseconds limit) {
  std::fprintf(stderr, "%s did not return within %lld ms: deadlocked\n", what.c_str(),
               static_cast<long long>(limit.count()));
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(1);
}

// Runs call() on a new thread and waits up to limit for it to return; what names the call in
// the message of a call that never returns.
inline void call_that_must_return(const char* what, const std::function<void()>& call,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  std::thread caller([call, returned] {
    call();
    returned->set_value();
  });
  if (done.wait_for(limit) != std::future_status::ready) end_as_deadlocked(what, limit);
  caller.join();
}

// What call() returns, called as call_that_must_return calls it.
template <class Call>
auto returned_by(const char* what, Call call, std::chrono::milliseconds limit = std::chrono::seconds(20))
    -> decltype(call()) {
  decltype(call()) result{};
  call_that_must_return(what, [&result, &call] { result = call(); }, limit);
  return result;
}

// A call that a test expects to return, started on a thread of its own so that the test can
// act while it runs (a release waiting for the task, a bind whose answer is held back).
// Waiting for it is bounded: result(), and the destructor of one whose result was not taken
// (a test that ended early), wait at most limit and end the process as call_that_must_return
// does when the call has not returned by then.
template <class Result>
class CallInBackground {
 public:
  CallInBackground(std::string what, std::function<Result()> call,
                   std::chrono::milliseconds limit = std::chrono::seconds(20))
      : what_(std::move(what)), limit_(limit) {
    std::packaged_task<Result()> task(std::move(call));
    future_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  ~CallInBackground() {
    if (!thread_.joinable()) return;
    wait_or_end();
    thread_.join();
  }
  CallInBackground(const CallInBackground&) = delete;
  CallInBackground& operator=(const CallInBackground&) = delete;

  const std::string& what() const { return what_; }

  // True when the call has returned, waiting at most wait for it; it may go on otherwise.
  bool returned_within(std::chrono::milliseconds wait) {
    return !thread_.joinable() || future_.wait_for(wait) == std::future_status::ready;
  }

  // What the call returned, waiting at most the limit. REQUIRES: called once.
  Result result() {
    wait_or_end();
    thread_.join();
    return future_.get();
  }

 private:
  void wait_or_end() {
    if (future_.wait_for(limit_) != std::future_status::ready) end_as_deadlocked(what_, limit_);
  }

  std::string what_;
  std::chrono::milliseconds limit_;
  std::future<Result> future_;
  std::thread thread_;
};

// Sets stop as it goes, also when a test ends early, so that the loops of calls in the
// background that watch it end before their CallInBackground waits for them. Declare it after
// them.
class StopWhenLeaving {
 public:
  explicit StopWhenLeaving(std::atomic<bool>& stop) : stop_(stop) {}
  ~StopWhenLeaving() { stop_ = true; }
  StopWhenLeaving(const StopWhenLeaving&) = delete;
  StopWhenLeaving& operator=(const StopWhenLeaving&) = delete;

 private:
  std::atomic<bool>& stop_;
};

}  // namespace tarvik_test

#endif
