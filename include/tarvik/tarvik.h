/*
 * tarvik: the in-app notification client library.
 *
 * The library is tarvik.dll on Windows and libtarvik.so.1 on Linux. A host initialises it
 * with initSDK, binds its signed-in user with bindToken and then receives each new message as
 * JSON text through its MsgCallback, pulled by a background task of the library. It queries,
 * marks read, deletes and inserts stored messages and fetches notification rules with the
 * other exports, and releases the library with releaseSDK.
 *   pkg-config:  cc app.c $(pkg-config --cflags --libs tarvik)
 *   CMake:       find_package(tarvik CONFIG REQUIRED)  target_link_libraries(app tarvik::tarvik)
 *
 * Threads. Every export may be called from any host thread, also at the same time as others.
 * bindToken, unbindToken and reqNotificationRules block their thread for a server request:
 * up to two tries of 5 seconds each, on the primary and then the fallback server. The server
 * hears the user's registrations one at a time, in order: bindToken and unbindToken also wait
 * for one under way on another thread (the background task's, after a pull), and for a
 * message of the user they replace that MsgCallback is being handed on another thread.
 * bindToken and startTimeTask also wait for a stopped task's pull in progress, and releaseSDK
 * for the pull in progress: two server requests (device-wide, then the bound user's), again
 * while the server says it holds more (three rounds at most), each up to two tries of 5
 * seconds, and the storing of their answers; a stop (stopTimeTask, releaseSDK) ends the pull
 * after the chunk of up to 200 messages it is storing and sends none of its further requests.
 * At shutdown call exitSDK() before releaseSDK(): a request in flight then ends within about
 * a second and later ones are not sent, so the release does not wait for the network. A
 * server answer longer than 32 MiB is refused as a failed request: read no further, logged,
 * and tried once more on the other server.
 * A host callback that waits for another thread which calls releaseSDK, initSDK or
 * startTimeTask deadlocks the host, since those wait for the callback's own pull or turn:
 * post the work to that thread without waiting for it instead.
 *
 * Another program's lock. While another program holds the store's file locked, an export
 * waits for the lock about 4 seconds in all and then fails as its description says for a
 * store that fails; a pull of the background task waits as long in all (a message it could
 * not store is not handed to MsgCallback; the failure is logged), so releaseSDK returns within
 * about 4 seconds and the pull's server requests. A lock held briefly is waited out and the write succeeds.
 *
 * Unloading. Once the background task has started, the library stays loaded until the process
 * ends: dlclose (FreeLibrary) returns at once, whatever a callback does meanwhile, and leaves
 * the task running; a handle from a new dlopen (LoadLibrary) reaches the same library, whose
 * releaseSDK stops it. On Linux the process's exit stops a task that still runs and waits for
 * it, and refuses initSDK, bindToken and startTimeTask made meanwhile; on Windows the system
 * has ended the task's thread by then.
 *
 * Texts. Every text passed either way is NUL-terminated UTF-8. The library copies what it
 * keeps; a text it hands to a callback is valid only during that call.
 *
 * Scope. The stored messages a host sees are the device-wide ones (user id 0) and those of
 * the bound user; queryNotifications lists only those of initSDK's pid (or of pid 0).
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

/* Result codes of the exports. Each export below names the ones it gives. */
enum {
  RET_OK = 0,
  RET_ERROR = -1,               /* a null argument or a failure: see each export */
  RET_NEED_INIT = 101,          /* no successful initSDK since loading or since releaseSDK */
  RET_DB_OPEN_FAILED = 102,     /* the store in initSDK's dir could not be opened, read or written */
  RET_ALREADY_RUNNING = 104,    /* the background task runs already */
  RET_PARAM_INVALID = 105,      /* an argument is unusable */
  RET_TOKEN_EXPIRED = 106,      /* internal; a host learns it from TokenExpiredCallback */
  RET_SQL_PREPARE_FAILED = 201, /* a store statement could not be prepared */
  RET_RESPONSE_ERROR = 202,     /* no answer from the server, or it refused the request */
  RET_RESPONSE_DATA_EMPTY = 203, /* the server answered without data */
  RET_MORE_MSGS = 204           /* internal: the server holds more messages */
};

