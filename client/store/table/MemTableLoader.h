// Fills an in-memory table from a query, in place of a query data set's fetch: the table's fields come from
// the result columns when it has none yet (types and sizes from the declared column types), and text values
// optionally lose their trailing blanks and control characters.
#pragma once

#include "sql/SqlStatement.h"
#include "table/MemTable.h"

#include <vector>

namespace mirrel {

enum class TextTrim {
    Keep,           // record list, single record and history: text as stored
    TrailingBlanks, // every other query: characters of code 32 or less removed from the end
};

// Runs statement to completion and replaces the table's rows with its rows. Columns are matched to fields by
// name regardless of case; a column without a field is skipped, a field without a column stays empty. When
// a step fails, the error passes on and the table is left open without rows.
void loadTable(MemTable& table, SqlStatement& statement, TextTrim trim);

// The rows of a statement into a table being loaded (MemTable::beginLoad), as loadTable reads them: made
// before the load begins (it may give an empty table its fields), then appendCurrent() after each step.
class LoadedRows {
  public:
    LoadedRows(MemTable& table, SqlStatement& statement, TextTrim trim);
    void appendCurrent();

  private:
    MemTable& table_;
    SqlStatement& statement_;
    TextTrim trim_;
    std::vector<int> target_;
    std::vector<int> unset_;
};

// The field type and size for a declared column type: INT... -> Integer, CHAR(n)/VARCHAR(n) -> Text of n,
// TEXT and anything else -> Text without limit.
MemField fieldForColumn(const QString& name, const QString& declaredType);

} // namespace mirrel
