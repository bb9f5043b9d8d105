#!/bin/sh
# Makes the certificates of the test notification server in the folder $1:
#   ca.pem                         the test CA that tests trust
#   server.pem, server.key         a server certificate for 127.0.0.1 and localhost, signed by it
#   untrusted_ca.pem               a second CA that nobody trusts
#   untrusted_server.pem, .key     a server certificate for the same names, signed by that one
# EC keys keep generation and handshakes fast.
set -eu
openssl_bin=${OPENSSL:-openssl}
out=$1
mkdir -p "$out"
cd "$out"

cat > server_ext.cnf <<'CNF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:127.0.0.1,DNS:localhost,IP:127.0.0.1
CNF

make_ca() {
  name=$1
  subject=$2
  "$openssl_bin" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$name.key" -out "$name.pem" -days 3650 -subj "$subject" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_server() {
  name=$1
  ca=$2
  serial=$3
  "$openssl_bin" req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$name.key" -out "$name.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  "$openssl_bin" x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -set_serial "$serial" \
    -out "$name.pem" -days 3650 -extfile server_ext.cnf 2>/dev/null
  rm -f "$name.csr"
}

make_ca ca "/CN=tarvik test CA"
make_server server ca 1001
make_ca untrusted_ca "/CN=tarvik untrusted CA"
make_server untrusted_server untrusted_ca 2001
