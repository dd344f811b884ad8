// The SQL of a post: the fields of a table's row being edited whose values changed, as assignments to the
// schema's columns of the same names.
#pragma once

#include "sql/SqlStatement.h"
#include "table/MemTable.h"

#include <QString>
#include <QStringView>

namespace mirrel {

// "\"a\"=:v1,\"b\"=:v2" for the fields of the row being edited whose values changed, but key; params get
// them. Only columns of the schema that a post may write are written: any other field throws
// std::logic_error, so a field matched to an opened file's column of another name never reaches SQL.
QString changedAssignments(const MemTable& table, SqlParams& params, QStringView key);

} // namespace mirrel
