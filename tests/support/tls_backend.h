// What the platform's TLS backend of libcurl makes of the test servers' misbehaviour
// (tls_backend_posix.cpp: OpenSSL; tls_backend_windows.cpp: Schannel, as Wine provides it).
// Tests that pin libcurl's results take them from here.
//
// Thread safety: constant answers.
#ifndef TARVIK_TESTS_SUPPORT_TLS_BACKEND_H
#define TARVIK_TESTS_SUPPORT_TLS_BACKEND_H

namespace tarvik_test {

// libcurl's result for an answer that the server broke off without a word, and for one it
// broke off in the middle of the body.
int closed_without_answer_result();
int cut_short_answer_result();
// True when libcurl, with no CA file configured, refuses a server of the test CA, which no
// system trusts.
bool default_trust_refuses_the_test_ca();

}  // namespace tarvik_test

#endif
