// The window's texts in its language.
#include "app/UiText.h"

#include "app/TranslationTable.h"

// A plain lookup with no fallback: a text without a "cn" line, such as "Source", comes back empty.
QString UiText::local(const QString& text) const {
    return TranslationTable::LangMirrel().lookup(TranslationTable::languageInUse(), text);
}

// Unlike local, this gives back the text itself when no line fits.
QString UiText::message(const QString& text) const {
    return TranslationTable::LangMirrel().translateMessage(TranslationTable::languageInUse(), text);
}
