// Opening an address in the user's default browser, as the system's own "open" does.
#pragma once

#include <QString>

// Hands address to the desktop's URL handler as one argument, never through a shell. Throws
// std::runtime_error when the address is not a valid URL or the desktop cannot open it.
void ShellOpenAddress(const QString& address);
