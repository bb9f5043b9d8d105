/* The public header compiles as C: this file is built by the C compiler. */
#include "tarvik/tarvik.h"

static void on_message(const char* message, void* context) {
  (void)message;
  (void)context;
}

int tarvik_c_header_check(void) {
  MsgCallback callback = on_message;
  (void)callback;
  return RET_OK + (int)sizeof(&initSDK);
}
