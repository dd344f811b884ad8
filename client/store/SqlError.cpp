// The SQL layer's error type.
#include "SqlError.h"

namespace mirrel {

SqlError::SqlError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

} // namespace mirrel
