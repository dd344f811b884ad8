// The XDG autostart entry.
#include "desktop/XdgAutostart.h"

#include "text/UserText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Characters that the desktop-entry format allows only inside a quoted argument.
bool needsQuotes(const QString& arg) {
    // Any one of these characters, or an empty path, makes execValue wrap the path in double
    // quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty path becomes "" so that splitExec still reads back one empty argument, not none.
    if (arg.isEmpty())
        return true;
    for (QChar c : arg) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

// The escapes of the file's string values: \s, \n, \t, \r and \\.
QString escapeString(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Undoes the string escapes and also reads \s as a space; an unknown escape keeps only its
// character ("\x" gives "x"), and a backslash at the very end stays as it is.
QString unescapeString(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[++i];
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

// Splits an Exec command line into its arguments; "%%" stands for "%".
QStringList splitExec(const QString& command) {
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < command.size())
                current += command[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set here as well, so that a quoted empty argument "" is still appended.
            inArg = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.append(current);
    // Applied after the split and to every argument, so a doubled percent inside quotes also comes
    // back as one.
    for (QString& arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

} // namespace

XdgAutostart::XdgAutostart(QString name, QString displayName)
    : name_(std::move(name)), displayName_(std::move(displayName)) {}

QString XdgAutostart::filePath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           name_ + QStringLiteral(".desktop");
}

QString XdgAutostart::execValue(const QString& program) {
    QString arg = program;
    // Percent is doubled first, on the raw path, whatever the quoting: "/a b/100%" becomes "\"/a
    // b/100%%\"".
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The test runs on the raw path, which is enough because '%' is not a reserved character.
    if (needsQuotes(program)) {
        QString inner;
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        arg = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // The string escape comes last: "/a\b" is quoted to "\"/a\\b\"" and written with four
    // backslashes; unescapeString and then splitExec each take one level off.
    return escapeString(arg);
}

QString XdgAutostart::programOfExec(const QString& value) {
    const QStringList args = splitExec(unescapeString(value));
    // No arguments or several arguments (a command with options) give an empty path, so only a
    // value that is nothing but the program counts.
    return args.size() == 1 ? args.front() : QString();
}

std::optional<QString> XdgAutostart::read() const {
    QFile file(filePath());
    // A file that is missing or cannot be opened means no entry at all; an entry without an Exec
    // line gives an empty string instead.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        // Only keys of the [Desktop Entry] group count; any other group header switches them off
        // until that header appears again.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Exec")) &&
                 line.mid(4).trimmed().startsWith(QLatin1Char('=')))
            return programOfExec(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
    }
    return QString();
}

void XdgAutostart::write(const QString& program) {
    const QString path = filePath();
    // The autostart folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         escapeString(displayName_) +
                         QStringLiteral("\n"
                                        "Exec=") +
                         execValue(program) +
                         QStringLiteral("\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(mirrel::userText("Unable to write to %1", {path.toStdString()}));
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file and only replaces the old entry on commit, so a failed
    // write leaves the earlier entry whole.
    if (!file.commit())
        throw std::runtime_error(mirrel::userText("Unable to write to %1", {path.toStdString()}));
}

void XdgAutostart::remove() {
    const QString path = filePath();
    QFileInfo info(path);
    // A dangling symlink reports no existence but is still removed; when nothing is there, removal
    // is a no-op and throws nothing.
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        throw std::runtime_error(mirrel::userText("Unable to remove %1", {path.toStdString()}));
}