/*
 * Host callbacks. A null callback is never called. None of them returns anything.
 *
 * MsgCallback, TokenExpiredCallback and VireonDelegate run with no library lock held, so they
 * may call any export (the LoggerDelegate may not: see there). A call made on the background
 * task's thread (from MsgCallback, say)
 * does not wait for that task: releaseSDK there closes the store under the running pull, and
 * stopTimeTask there ends the task after its pull, unless startTimeTask or bindToken there
 * starts it again (the task then goes on with the new interval). After a releaseSDK made in
 * MsgCallback, the rest of that pull's messages are still handed to MsgCallback (they are no
 * longer stored): a host must not free the callback's context there. While a releaseSDK runs
 * on another thread, initSDK on the task's thread is refused (RET_ERROR, "initSDK, release
 * under way!").
 */

/*
 * A new message, on the background task's thread; context is initSDK's callback_context.
 * message is one JSON object whose 24 members, in this order, all have string values:
 *   ad_position_id, ad_position_str, box, create_time, devid, expire_time, ext, frequency,
 *   h5_url, icon_url, is_read, jump, msg_class, msg_type, nid, pid, pop_type, received_time,
 *   remark, show_frequency, sticky, sticky_expire, title, zvid
 * nid is the message id; zvid "0" marks a device-wide message, else it is the user's id; times
 * are seconds since the Unix epoch (expire_time and sticky_expire absolute, received_time
 * when the message arrived); is_read is "0"; devid is initSDK's ClientSign; ext holds an
 * object or array as its JSON text. A missing or empty integer member of the server's message
 * is taken as 0, its create_time as the server's time.
 * A message comes once for each user it was sent to, and only once the store holds it: a pull
 * stores its new messages up to 200 to a transaction and hands each over after the commit, so
 * an id that the server sends both device-wide and to the bound user comes twice (zvid "0" and
 * the user's). Not handed over: a message already stored for that user, one the store refused
 * (an integer member that is not a number) or could not store (logged; should the server send
 * it again, it comes then), the rest of an answer that a stop or exitSDK cut off, and one
 * pulled for a user who was unbound or replaced meanwhile (stored for that user). Nor is one
 * whose chunk was committed just before the process died. An empty text ("") instead says that stored messages expired or were revoked (deleted):
 * a host that shows the stored messages queries them again.
 */
typedef void (*MsgCallback)(const char* message, void* context);

/* The server refused the bound user's token (HTTP 401): on the background task's thread
 * after a pull, or on the thread that called reqNotificationRules. The host binds the user
 * again with a fresh token. */
typedef void (*TokenExpiredCallback)(void);

/*
 * A usage event: event is always "ktq_p_s_m" and count always 1. action and payload:
 *   "obtain"          ids of pulled messages (background task's thread) or of fetched rules
 *   "query_event"     ids of the messages that queryNotifications listed (on every call)
 *   "click_all_read"  ids of the messages that clearAllNotificationUnreadState marked read
 *   "show"            the bare message id given to clearNotificationUnreadStateById, once
 *                     for each unread stored copy
 * Every payload but "show" is the JSON object {"ids":"<ids joined by commas>"}, with at most
 * 50 ids per call (several calls for more; rules always in one). Apart from pulls, events
 * come on the thread of the export that sends them, before it returns.
 */
typedef void (*VireonDelegate)(const char* event, const char* action, const char* payload, int32_t count);

/* One log line, such as "[ info] (4242) initSDK, success!" (level, thread id, message; no
 * line end), on whichever thread writes it. Lines arrive one at a time, under the library's
 * logger lock, and the thread that writes one may hold a lock of the library's own. So the
 * delegate must not call the library: called from inside it, setLoggerDelegate,
 * setKTQIgnoreMsg and exitSDK run (the lines they log are dropped), and every other export is
 * refused at once without doing anything: it returns RET_ERROR (queryNotificationUnreadCount
 * too). */
typedef void (*LoggerDelegate)(const char* line);

/* ---- Lifecycle ---------------------------------------------------------------------- */

