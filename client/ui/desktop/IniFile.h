// The settings file: a plain INI file of sections in square brackets and key=value lines, read whole when the
// object is made and written back whole, atomically, by save(). Section and key names match without regard to
// ASCII letter case, values are trimmed and lose one pair of enclosing quotes. The file is UTF-8.
//
// (1) Only a regular file of at most kMaxBytes is read; anything else at the path (a FIFO, a device, a folder,
//     a file that cannot be opened) reads as empty, is Unreadable, and is never written over: save() refuses.
// (2) Every line the program does not write keeps its bytes as read, its line end included (invalid UTF-8, a
//     CRLF, a byte-order mark); a line it writes ends as the file's first line does.
// (3) save() writes every byte and flushes before it replaces the file; a write that fails leaves the file on
//     disk as it was.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

// A write that the system refuses, or a file that was not read and so is not written over: "Unable to write
// to " and the file's path.
class IniWriteError : public std::runtime_error {
  public:
    explicit IniWriteError(const QString& path);
};

class IniFile {
  public:
    static constexpr qint64 kMaxBytes = 1 << 20;

    enum class State {
        Missing,    // no file at the path: reads as empty, save() creates it
        Read,       // read whole
        Unreadable, // something is at the path that was not read (1)
    };

    // Reads the file at path.
    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    State state() const { return state_; }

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

    // Replaces the file with what this object holds. Throws IniWriteError when the file cannot be written, or
    // was Unreadable; the file on disk then stays as it was.
    void save() const;

  private:
    struct Line {
        QByteArray bytes; // as read, without its line end
        QByteArray end;   // "\n", "\r\n", or nothing for a last line without one
        QString text() const;
    };
    struct Section {
        QString name; // empty for the lines before the first section
        Line header;
        std::vector<Line> lines;
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    static int findKey(const Section& section, const QString& key);
    static QString keyOf(const QString& line);
    Line newLine(const QString& text) const;
    void parse(const QByteArray& bytes);

    QString path_;
    State state_ = State::Missing;
    QByteArray lineEnd_ = "\n";
    std::vector<Section> sections_;
};
