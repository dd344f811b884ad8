// The SQL layer's error type.
#include "sql/SqlError.h"

namespace mirrel {

namespace {

QString messageOf(int code, const QString& message) {
    // SQLITE_READONLY is 8 in every SQLite; the SQL layer's users need not include SQLite for it.
    constexpr int kReadOnly = 8;
    return (code & 0xff) == kReadOnly ? QString::fromLatin1(SqlError::kReadOnlyText) : message;
}

} // namespace

SqlError::SqlError(int code, const QString& message)
    : std::runtime_error(messageOf(code, message).toStdString()), code_(code), message_(messageOf(code, message)) {}

} // namespace mirrel
