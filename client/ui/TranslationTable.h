// The translation table LangMirrel: the English source texts of the window, and per language ("cn", "en") a
// list of lines "key=value". Every visible text is written in English and shown in the language in use, which
// is always "cn". A lookup takes the first line whose key equals the text exactly, letter case included; the
// key of a line is the text before its first "=". Controls whose text has no line keep their English text.
#pragma once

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

    // The texts of root and every object under it (labels, buttons and their tips, prompts of edit boxes,
    // combo box items, tabs, actions of menus) in the language; a text without a line stays as it is. Objects
    // whose property "mrNoTranslate" is true, and what lies under them, are left alone: they show outside text.
    void translateTree(QObject* root, const QString& language) const;

  private:
    TranslationTable();

    QString translated(const QStringList& lines, const QString& text) const;

    QStringList sources_;
    QStringList cn_;
    QStringList en_;
};
