// Prepared statements: binding, stepping and reading columns.
#include "sql/SqlStatement.h"

#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "text/Utf8.h"

#include <algorithm>

namespace mirrel {

// The new statement takes over the handle and leaves other empty, so only one of the two ever
// finalizes it.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// The statement held so far is finalized before another is taken over; the self-move check keeps
// the handle that would be taken over from being finalized first.
SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    if (this != &other) {
        finalize();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqlStatement::~SqlStatement() {
    finalize();
}

// Clearing stmt_ makes a second call do nothing, which matters for a moved-from statement that is
// destroyed later. db_ stays as it is.
void SqlStatement::finalize() noexcept {
    if (stmt_ != nullptr)
        sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// Used only for bind results; any result but SQLITE_OK becomes a SqlError carrying the
// connection's current message.
void SqlStatement::check(int rc) const {
    if (rc != SQLITE_OK)
        throw SqlError(rc, fromUtf8(QByteArray(sqlite3_errmsg(db_))));
}

// The SQLite type is chosen from the QVariant's type, not from the column's declared type.
void SqlStatement::bind(int index, const QVariant& value) {
    if (!value.isValid()) {
        check(sqlite3_bind_null(stmt_, index));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        check(sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every signed or small type widens to a 64-bit integer, so the column stores an INTEGER
        // whatever the C++ width was.
        check(sqlite3_bind_int64(stmt_, index, value.toLongLong()));
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // SQLite has no unsigned integer: the 64 bits are bound as a signed value, so a value
        // above the qint64 range reads back negative, e.g. 18446744073709551615 binds as -1.
        check(sqlite3_bind_int64(stmt_, index, sqlite3_int64(value.toULongLong())));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        check(sqlite3_bind_double(stmt_, index, value.toDouble()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because bytes is
        // destroyed at the end of this case.
        check(sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
        break;
    }
    // Any other type is bound as the UTF-8 of its toString(); a type that QVariant cannot turn
    // into a string binds the empty text.
    default: {
        const QByteArray text = toUtf8(value.toString());
        check(sqlite3_bind_text64(stmt_, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        break;
    }
    }
}

void SqlStatement::bind(const QString& name, const QVariant& value) {
    // The name must be given with its prefix, as written in the SQL (":id"); SQLite answers 0 for
    // a name the statement lacks.
    const int index = sqlite3_bind_parameter_index(stmt_, toUtf8(name).constData());
    if (index == 0)
        throw SqlError(SQLITE_RANGE, QStringLiteral("unknown parameter ") + name);
    bind(index, value);
}

// The loop runs over the parameters the statement declares, not over params, which is why extra
// entries are ignored. Each declared parameter looks its value up with a linear search, and the
// first entry with that name wins. A nameless "?" parameter has an empty name, so only an entry
// with an empty name can supply it.
void SqlStatement::bindAll(const SqlParams& params) {
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int index = 1; index <= count; ++index) {
        const char* rawName = sqlite3_bind_parameter_name(stmt_, index);
        const QString name = rawName != nullptr ? fromUtf8(QByteArray(rawName)) : QString();
        const auto found = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        if (found == params.end())
            throw SqlError(SQLITE_RANGE, QStringLiteral("no value for parameter ") + name);
        bind(index, found->second);
    }
}

// SQLITE_ROW and SQLITE_DONE are the only results that do not throw; a cancel through the
// connection's progress handler arrives here as SQLITE_INTERRUPT.
bool SqlStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Read before the reset, which leaves the statement ready to run again.
    const int code = sqlite3_extended_errcode(db_);
    const QString message = fromUtf8(QByteArray(sqlite3_errmsg(db_)));
    sqlite3_reset(stmt_);
    throw SqlError(code, message);
}

// A failing step has already reset the statement before the SqlError leaves here, so the same
// statement can be run again.
void SqlStatement::execute() {
    while (step()) {
    }
}

// The result of sqlite3_reset is ignored, because it repeats the error of the last step, which
// step() has already thrown.
void SqlStatement::reset() {
    sqlite3_reset(stmt_);
}

int SqlStatement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString SqlStatement::columnName(int column) const {
    return fromUtf8(QByteArray(sqlite3_column_name(stmt_, column)));
}

// SQLite gives no declared type for an expression or an aggregate; that null becomes the empty
// text.
QString SqlStatement::columnDeclaredType(int column) const {
    const char* type = sqlite3_column_decltype(stmt_, column);
    return type != nullptr ? fromUtf8(QByteArray(type)) : QString();
}

// The storage class of this row's value picks the variant type, so a single column can yield
// different types on different rows.
QVariant SqlStatement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        // The pointer is fetched before the size, the order SQLite asks for; a zero-length blob
        // may come back as a null pointer, which yields an empty QByteArray.
        const void* data = sqlite3_column_blob(stmt_, column);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, column)));
    }
    default:
        return QVariant();
    }
}

bool SqlStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// SQLite converts here: NULL reads 0, and text is read as a number.
qint64 SqlStatement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QString SqlStatement::text(int column) const {
    // The text is fetched before its size, so that the byte count is that of the UTF-8 form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView SqlStatement::utf8(int column) const {
    // A NULL column comes back as a null pointer, which becomes an empty view rather than a view
    // of length 0 at address 0.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

} // namespace mirrel
