// Platform seam: per-user protection of secrets at rest (the user token). A protected text
// starts with a mark of the platform's own, so a value without it is told apart as a clear
// token of an older version:
//   Windows  "dpapi:v1:" and base64 of a CryptProtectData blob of the current user;
//   Linux    "enc:v1:" and base64 of nonce and ciphertext, sealed with a 32-byte key kept per
//            user in $XDG_DATA_HOME/tarvik/token.key (else $HOME/.local/share/tarvik/token.key).
//
// Thread safety: safe from any thread; the Linux key file is created once without a race.
#ifndef TARVIK_CLIENT_PLATFORM_DATA_PROTECTION_H
#define TARVIK_CLIENT_PLATFORM_DATA_PROTECTION_H

#include <string>

namespace Tarvik::platform {

// True when text carries the protected mark.
bool is_protected_text(const std::string& text);
// Seals clear for the current user into out. False when the platform cannot protect it.
bool protect_text(const std::string& clear, std::string& out);
// Opens a protected text into out. False when it does not open (other user or key, damage).
bool unprotect_text(const std::string& protected_text, std::string& out);

}  // namespace Tarvik::platform

#endif
