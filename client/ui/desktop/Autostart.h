// Starting the program with the user's desktop session: one entry, named after the program, that holds the
// command to run. The X11 implementation keeps it as an XDG autostart file; the tests use a fake.
#pragma once

#include <QString>

#include <optional>

class Autostart {
  public:
    virtual ~Autostart() = default;

    // The command of the entry; nothing when there is no entry. A broken entry reads as an empty command.
    virtual std::optional<QString> read() const = 0;
    // Creates or replaces the entry. Throws std::runtime_error when it cannot be written.
    virtual void write(const QString& program) = 0;
    // Removes the entry when it exists. Throws std::runtime_error when it exists and cannot be removed.
    virtual void remove() = 0;
};
