/*
 * A small tarvik host: initialises the library, binds a user, starts the background task,
 * prints each message the library hands over, lists the stored messages, marks one read and
 * releases the library.
 *
 *   tarvik_example DATA_DIR USER_ID TOKEN
 *
 * DATA_DIR must exist; the library keeps its store there. The library talks to the servers
 * it was built for (TARVIK_PRIMARY_URL, TARVIK_FALLBACK_URL). Exits 0 when every call
 * succeeded and at least one message arrived.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

/* Waits up to seconds for the first message. */
static int wait_for_message(int seconds) {
  const struct timespec tick = {0, 100 * 1000 * 1000};
  for (int i = 0; i < seconds * 10 && atomic_load(&messages_seen) == 0; ++i) nanosleep(&tick, NULL);
  return atomic_load(&messages_seen) > 0;
}

/* The stored messages as a JSON array text (free it), or NULL. queryNotifications gives the
 * text's length whether or not it fit, so a second call with that much room gets it. */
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
  if (argc != 4) {
    fprintf(stderr, "usage: tarvik_example DATA_DIR USER_ID TOKEN\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);  /* the callbacks print from the library's thread */
  int failed = 0;
  int32_t rc = initSDK("example", 1, "example-device-0001", "en", "1.0.0", argv[1], on_message, NULL, 0,
                       on_token_expired);
  printf("initSDK: %d\n", rc);
  if (rc != RET_OK) return 1;

  /* Registers the user and starts the background task, which pulls at once. */
  const int32_t bound = bindToken((int32_t)atoi(argv[2]), argv[3]);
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

  rc = releaseSDK();
  printf("releaseSDK: %d\n", rc);
  return failed || rc != RET_OK;
}
