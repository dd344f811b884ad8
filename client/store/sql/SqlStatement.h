// One prepared SQLite statement. Values only ever reach SQL through bound parameters, never through the
// statement's text. A statement must be destroyed before its connection is closed, or the connection keeps
// its file locks until it is.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mirrel {

// Named parameters as they are written in the SQL text, prefix included (":id").
using SqlParams = std::vector<std::pair<QString, QVariant>>;

class SqlStatement {
  public:
    SqlStatement() = default;
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    ~SqlStatement();

    bool isValid() const { return stmt_ != nullptr; }

    // Binds by 1-based position. An invalid QVariant binds NULL; a QString binds text (an empty string is the
    // empty text, not NULL); a QByteArray binds a blob; Booleans bind 1 or 0.
    void bind(int index, const QVariant& value);
    void bind(const QString& name, const QVariant& value);
    // Binds every parameter the statement declares from params; a declared parameter missing from params is
    // an error, entries the statement does not declare are ignored (a script's statements share one list).
    void bindAll(const SqlParams& params);

    // Runs to the next row: true when a row is ready, false when the statement is done.
    bool step();
    // Runs to completion, discarding rows.
    void execute();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of a result column that comes straight from a table column ("VARCHAR(255)"), else
    // the empty text.
    QString columnDeclaredType(int column) const;
    // INTEGER as qint64, REAL as double, TEXT as QString, BLOB as QByteArray, NULL as an invalid QVariant.
    QVariant value(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    // A column's text as the UTF-8 bytes SQLite holds, unchecked; valid until the next step() or reset().
    QByteArrayView utf8(int column) const;

  private:
    friend class SqlDatabase;
    SqlStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

    void check(int rc) const;
    void finalize() noexcept;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace mirrel
