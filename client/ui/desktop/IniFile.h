// The settings file: a plain INI file of sections in square brackets and key=value lines, read whole when the
// object is made and written back whole, atomically, by save(). Section and key names match without regard to
// ASCII letter case, values are trimmed and lose one pair of enclosing quotes, and lines the program does not
// know (comments, other sections) are written back as they were read. The file is UTF-8.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// A write that the system refuses: "Unable to write to " and the file's path.
class IniWriteError : public std::runtime_error {
  public:
    explicit IniWriteError(const QString& path);
};

class IniFile {
  public:
    // Reads the file at path; a missing or unreadable file reads as empty.
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // A missing key, or a value that is not a decimal integer, gives fallback.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // Read as an integer; any value but 0 is true.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void eraseSection(const QString& section);

    // Replaces the file with what this object holds. Throws IniWriteError when the file cannot be written; the
    // file on disk then stays as it was.
    void save() const;

  private:
    struct Section {
        QString name; // empty for the lines before the first section
        QStringList lines;
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    static int findKey(const Section& section, const QString& key);
    static QString keyOf(const QString& line);

    QString path_;
    std::vector<Section> sections_;
};
