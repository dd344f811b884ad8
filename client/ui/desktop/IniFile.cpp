// The settings file's reader and writer.
#include "desktop/IniFile.h"

#include "text/UserText.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(mirrel::userText("Unable to write to %1", {path.toStdString()})) {}

namespace {

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// "[name]" with anything after the closing bracket ignored; nothing when the line is no section header.
bool sectionHeader(const QString& line, QString& name) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

QString unquoted(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The whole file at path when it is a regular file of at most limit bytes (1); nothing otherwise. A FIFO
// opened without O_NONBLOCK would wait for a writer.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, bool& missing) {
    missing = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing folder on the way, or a link to a file not there: nothing has been written there yet.
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray read(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, read.data() + got, size_t(read.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0) {
                    read.truncate(got);
                    bytes = std::move(read);
                }
                break;
            }
            got += n;
            // The file grew past its bound while it was read.
            if (got == read.size())
                break;
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

QString IniFile::Line::text() const {
    QString decoded = QString::fromUtf8(bytes);
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    return decoded;
}

IniFile::IniFile(QString path) : path_(std::move(path)) {
    sections_.push_back(Section{});
    bool missing = false;
    const std::optional<QByteArray> bytes = readRegularFile(path_, kMaxBytes, missing);
    if (!bytes) {
        state_ = missing ? State::Missing : State::Unreadable;
        return;
    }
    state_ = State::Read;
    parse(*bytes);
}

void IniFile::parse(const QByteArray& bytes) {
    qsizetype at = 0;
    bool first = true;
    while (at < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', at);
        Line line;
        if (newline < 0) {
            line.bytes = bytes.mid(at);
            at = bytes.size();
        } else {
            line.bytes = bytes.mid(at, newline - at);
            line.end = "\n";
            at = newline + 1;
            if (line.bytes.endsWith('\r')) {
                line.bytes.chop(1);
                line.end = "\r\n";
            }
        }
        if (first && !line.end.isEmpty())
            lineEnd_ = line.end;
        first = false;
        QString name;
        if (sectionHeader(line.text(), name))
            sections_.push_back(Section{name, std::move(line), {}});
        else
            sections_.back().lines.push_back(std::move(line));
    }
}

IniFile::Line IniFile::newLine(const QString& text) const {
    return Line{text.toUtf8(), lineEnd_};
}

IniFile::Section* IniFile::findSection(const QString& name) {
    for (Section& s : sections_) {
        if (&s != &sections_.front() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    return const_cast<IniFile*>(this)->findSection(name);
}

QString IniFile::keyOf(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || isComment(trimmed))
        return QString();
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    return trimmed.left(eq).trimmed();
}

int IniFile::findKey(const Section& section, const QString& key) {
    for (int i = 0; i < int(section.lines.size()); ++i) {
        const QString k = keyOf(section.lines[i].text());
        if (!k.isEmpty() && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    return s && findKey(*s, key) >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    const Section* s = findSection(section);
    if (!s)
        return fallback;
    const int i = findKey(*s, key);
    if (i < 0)
        return fallback;
    const QString line = s->lines[i].text();
    return unquoted(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    if (!hasKey(section, key))
        return fallback;
    bool ok = false;
    const int value = readString(section, key).toInt(&ok, 10);
    return ok ? value : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start a new line of the file on the next read.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Line line = newLine(key + QLatin1Char('=') + flat);
    Section* s = findSection(section);
    if (!s) {
        Section& last = sections_.back();
        if (!last.lines.empty() && !last.lines.back().text().trimmed().isEmpty())
            last.lines.push_back(newLine(QString()));
        sections_.push_back(Section{section, newLine(QLatin1Char('[') + section + QLatin1Char(']')), {}});
        sections_.back().lines.push_back(std::move(line));
        return;
    }
    const int i = findKey(*s, key);
    if (i >= 0) {
        line.end = s->lines[i].end;
        s->lines[i] = std::move(line);
        return;
    }
    // After the section's last value, so the blank lines that separate sections stay at the end.
    qsizetype at = qsizetype(s->lines.size());
    while (at > 0 && s->lines[at - 1].text().trimmed().isEmpty())
        --at;
    s->lines.insert(s->lines.begin() + at, std::move(line));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString& section) {
    for (auto it = sections_.begin() + 1; it != sections_.end();) {
        if (it->name.compare(section, Qt::CaseInsensitive) == 0)
            it = sections_.erase(it);
        else
            ++it;
    }
}

void IniFile::save() const {
    if (state_ == State::Unreadable)
        throw IniWriteError(path_);
    std::vector<const Line*> lines;
    for (const Section& s : sections_) {
        if (&s != &sections_.front())
            lines.push_back(&s.header);
        for (const Line& line : s.lines)
            lines.push_back(&line);
    }
    QByteArray bytes;
    for (const Line* line : lines) {
        bytes += line->bytes;
        // A line that ended the file without a line end gets one when others now follow it.
        bytes += line->end.isEmpty() && line != lines.back() ? lineEnd_ : line->end;
    }
    const bool existed = QFile::exists(path_);
    QSaveFile file(path_);
    // Unbuffered, every write reaches the system here and its failure is seen (3).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw IniWriteError(path_);
    // A new file is the owner's alone before its first byte: its folder may be open to others. One that exists
    // keeps the mode its owner gave it.
    if (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw IniWriteError(path_);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw IniWriteError(path_);
    }
    if (!file.commit())
        throw IniWriteError(path_);
}
