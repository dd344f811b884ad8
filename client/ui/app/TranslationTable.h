// The translation table LangMirrel: the English source texts of the window, and per language ("cn", "en") a
// list of lines "key=value". Every visible text is written in English and shown in the language in use, which
// is always "cn". A lookup takes the first line whose key equals the text exactly, letter case included; the
// key of a line is the text before its first "=". Controls whose text has no line keep their English text.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class QObject;

class TranslationTable {
  public:
    // The program's table.
    static const TranslationTable& LangMirrel();

    const QStringList& sourceTexts() const { return sources_; }
    QStringList languages() const;
    // The lines of a language; empty for a language the table lacks.
    const QStringList& lines(const QString& language) const;
    // The value of key in language; empty, with found false, when no line has that key.
    QString lookup(const QString& language, const QString& key, bool* found = nullptr) const;
    // A text that the program built (a user text of the libraries, an error's text) in language: the value of
    // the line whose key is the whole text; else that of the first line whose key holds "%1" to "%9" and
    // matches the text, each part filled in translated the same way. Without a fitting line the text stays as
    // it is and found is false. Texts of the service pass through unchanged.
    QString translateMessage(const QString& language, const QString& text, bool* found = nullptr) const;
    // The language of the window.
    static QString languageInUse() { return QStringLiteral("cn"); }

    // The texts of root and every object under it (labels, buttons and their tips, prompts of edit boxes,
    // combo box items, tabs, actions of menus) in the language; a text without a line stays as it is. Objects
    // whose property "mrNoTranslate" is true, and what lies under them, are left alone: they show outside text.
    void translateTree(QObject* root, const QString& language) const;

  private:
    // A line whose key holds placeholders: the key as a pattern, the numbers of its placeholders in the order
    // they stand, and the value.
    struct PatternLine {
        QRegularExpression pattern;
        QList<int> numbers;
        QString value;
    };

    TranslationTable();

    QString translated(const QStringList& lines, const QString& text) const;
    const QList<PatternLine>& patterns(const QString& language) const;
    static QList<PatternLine> patternLines(const QStringList& lines);

    QStringList sources_;
    QStringList cn_;
    QStringList en_;
    QList<PatternLine> cnPatterns_;
    QList<PatternLine> enPatterns_;
};
