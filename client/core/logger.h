// The logger: every log line of the library goes through log_info, log_warn or log_error,
// which put the level tag and the writing thread's id before the message and hand the line
// to the host's LoggerDelegate. Without a delegate the line is dropped.
//
// Thread safety: any thread may log. Only the delegate call is serialised, under
// logger_mutex. A line logged on a thread that is inside the delegate already (one of the
// few exports that the delegate may call, client/core/export_guard.h) is dropped, so that
// the export goes on instead of deadlocking.
// REQUIRES (all three): the caller holds neither config_mutex nor time_task_mutex.
#ifndef TARVIK_CLIENT_CORE_LOGGER_H
#define TARVIK_CLIENT_CORE_LOGGER_H

#include <string>

#include "tarvik/tarvik.h"

namespace Tarvik {

// The host's delegate; read and written only under logger_mutex.
extern LoggerDelegate logger_delegate;

// True while the calling thread runs the delegate, that is while it holds logger_mutex.
bool logging_inside_delegate();

// "(<thread id>) ": the thread prefix of a log line.
std::string log_thread_prefix();

// Callers pass a literal format; outside texts travel only as "%s" arguments.
// A message longer than 1023 characters is cut after its first 1023.
void log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Tarvik

#endif
