// The one place that includes SQLCipher's sqlite3.h. SQLITE_HAS_CODEC must be defined before it, or the
// header hides sqlite3_key and sqlite3_rekey. The program links libsqlcipher only: libsqlite3 and QtSql's
// SQLite driver export the same symbols and must never be linked beside it.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>
