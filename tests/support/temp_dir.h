// A temporary folder for one test: made under a fresh random name, readable by its owner
// only, in the system's temporary folder, and removed with everything in it when the object
// goes.
//
// Thread safety: one owner; the path may be read from any thread.
#ifndef TARVIK_TESTS_SUPPORT_TEMP_DIR_H
#define TARVIK_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace tarvik_test {

class TempDir {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's absolute path, without a trailing slash.
  const std::string& path() const { return path_; }
  // name inside the folder, joined with the platform's separator.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tarvik_test

#endif
