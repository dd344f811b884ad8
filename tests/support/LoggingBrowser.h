// The web browser of the window tests: a script that writes each address it is given on a line of its log.
// The program finds it through DEFAULT_BROWSER and BROWSER, and xdg-open as the handler for web addresses of
// the home folder it was made in.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class LoggingBrowser {
  public:
    explicit LoggingBrowser(const QString& home)
        : home_(home), path_(home + QStringLiteral("/browser.sh")), log_(home + QStringLiteral("/browser.log")) {
        QFile script(path_);
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(log_) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(home_).mkpath(QStringLiteral(".local/share/applications"));
        QFile desktop(home_ + QStringLiteral("/.local/share/applications/logbrowser.desktop"));
        if (!desktop.open(QIODevice::WriteOnly))
            return;
        desktop.write("[Desktop Entry]\nType=Application\nName=Log browser\nExec=" + QFile::encodeName(path_) +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        QDir(home_).mkpath(QStringLiteral(".config"));
        QFile mime(home_ + QStringLiteral("/.config/mimeapps.list"));
        if (!mime.open(QIODevice::WriteOnly))
            return;
        mime.write("[Default Applications]\nx-scheme-handler/http=logbrowser.desktop\n"
                   "x-scheme-handler/https=logbrowser.desktop\n");
        ready_ = true;
    }

    bool isReady() const { return ready_; }
    const QString& path() const { return path_; }

    // The variables that name it as the browser.
    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DEFAULT_BROWSER"), path_);
        env.insert(QStringLiteral("BROWSER"), path_);
        return env;
    }

    bool wasStarted() const { return QFile::exists(log_); }

    QStringList addresses() const {
        QFile log(log_);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private:
    QString home_;
    QString path_;
    QString log_;
    bool ready_ = false;
};
