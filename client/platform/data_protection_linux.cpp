// Per-user protection of the token at rest: libsodium's secretbox under a 32-byte key that
// lives in the user's data folder. The key file is made complete under a private name and
// then linked into place, so a reader never sees a half-written key and exactly one key wins
// when several processes or threads use it first at the same time.
#include "client/platform/data_protection.h"

#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Tarvik::platform {

namespace {

constexpr char kMark[] = "enc:v1:";
constexpr size_t kMarkLength = sizeof(kMark) - 1;
constexpr int kB64 = sodium_base64_VARIANT_ORIGINAL;

// The key, wiped from memory when it goes out of scope.
struct Key {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { sodium_memzero(bytes, sizeof(bytes)); }
};

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool sodium_ready() { return sodium_init() >= 0; }

// "$XDG_DATA_HOME/tarvik", else "$HOME/.local/share/tarvik"; empty when neither is known.
std::string key_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tarvik";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/tarvik";
  return "";
}

// Creates folder and any missing parents, each 0700. True when folder exists afterwards.
bool make_folders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool write_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly one key from path; false when it is missing, not a regular file or not
// exactly a key long.
bool read_key(const std::string& path, Key& key) {
  Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.fd < 0) return false;
  struct stat info;
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != static_cast<off_t>(sizeof(key.bytes))) {
    return false;
  }
  size_t got = 0;
  while (got < sizeof(key.bytes)) {
    const ssize_t n = read(file.fd, key.bytes + got, sizeof(key.bytes) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Makes a fresh key and links it into place as path. False when path appeared meanwhile
// (another process or thread won) or the key could not be written.
bool create_key(const std::string& folder, const std::string& path) {
  Key key;
  randombytes_buf(key.bytes, sizeof(key.bytes));
  std::vector<char> temp(folder.begin(), folder.end());
  const std::string pattern = "/.token.key.XXXXXX";
  temp.insert(temp.end(), pattern.begin(), pattern.end());
  temp.push_back('\0');
  Fd file(mkostemp(temp.data(), O_CLOEXEC));
  if (file.fd < 0) return false;
  const bool written = fchmod(file.fd, 0600) == 0 && write_all(file.fd, key.bytes, sizeof(key.bytes)) &&
                       fsync(file.fd) == 0;
  // link() refuses an existing name, so the first complete key wins and is never replaced.
  const bool linked = written && link(temp.data(), path.c_str()) == 0;
  unlink(temp.data());
  return linked;
}

// The current user's key, created on first use.
bool user_key(Key& key) {
  const std::string folder = key_folder();
  if (folder.empty() || !make_folders(folder)) return false;
  const std::string path = folder + "/token.key";
  if (read_key(path, key)) return true;
  // Losing the race to another process or thread is fine: its key is read below.
  create_key(folder, path);
  return read_key(path, key);
}

}  // namespace

bool is_protected_text(const std::string& text) { return text.compare(0, kMarkLength, kMark) == 0; }

bool protect_text(const std::string& clear, std::string& out) {
  if (!sodium_ready()) return false;
  Key key;
  if (!user_key(key)) return false;
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                            key.bytes) != 0) {
    return false;
  }
  std::vector<char> text(sodium_base64_ENCODED_LEN(sealed.size(), kB64));
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kB64);
  out = kMark;
  out += text.data();
  return true;
}

bool unprotect_text(const std::string& protected_text, std::string& out) {
  if (!is_protected_text(protected_text) || !sodium_ready()) return false;
  const std::string encoded = protected_text.substr(kMarkLength);
  std::vector<unsigned char> sealed(encoded.size() / 4 * 3 + 3);
  size_t sealed_size = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                        &sealed_size, nullptr, kB64) != 0 ||
      sealed_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return false;
  }
  Key key;
  if (!user_key(key)) return false;
  const unsigned char* nonce = sealed.data();
  const size_t cipher_size = sealed_size - crypto_secretbox_NONCEBYTES;
  std::vector<unsigned char> clear(cipher_size - crypto_secretbox_MACBYTES + 1);
  if (crypto_secretbox_open_easy(clear.data(), nonce + crypto_secretbox_NONCEBYTES, cipher_size, nonce,
                                 key.bytes) != 0) {
    return false;
  }
  out.assign(reinterpret_cast<const char*>(clear.data()), cipher_size - crypto_secretbox_MACBYTES);
  sodium_memzero(clear.data(), clear.size());
  return true;
}

}  // namespace Tarvik::platform
