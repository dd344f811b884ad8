// Comma text: the one-field form of a list, used for a record's tags and for messages that carry several
// values. Items are separated by commas; an item that holds a comma, a double quote, a blank or a control
// character is written in double quotes with inner quotes doubled. Reading skips blanks and control
// characters before an item, and outside quotes a blank or control character also ends an item.
//
// (1) splitCommaText(joinCommaText(items)) == items for every list of items, empty items included.
// (2) A text that nobody wrote in this form still reads: an unpaired quote runs to the end of the text.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace mirrel {

QStringList splitCommaText(QStringView text);
QString joinCommaText(const QStringList& items);

} // namespace mirrel
