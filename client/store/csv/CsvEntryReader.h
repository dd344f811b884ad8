// Reads the entries of a CSV text one at a time. A field is either in double quotes, where a doubled quote
// stands for one quote and line breaks belong to the field, or bare, without quotes, commas or line breaks
// (blanks around either are dropped). Fields are separated by commas; an entry ends at a line break outside
// quotes or at the end of the text.
//
// Fields are matched whole by one PCRE2 pattern, anchored where the field starts, so a line break inside a
// quoted field can never end an entry, whatever stands before or after it. A field that does not match (a
// stray quote, text after a closing quote) makes the entry malformed: the rest of its line is skipped and
// reading goes on with the next line.
#pragma once

#include <QByteArrayView>
#include <QStringList>

struct pcre2_real_match_data_8;

namespace mirrel {

class CsvEntryReader {
  public:
    enum class Result { Entry, Malformed, End };

    // text (UTF-8) must outlive the reader.
    explicit CsvEntryReader(QByteArrayView text);
    ~CsvEntryReader();
    CsvEntryReader(const CsvEntryReader&) = delete;
    CsvEntryReader& operator=(const CsvEntryReader&) = delete;

    // The next entry's fields (Entry), or Malformed after skipping one, or End.
    Result next(QStringList& fields);
    // The 1-based number of the entry last read, malformed ones included; for messages.
    qsizetype entryNumber() const { return entryNumber_; }

  private:
    void skipLine();

    QByteArrayView text_;
    qsizetype pos_ = 0;
    qsizetype entryNumber_ = 0;
    pcre2_real_match_data_8* match_ = nullptr;
};

} // namespace mirrel