/*
 * Opens (creating when missing) the store "tarvik.db" in dir and keeps the host's settings.
 *   brand        the host's brand name; only logged
 *   pid          the product id: sent to the server and selecting what queryNotifications lists
 *   ClientSign   the device's client signature, sent to the server as "client_sign"
 *   lang         the user's language, sent to the server (header "X-Lang")
 *   prodVer      the host's product version, sent to the server (header "X-Prod-Ver")
 *   dir          a folder that must exist and be writable; the library keeps its store there.
 *                UTF-8 on both platforms: a Windows host holding the folder as a wide text
 *                converts it with WideCharToMultiByte(CP_UTF8, ...), and one holding an ANSI
 *                text (argv, the A functions) first turns it wide with MultiByteToWideChar(CP_ACP,
 *                ...); ANSI bytes passed as they are fail with RET_DB_OPEN_FAILED for any
 *                folder name that is not plain ASCII. On Windows either separator serves.
 *   on_msg, callback_context   receives each new message (may be NULL); context is passed back
 *   m_pid        a second product id, sent only with pulls
 *   on_token_expired           told when the server refuses the user's token (may be NULL)
 * The user saved in the store by an earlier bindToken is bound again, without a request;
 * the background task is not started (bindToken or startTimeTask does that). Called again,
 * it takes the new settings.
 * initSDK and releaseSDK never overlap: an initSDK waits for a releaseSDK under way on another
 * thread, and the other way round, each in the order they were called, so that neither kind
 * waits for calls of the other that came after it. initSDK calls made at the same time for the
 * same folder all succeed: they open the store one after the other and share one connection.
 * Results: RET_OK; RET_PARAM_INVALID when a text argument is NULL, or lang or prodVer holds a
 * CR or LF (they go into header lines); RET_DB_OPEN_FAILED when the store cannot be opened or
 * written: dir empty or missing, tarvik.db a folder or a link that leads nowhere, a read-only
 * file or folder, or a journal beside it that cannot be made (the file is left as it was),
 * and when the store holds one message twice for the same user, so that its unique index
 * cannot be built (the rows are kept); each logs its reason, SQLite's message and, where a
 * system call failed, the system's error in words; RET_ERROR on an internal
 * failure, when called on the background task's thread while a releaseSDK runs on another,
 * or while the process ends (see Unloading).
 */
TARVIK_API int32_t initSDK(const char* brand, int32_t pid, const char* ClientSign, const char* lang,
                           const char* prodVer, const char* dir, MsgCallback on_msg,
                           void* callback_context, int32_t m_pid,
                           TokenExpiredCallback on_token_expired);

/* Stops the background task and waits for a pull in progress to end (see Threads above for
 * how long; not on the task's own thread), saves the bound user and closes the store.
 * Callbacks and delegates stay set. Results: RET_OK; RET_NEED_INIT; RET_ERROR on an internal
 * failure, or when the bound user could not be saved (another program holds the store locked,
 * a full disk): the library is released all the same, and the store keeps the user it held. */
TARVIK_API int32_t releaseSDK(void);

/* From now until the next successful initSDK nothing is sent to the server: a request in
 * flight ends within about a second as if unanswered (without a switch to the other server;
 * should the server have answered a pull already, the messages it handed out for it are
 * lost), every later one fails at once, and a pull stops storing its answer after the chunk
 * of up to 200 it is storing (the first 200 of an answer are always stored and handed over;
 * the rest of that answer is neither). The task keeps running and the store stays open. Any
 * time after loading. */
TARVIK_API void exitSDK(void);

/* Sets, or with NULL clears, the receiver of the library's log lines. Any time after loading,
 * also from the LoggerDelegate itself. Result: RET_OK. */
TARVIK_API int32_t setLoggerDelegate(LoggerDelegate delegate);

/* Sets, or with NULL clears, the receiver of usage events. Any time after loading. Once it has
 * returned, the delegate it replaced is never called again, and a call of it in progress on
 * another thread has ended, so the host may free what that delegate uses; called from inside
 * a host callback (MsgCallback, TokenExpiredCallback, VireonDelegate), it does not wait for a
 * call in progress on another thread. Results: RET_OK; RET_ERROR on an internal failure or
 * from inside the LoggerDelegate. */
TARVIK_API int32_t setVireonDelegate(VireonDelegate delegate);

/* While set, every pull asks the server to leave messages out ("ignore_msg=1"). Any time. */
TARVIK_API void setKTQIgnoreMsg(bool bIgnoreMsg);

/* ---- The signed-in user and the background task ------------------------------------- */

