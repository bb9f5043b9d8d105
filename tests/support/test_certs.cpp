// The certificate folder is fixed by the build (TARVIK_TEST_CERT_DIR).
#include "tests/support/test_certs.h"

namespace tarvik_test {

namespace {
// Only joins the text, without looking at the disk: a missing file shows up where the path is
// opened.
std::string in_cert_dir(const char* name) { return std::string(TARVIK_TEST_CERT_DIR) + "/" + name; }
}  // namespace

std::string test_ca_file() { return in_cert_dir("ca.pem"); }
// This certificate and the key below belong together; TestServer hands them to its listener as a
// pair for Kind::Trusted.
std::string server_cert_file() { return in_cert_dir("server.pem"); }
std::string server_key_file() { return in_cert_dir("server.key"); }
std::string untrusted_ca_file() { return in_cert_dir("untrusted_ca.pem"); }
std::string untrusted_server_cert() { return in_cert_dir("untrusted_server.pem"); }
std::string untrusted_server_key() { return in_cert_dir("untrusted_server.key"); }

}  // namespace tarvik_test
