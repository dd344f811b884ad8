// The layout of the store's CSV format, and the first lines and the cut of short plain fields that the
// import needs. The entries are written by CsvWriter and read by CsvEntryReader.
//
// The file: UTF-8 without a byte-order mark, every line ended by CR LF; a version line, a header line, then
// one entry per record of ten fields in double quotes, separated by commas. A field keeps the line breaks of
// its value, so an entry can span several lines.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace mirrel {

// Reads the version and header lines at the start of text (lines end at CR, LF or CR LF): a first line of
// exactly 10 commas is a header of 11 fields; one of exactly 2 commas is the version line, and the number of
// commas of the second line plus 1 is the field count. Any other first line gives 0. rest is set to where
// the entries start.
int ReadCsvHeader(QByteArrayView text, qsizetype& rest);

// The first count UTF-16 units of text (all of it when shorter), never ending inside a surrogate pair.
QString TruncateText(const QString& text, qsizetype count);

} // namespace mirrel
