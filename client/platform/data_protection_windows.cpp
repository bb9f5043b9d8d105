// Windows: the token is sealed with CryptProtectData for the current user (no UI ever) and
// kept as "dpapi:v1:" followed by base64 of the blob. Only the same user on the same machine
// can open it again.
#include "client/platform/data_protection.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

namespace Tarvik::platform {

namespace {

// Sealing passes the clear text through CryptProtectData, then base64, then puts the mark in
// front; opening checks the mark and undoes the same steps in reverse. A step that fails returns
// false before out is assigned, so the caller's string keeps its old content. Calls share only
// constants.
constexpr char kMark[] = "dpapi:v1:";
// sizeof counts the terminating NUL too, so this is 10 - 1 = 9.
constexpr size_t kMarkLength = sizeof(kMark) - 1;
// Without the NOCRLF flag the encoder would break the text into lines.
constexpr DWORD kBase64 = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

// A blob that CryptProtectData or CryptUnprotectData allocated, freed with LocalFree.
struct LocalBlob {
  DATA_BLOB blob{0, nullptr};
  LocalBlob() = default;
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  ~LocalBlob() {
    if (blob.pbData != nullptr) ::LocalFree(blob.pbData);
  }
};

// Borrows the string's memory without copying, so bytes must outlive the blob; the const_cast only
// satisfies DATA_BLOB's non-const pointer.
DATA_BLOB blob_of(const std::string& bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}

bool to_base64(const DATA_BLOB& blob, std::string& out) {
  DWORD length = 0;
  if (!::CryptBinaryToStringA(blob.pbData, blob.cbData, kBase64, nullptr, &length)) return false;
  std::vector<char> text(length + 1, '\0');
  if (!::CryptBinaryToStringA(blob.pbData, blob.cbData, kBase64, text.data(), &length)) return false;
  // The sizing call counts the terminating NUL, the converting call does not: for a 3-byte blob
  // length goes from 5 to 4.
  out.assign(text.data(), length);
  return true;
}

bool from_base64(const std::string& text, std::vector<BYTE>& out) {
  const DWORD length = static_cast<DWORD>(text.size());
  DWORD size = 0;
  // Empty text is turned away here because a length of 0 tells CryptStringToBinaryA to look for a
  // NUL instead.
  if (length == 0 ||
      !::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  out.assign(size, 0);
  if (!::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, out.data(), &size, nullptr, nullptr)) {
    return false;
  }
  out.resize(size);
  return true;
}

}  // namespace

// A text shorter than the mark compares unequal, so it yields false.
bool is_protected_text(const std::string& text) { return text.compare(0, kMarkLength, kMark) == 0; }

bool protect_text(const std::string& clear, std::string& out) {
  DATA_BLOB input = blob_of(clear);
  LocalBlob sealed;
  if (!::CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &sealed.blob)) {
    return false;
  }
  std::string encoded;
  if (!to_base64(sealed.blob, encoded)) return false;
  out = kMark + encoded;
  return true;
}

bool unprotect_text(const std::string& protected_text, std::string& out) {
  if (!is_protected_text(protected_text)) return false;
  std::vector<BYTE> sealed;
  if (!from_base64(protected_text.substr(kMarkLength), sealed)) return false;
  DATA_BLOB input;
  input.cbData = static_cast<DWORD>(sealed.size());
  input.pbData = sealed.data();
  LocalBlob clear;
  if (!::CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &clear.blob)) {
    return false;
  }
  // Copy first: the system's buffer is wiped next, then freed when clear leaves scope.
  out.assign(reinterpret_cast<const char*>(clear.blob.pbData), clear.blob.cbData);
  ::SecureZeroMemory(clear.blob.pbData, clear.blob.cbData);
  return true;
}

}  // namespace Tarvik::platform
