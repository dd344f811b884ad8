// Starting with the desktop session through an XDG autostart file: "<name>.desktop" in the folder "autostart"
// of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). The entry's command is its Exec line,
// written with the desktop-entry quoting so that any program path survives the round trip.
#pragma once

#include "desktop/Autostart.h"

class XdgAutostart final : public Autostart {
  public:
    // name: the file name without ".desktop"; displayName: the entry's Name line.
    XdgAutostart(QString name, QString displayName);

    QString filePath() const;
    std::optional<QString> read() const override;
    void write(const QString& program) override;
    void remove() override;

    // The Exec value for a program path, and the program path read back from an Exec value (empty when the
    // value holds more than the program).
    static QString execValue(const QString& program);
    static QString programOfExec(const QString& value);

  private:
    QString name_;
    QString displayName_;
};
