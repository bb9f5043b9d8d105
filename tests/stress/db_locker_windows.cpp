// tarvik_db_locker DB_FILE: opens the database, takes an exclusive lock, writes "L" to its
// standard output ("E" when it could not), waits for one byte on its standard input, then
// commits and ends: exit code 0 when it held the lock and committed.
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sqlite3* db = nullptr;
  char answer = 'E';
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    answer = 'L';
  }
  if (fwrite(&answer, 1, 1, stdout) != 1 || fflush(stdout) != 0) return 3;
  if (getchar() == EOF) return 4;
  const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return answer == 'L' && committed == SQLITE_OK ? 0 : 1;
}
