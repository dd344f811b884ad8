// A temporary home folder for one test: HOME points at a fresh folder and the XDG variables that could lead
// elsewhere are unset, so the Documents folder and everything under it resolve inside the temporary folder.
// The environment is restored and the folder removed when the object goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class TempHome {
  public:
    TempHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        qputenv("HOME", QFile::encodeName(dir_.path()));
    }

    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& relative) const { return dir_.filePath(relative); }

    // Points the user's Documents folder elsewhere, as the desktop's user-dirs.dirs does.
    void setDocumentsDir(const QString& relativeToHome) const {
        QDir(dir_.path()).mkpath(QStringLiteral(".config"));
        QFile file(dir_.filePath(QStringLiteral(".config/user-dirs.dirs")));
        if (file.open(QIODevice::WriteOnly))
            file.write("XDG_DOCUMENTS_DIR=\"$HOME/" + QFile::encodeName(relativeToHome) + "\"\n");
    }

  private:
    QTemporaryDir dir_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