/*
 * Binds the signed-in user zvId with its bearer token: registers both with the server, saves
 * them in the store, then starts the background task (interval 300 s), or asks a running task
 * to pull at once when the user or token changed and zvId is above 0. Any zvId is taken, 0 and
 * negative ones too; the server's user ids are above 0.
 * Results: RET_OK; RET_ERROR when userToken is NULL or empty (an empty token is kept and
 * pulls then send nothing), when it holds a CR or LF ("bindToken, token invalid!"; nothing is
 * kept or sent), or on an internal failure; RET_NEED_INIT; RET_RESPONSE_ERROR or
 * RET_RESPONSE_DATA_EMPTY when the server did not answer or refused, in which case the user
 * bound before stays bound, in this run and in the store. RET_ERROR also when the server took
 * the user but its token row could not be saved (another program holds the store locked, a
 * full disk): the user is bound for this run and the task is started or asked to pull as
 * above, while the store keeps the user saved before until a later save succeeds (at the
 * latest releaseSDK's). Once it has returned with the user bound, no message pulled for the
 * user bound before reaches MsgCallback; also RET_ERROR while the process ends.
 */
TARVIK_API int32_t bindToken(int32_t zvId, const char* userToken);

/* Unregisters the bound user at the server and forgets its id and token; the background
 * task keeps running but sends nothing without a token. Once it has returned, no message
 * pulled for that user reaches MsgCallback (one that a pull brings later is stored for that
 * user). Results: RET_OK, the store then holding no user; RET_NEED_INIT; RET_PARAM_INVALID
 * when no user is bound; RET_RESPONSE_ERROR or RET_RESPONSE_DATA_EMPTY from the server, with
 * nothing changed; RET_ERROR on an internal failure, or when the server forgot the user but
 * the token row could not be saved: the user is forgotten for this run, and the store keeps
 * it until a later save succeeds (at the latest releaseSDK's), so that a process that ends
 * without a release binds it again at the next initSDK. */
TARVIK_API int32_t unbindToken(void);

/*
 * Starts the background task, which pulls at once and then every inerval seconds, counted from
 * the start of the previous pull. Below 300 the interval is raised to 300 unless force is set;
 * with force, 0 or below pulls without pause, one pull right after the other. A task already
 * running takes the new interval at its next check. Waits for a task that is still ending
 * after stopTimeTask (on the task's own thread it starts that task again instead).
 * Results: RET_OK; RET_ALREADY_RUNNING; RET_NEED_INIT, also once a releaseSDK has begun and
 * while the process ends; RET_ERROR on an internal failure.
 */
TARVIK_API int32_t startTimeTask(int32_t inerval, bool force);

/* Asks the background task to stop; returns after about 600 ms, and the task ends after the
 * pull it may be in, which stores no more than the chunk of up to 200 messages under way (the
 * first 200 of an answer always) and sends none of its further requests. Results: RET_OK;
 * RET_NEED_INIT; RET_ERROR on an internal failure. */
TARVIK_API int32_t stopTimeTask(void);

/* ---- Stored messages ---------------------------------------------------------------- */

/*
 * Lists stored messages as a JSON array of objects. condJson is a JSON object text; its keys,
 * all optional (others are ignored; a value may be a JSON string or number):
 *   is_read          "1": read messages only; any other value: unread only
 *   sticky           "1": sticky messages only; any other value: not sticky only
 *   msg_type         only this message type (exact text)
 *   pop_type         only this pop type (an integer; any other value matches nothing)
 *   ad_position_str  a comma-separated list: messages whose ad_position_id is one of its
 *                    integers, or whose own ad_position_str holds the list as consecutive
 *                    elements
 *   offset, limit    the window of stored rows: offset 0 by default (negative counts as 0),
 *                    limit 10 by default and when outside 1..10000
 *   asc              "true": the window counts from the oldest create_time; else from the newest
 * "{}" gives the 10 newest. The window counts stored rows: a message stored device-wide and
 * for the user fills two rows but is listed once (the user's copy). The listed messages come
 * sorted by nid as text. Each object has the 24 members of MsgCallback plus id (the row
 * number), reserved_int and reserved_text, every value a string; is_read is "1" once read.
 * Buffer: the result L is the length of the array text without its NUL. The text and its NUL
 * are written to outBuf exactly when L < outSize; otherwise outBuf is untouched, and the host
 * may call again with L + 1 bytes (outBuf NULL with outSize 0 asks for the length alone).
 * Every call reports its "query_event" events, also one whose text does not fit: asking for
 * the length first reports the listed ids twice.
 * Results: L >= 2 ("[]" when none); RET_ERROR (-1) when condJson is NULL, outBuf is NULL with
 * outSize above 0, the library is not initialised, or the store fails.
 */
