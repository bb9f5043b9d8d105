/*
 * tarvik: the in-app notification client library.
 *
 * The host loads tarvik.dll (Windows) or libtarvik.so (Linux), initialises it with initSDK,
 * binds the signed-in user with bindToken and receives each new message as JSON text through
 * its MsgCallback. Every export may be called from any host thread; callbacks run with no
 * library lock held, except the LoggerDelegate, which must not call back into the library.
 *
 * This header compiles as C and as C++.
 */
#ifndef TARVIK_TARVIK_H
#define TARVIK_TARVIK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exports, by their undecorated names; nothing else of the library is visible. */
#if defined(_WIN32)
#if defined(TARVIK_BUILDING_LIBRARY)
#define TARVIK_API __declspec(dllexport)
#else
#define TARVIK_API __declspec(dllimport)
#endif
#else
#define TARVIK_API __attribute__((visibility("default")))
#endif

/* Result codes of the exports. */
enum {
  RET_OK = 0,
  RET_ERROR = -1,
  RET_NEED_INIT = 101,
  RET_DB_OPEN_FAILED = 102,
  RET_ALREADY_RUNNING = 104,
  RET_PARAM_INVALID = 105,
  RET_TOKEN_EXPIRED = 106,
  RET_SQL_PREPARE_FAILED = 201,
  RET_RESPONSE_ERROR = 202,
  RET_RESPONSE_DATA_EMPTY = 203,
  RET_MORE_MSGS = 204
};

/* Host callbacks. Every text is NUL-terminated UTF-8, valid only during the call. */

/* A new message as a JSON object text, or an empty text when expiry or revocation changed
 * the stored messages; context is initSDK's callback_context. */
typedef void (*MsgCallback)(const char* message, void* context);
/* The server refused the bound user's token (HTTP 401). */
typedef void (*TokenExpiredCallback)(void);
/* A usage event: event "ktq_p_s_m", an action, a payload text and a count (always 1). */
typedef void (*VireonDelegate)(const char* event, const char* action, const char* payload, int32_t count);
/* One log line. Runs under the library's logger lock: it must not call the library. */
typedef void (*LoggerDelegate)(const char* line);

/* Opens the store in dir and keeps the host's settings and callbacks. */
TARVIK_API int32_t initSDK(const char* brand, int32_t pid, const char* ClientSign, const char* lang,
                           const char* prodVer, const char* dir, MsgCallback on_msg,
                           void* callback_context, int32_t m_pid,
                           TokenExpiredCallback on_token_expired);
/* Stops the background task, saves the token row, closes the store. */
TARVIK_API int32_t releaseSDK(void);
/* From now on, until the next initSDK, no request is sent to the server. */
TARVIK_API void exitSDK(void);
/* Sets (or with NULL clears) the receiver of the library's log lines. */
TARVIK_API int32_t setLoggerDelegate(LoggerDelegate delegate);
/* Sets (or with NULL clears) the receiver of usage events. */
TARVIK_API int32_t setVireonDelegate(VireonDelegate delegate);
/* While set, every pull asks the server to leave messages out ("&ignore_msg=1"). */
TARVIK_API void setKTQIgnoreMsg(bool bIgnoreMsg);

/* Binds the signed-in user: registers id and bearer token with the server and starts the
 * background pull task (or asks the running one to pull at once). */
TARVIK_API int32_t bindToken(int32_t zvId, const char* userToken);
/* Unregisters the bound user at the server and forgets its id and token. */
TARVIK_API int32_t unbindToken(void);
/* Starts the background pull task, pulling every inerval seconds (300 at least unless
 * force is set). */
TARVIK_API int32_t startTimeTask(int32_t inerval, bool force);
/* Stops the background pull task after its current pull. */
TARVIK_API int32_t stopTimeTask(void);

/* Writes the stored messages that condJson selects, as a JSON array text with its NUL, into
 * outBuf (outSize bytes) when it fits; returns the text's length either way. */
TARVIK_API int32_t queryNotifications(const char* condJson, char* outBuf, int32_t outSize);
/* The number of distinct unread messages of the device and the bound user. */
TARVIK_API int32_t queryNotificationUnreadCount(void);
/* Marks one message read. */
TARVIK_API int32_t clearNotificationUnreadStateById(const char* nid);
/* Marks every message of the device and the bound user read. */
TARVIK_API int32_t clearAllNotificationUnreadState(void);
/* Deletes one stored message. */
TARVIK_API int32_t deleteNotificationById(const char* nid);
/* Deletes every message of the device and the bound user. */
TARVIK_API int32_t deleteAllNotification(void);
/* Stores a message of the host's making (a JSON object text), replacing a stored copy. */
TARVIK_API int32_t insertNotification(const char* msgJson);
/* Fetches the notification rules as JSON text into outBuf (outLen bytes, no NUL written)
 * when it fits; returns the text's length either way. */
TARVIK_API int32_t reqNotificationRules(char* outBuf, int32_t outLen, const char* condJson);

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_TARVIK_H */
