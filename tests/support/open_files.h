// How many of this process's open files are the file at path (open_files_posix.cpp,
// open_files_windows.cpp), so that tests can see connections being closed. Linux counts the
// descriptors exactly; Windows tells only whether any handle holds the file: 1 or 0.
//
// Thread safety: safe from any thread.
#ifndef TARVIK_TESTS_SUPPORT_OPEN_FILES_H
#define TARVIK_TESTS_SUPPORT_OPEN_FILES_H

#include <filesystem>

namespace tarvik_test {

int open_handle_count(const std::filesystem::path& path);

}  // namespace tarvik_test

#endif
