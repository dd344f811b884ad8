// The error of the SQL layer: SQLite's result code and its message. Every failing call of the layer throws
// it; the store's file operations catch it and turn it into a result code, the other operations let it pass.
#pragma once

#include "text/UserText.h"

#include <QString>

#include <stdexcept>

namespace mirrel {

class SqlError : public std::runtime_error {
  public:
    // The message of every write refused because the file can only be read (SQLITE_READONLY and its extended
    // codes), in place of SQLite's own, whichever statement met it; the window translates it.
    static constexpr const char* kReadOnlyText =
        userKey("The database file is read-only: nothing can be saved or changed in it.");

    SqlError(int code, const QString& message);

    // The extended SQLite result code; primaryCode() strips the extension (SQLITE_BUSY_RECOVERY -> SQLITE_BUSY).
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    const QString& message() const { return message_; }

  private:
    int code_;
    QString message_;
};

} // namespace mirrel
