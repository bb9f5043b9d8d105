// libcurl on Schannel under Wine: Wine's Schannel never reports the server's close_notify,
// so every end of a TLS connection that libcurl did not expect is a receive error; and with
// no CA file Wine accepts a certificate of any CA (real Windows checks its certificate store,
// which cannot be tested here).
#include <curl/curl.h>

#include "tests/support/tls_backend.h"

namespace tarvik_test {

int closed_without_answer_result() { return CURLE_RECV_ERROR; }
int cut_short_answer_result() { return CURLE_RECV_ERROR; }
bool default_trust_refuses_the_test_ca() { return false; }

}  // namespace tarvik_test
