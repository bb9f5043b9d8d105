// A call that a test expects to return, made so that a deadlock fails the test instead of
// hanging the suite: the call runs on a thread of its own and is waited for a bounded time.
// A call that does not return within it ends the test process with a message and exit code
// 1, since its thread can be neither joined nor left behind safely (it holds the library's
// locks, which the fixture's teardown would wait for).
//
// Thread safety: any thread; one call at a time per caller.
#ifndef TARVIK_TESTS_SUPPORT_BOUNDED_CALL_H
#define TARVIK_TESTS_SUPPORT_BOUNDED_CALL_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace tarvik_test {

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
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %lld ms: deadlocked\n", what,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  caller.join();
}

}  // namespace tarvik_test

#endif
