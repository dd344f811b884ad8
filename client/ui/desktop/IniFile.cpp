// The settings file's reader and writer.
#include "desktop/IniFile.h"

#include "UserText.h"

#include <QFile>
#include <QSaveFile>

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

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {
    sections_.push_back(Section{});
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        QString name;
        if (sectionHeader(line, name))
            sections_.push_back(Section{name, {}});
        else
            sections_.back().lines.append(line);
    }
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
    for (int i = 0; i < section.lines.size(); ++i) {
        const QString k = keyOf(section.lines[i]);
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
    const QString& line = s->lines[i];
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
    const QString line = key + QLatin1Char('=') + flat;
    Section* s = findSection(section);
    if (!s) {
        Section& last = sections_.back();
        if (!last.lines.isEmpty() && !last.lines.back().trimmed().isEmpty())
            last.lines.append(QString());
        sections_.push_back(Section{section, {line}});
        return;
    }
    const int i = findKey(*s, key);
    if (i >= 0) {
        s->lines[i] = line;
        return;
    }
    // After the section's last value, so the blank lines that separate sections stay at the end.
    qsizetype at = s->lines.size();
    while (at > 0 && s->lines[at - 1].trimmed().isEmpty())
        --at;
    s->lines.insert(at, line);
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
    QString text;
    for (const Section& s : sections_) {
        if (&s != &sections_.front())
            text += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const QString& line : s.lines)
            text += line + QLatin1Char('\n');
    }
    const bool existed = QFile::exists(path_);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw IniWriteError(path_);
    // A new file is the owner's alone before its first byte: its folder may be open to others. One that exists
    // keeps the mode its owner gave it.
    if (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw IniWriteError(path_);
    file.write(text.toUtf8());
    if (!file.commit())
        throw IniWriteError(path_);
}