TARVIK_API int32_t queryNotifications(const char* condJson, char* outBuf, int32_t outSize);

/* The number of distinct unread messages, device-wide and of the bound user, of every pid.
 * Results: the count; RET_ERROR when the store fails; RET_NEED_INIT (101) when not
 * initialised, which reads like a count: call it only after a successful initSDK. */
TARVIK_API int32_t queryNotificationUnreadCount(void);

/* Marks the message nid read (with no user bound: every stored copy of it). Results: RET_OK,
 * also when no message has that id; RET_ERROR when nid is NULL or the statement fails;
 * RET_NEED_INIT; RET_SQL_PREPARE_FAILED. */
TARVIK_API int32_t clearNotificationUnreadStateById(const char* nid);

/* Marks every message read, device-wide and of the bound user. Results: RET_OK;
 * RET_NEED_INIT; RET_SQL_PREPARE_FAILED or RET_ERROR when the store fails (then nothing is
 * marked). */
TARVIK_API int32_t clearAllNotificationUnreadState(void);

/* Deletes the message nid (with no user bound: every stored copy of it). Results: RET_OK,
 * also when no message has that id; RET_ERROR when nid is NULL or the statement fails;
 * RET_NEED_INIT; RET_PARAM_INVALID when nid is empty; RET_SQL_PREPARE_FAILED. */
TARVIK_API int32_t deleteNotificationById(const char* nid);

/* Deletes every message, device-wide and of the bound user. Results: RET_OK; RET_NEED_INIT;
 * RET_SQL_PREPARE_FAILED or RET_ERROR when the store fails. */
TARVIK_API int32_t deleteAllNotification(void);

/*
 * Stores a message of the host's making for the bound user (device-wide with none bound),
 * replacing a stored copy with the same id; no MsgCallback follows. msgJson is a JSON object
 * with its id as "nid" (else "id") and all of these members:
 *   create_time, expire_time, title, remark, icon_url, h5_url, jump, box, pop_type,
 *   show_frequency, frequency, sticky, sticky_expire, msg_type, ad_position_id
 * The texts (title, remark, icon_url, h5_url, jump, msg_type) take any value. create_time,
 * box, pop_type, show_frequency, frequency, sticky and ad_position_id (and is_read,
 * reserved_int and pid when given) must each be a number, as a JSON number or a string that
 * holds one, or null; any other value gives RET_SQL_PREPARE_FAILED and stores nothing.
 * expire_time and sticky_expire are read as integers. A message with neither "nid" nor "id"
 * is stored under an empty id, which only deleteAllNotification and its expiry remove.
 * The library sets received_time and zvid; a copy the user had read keeps is_read 1.
 * Results: RET_OK; RET_ERROR when msgJson is NULL or the store fails; RET_NEED_INIT;
 * RET_PARAM_INVALID when it is no JSON object or lacks a member above;
 * RET_SQL_PREPARE_FAILED as above, or when a statement cannot be prepared.
 */
TARVIK_API int32_t insertNotification(const char* msgJson);

/* ---- Notification rules ------------------------------------------------------------- */

/*
 * Fetches the notification rules from the server (they are not stored) as the JSON object
 * text {"list":[{"rid":...,"template":{...}},...]}: rules expired by the server time of the
 * last pull are left out, and each template's expire_time (and a positive sticky_expire) is
 * made an absolute time by adding its create_time. condJson may be NULL, or a JSON object
 * whose members "ad_position_id", "rule_key" and "language" (exactly so spelled) go to the
 * server when not empty.
 * Buffer: the result L is the length of the text. Exactly L bytes, with no NUL, are written
 * to outBuf when L <= outLen; otherwise outBuf is untouched and the host may call again with
 * L bytes (outBuf NULL with outLen 0 asks for the length alone; each call asks the server).
 * The "obtain" event of the fetched rules is reported only by a call whose text fits.
 * Results: L >= 0; RET_ERROR (-1) when outBuf is NULL with outLen above 0, the library is not
 * initialised, or the request fails or is refused (TokenExpiredCallback on HTTP 401).
 */
TARVIK_API int32_t reqNotificationRules(char* outBuf, int32_t outLen, const char* condJson);

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_TARVIK_H */
