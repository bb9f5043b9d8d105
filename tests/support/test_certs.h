// Paths of the certificates made for the test servers when the tree is built: a test CA that
// tests trust, a server certificate for 127.0.0.1 and localhost signed by it, and a second,
// untrusted CA with its own server certificate for the same names.
//
// Thread safety: constant paths.
#ifndef TARVIK_TESTS_SUPPORT_TEST_CERTS_H
#define TARVIK_TESTS_SUPPORT_TEST_CERTS_H

#include <string>

namespace tarvik_test {

std::string test_ca_file();            // PEM of the trusted test CA
std::string server_cert_file();        // signed by the test CA
std::string server_key_file();
std::string untrusted_ca_file();       // a CA nobody trusts
std::string untrusted_server_cert();   // signed by the untrusted CA
std::string untrusted_server_key();

}  // namespace tarvik_test

#endif
