/*
 * A small tarvik host: passes the library's log lines on, initialises it, binds a user,
 * starts the background task, prints each message the library hands over, lists the stored
 * messages, marks one read, fetches the notification rules and releases the library.
 *
 *   tarvik_example DATA_DIR USER_ID TOKEN
 *
 * DATA_DIR must exist; the library keeps its store there. The library talks to the servers
 * it was built for (TARVIK_PRIMARY_URL, TARVIK_FALLBACK_URL). Exits 0 when every call
 * succeeded and at least one message arrived. The same file builds for Windows and Linux.
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif

#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <time.h>
#endif

#include <tarvik/tarvik.h>

/* Messages seen by the callback, which runs on the library's task thread. */
static atomic_int messages_seen;

static void on_message(const char* message, void* context) {
  (void)context;
  if (message[0] == '\0') {
    printf("stored messages expired or were revoked\n");
  } else {
    printf("new message: %s\n", message);
    atomic_fetch_add(&messages_seen, 1);
  }
}

static void on_token_expired(void) { printf("the server refused the token\n"); }

/* The library's log lines, one at a time, on whichever thread logs; they explain a failure
 * that a result code alone does not. A log delegate must not call the library. */
static void on_log(const char* line) { fprintf(stderr, "log: %s\n", line); }

/* Sleeps a tenth of a second. On Windows nanosleep would tie the program to the winpthread
 * DLL, which a Windows system does not have. */
static void sleep_a_tenth(void) {
#ifdef _WIN32
  Sleep(100);
#else
  const struct timespec tick = {0, 100 * 1000 * 1000};
  nanosleep(&tick, NULL);
#endif
}

/* The program's arguments as UTF-8, the library's encoding for every text; NULL when they
 * cannot be had. They last as long as the program, as argv does. */
static char** utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  /* argv holds the arguments in the ANSI code page, which garbles or cannot hold names such
   * as C:\Users\José: convert the wide command line instead. */
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  char** utf8 = wide != NULL && count == argc ? calloc((size_t)argc + 1, sizeof *utf8) : NULL;
  for (int i = 0; utf8 != NULL && i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
    utf8[i] = size > 0 ? malloc((size_t)size) : NULL;
    if (utf8[i] == NULL || WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], size, NULL, NULL) != size) {
      utf8 = NULL; /* the program ends at once */
    }
  }
  LocalFree(wide);
  return utf8;
#else
  (void)argc;
  return argv; /* as the system gave them: UTF-8 on a UTF-8 system */
#endif
}

/* The user id: a whole number from 1 to INT32_MAX; 0 for any other text. */
static int32_t parse_user_id(const char* text) {
  char* end = NULL;
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > INT32_MAX) return 0;
  return (int32_t)value;
}

/* Waits up to seconds for the first message. */
static int wait_for_message(int seconds) {
  for (int i = 0; i < seconds * 10 && atomic_load(&messages_seen) == 0; ++i) sleep_a_tenth();
  return atomic_load(&messages_seen) > 0;
}

/* The stored messages as a JSON array text (free it), or NULL. queryNotifications gives the
 * text's length whether or not it fit, and writes the text with its NUL only when the
 * length is below the buffer's size; so a second call with length + 1 bytes gets it. */
static char* query_stored(const char* condition) {
  int32_t size = 0;
  char* text = NULL;
  for (;;) {
    const int32_t length = queryNotifications(condition, text, size);
    if (length < 0) {
      free(text);
      return NULL;
    }
    if (length < size) return text;
    free(text);
    size = length + 1;  /* room for the NUL; more messages may arrive meanwhile */
    text = malloc((size_t)size);
    if (text == NULL) return NULL;
  }
}

/* The notification rules as a JSON object text (free it), or NULL. Unlike
 * queryNotifications, reqNotificationRules writes exactly the text's length L in bytes and
 * no NUL, whenever L is not above the buffer's size: the NUL is the host's to add. Each call
 * asks the server, so the text may have grown by the next; ask until it fits. */
static char* fetch_rules(void) {
  int32_t size = 1024;  /* a first guess; the result tells what is needed */
  for (;;) {
    char* text = malloc((size_t)size + 1);  /* one more byte, for the NUL added here */
    if (text == NULL) return NULL;
    const int32_t length = reqNotificationRules(text, size, NULL);
    if (length < 0) {
      free(text);
      return NULL;
    }
    if (length <= size) {
      text[length] = '\0';
      return text;
    }
    free(text);
    size = length;
  }
}

/* The first "nid" value of a list text into nid. A real host reads the text with its JSON
 * parser; message ids are plain digits here. */
static int first_nid(const char* list, char* nid, size_t size) {
  const char* start = strstr(list, "\"nid\":\"");
  if (start == NULL) return 0;
  start += strlen("\"nid\":\"");
  const char* end = strchr(start, '"');
  if (end == NULL || (size_t)(end - start) >= size) return 0;
  memcpy(nid, start, (size_t)(end - start));
  nid[end - start] = '\0';
  return 1;
}

int main(int argc, char** argv) {
  /* Unbuffered, so that the lines of the library's thread, of this one and the log lines
   * come out in the order they happen (Windows' C runtime has no line buffering). */
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc != 4) {
    fprintf(stderr, "usage: tarvik_example DATA_DIR USER_ID TOKEN\n");
    return 2;
  }
  char** args = utf8_arguments(argc, argv);
  if (args == NULL) {
    fprintf(stderr, "tarvik_example: cannot read the command line\n");
    return 2;
  }
  const int32_t user_id = parse_user_id(args[2]);
  if (user_id == 0) {
    fprintf(stderr, "tarvik_example: USER_ID must be a whole number from 1 to %d, not %s\n", INT32_MAX, args[2]);
    return 2;
  }

  setLoggerDelegate(on_log);  /* first, so that initSDK's lines are seen too */
  int failed = 0;
  int32_t rc = initSDK("example", 1, "example-device-0001", "en", "1.0.0", args[1], on_message, NULL, 0,
                       on_token_expired);
  printf("initSDK: %d\n", rc);
  if (rc != RET_OK) return 1;

  /* Registers the user and starts the background task, which pulls at once. */
  const int32_t bound = bindToken(user_id, args[3]);
  printf("bindToken: %d\n", bound);
  failed |= bound != RET_OK;
  /* After a successful bind the task runs already: this only sets its interval. */
  rc = startTimeTask(600, false);
  printf("startTimeTask: %d%s\n", rc, rc == RET_ALREADY_RUNNING ? " (running already)" : "");
  failed |= rc != RET_OK && rc != RET_ALREADY_RUNNING;
  if (bound == RET_OK && !wait_for_message(15)) {
    printf("no message within 15 s\n");
    failed = 1;
  }

  char* list = query_stored("{\"limit\":20}");
  printf("stored: %s\n", list != NULL ? list : "(query failed)");
  printf("unread: %d\n", queryNotificationUnreadCount());
  char nid[64];
  if (list != NULL && first_nid(list, nid, sizeof nid)) {
    rc = clearNotificationUnreadStateById(nid);
    printf("marked %s read: %d, unread now %d\n", nid, rc, queryNotificationUnreadCount());
    failed |= rc != RET_OK;
  }
  failed |= list == NULL;
  free(list);

  char* rules = fetch_rules();
  printf("rules: %s\n", rules != NULL ? rules : "(request failed)");
  failed |= rules == NULL;
  free(rules);

  rc = releaseSDK();
  printf("releaseSDK: %d\n", rc);
  return failed || rc != RET_OK;
}
