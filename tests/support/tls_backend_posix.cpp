// libcurl on OpenSSL reads a connection that ends without TLS close_notify as the end of the
// stream, and trusts the system's CA directory when no CA file is set.
#include <curl/curl.h>

#include "tests/support/tls_backend.h"

namespace tarvik_test {

int closed_without_answer_result() { return CURLE_GOT_NOTHING; }
int cut_short_answer_result() { return CURLE_PARTIAL_FILE; }
bool default_trust_refuses_the_test_ca() { return true; }

}  // namespace tarvik_test
