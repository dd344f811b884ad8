// Scoped transactions.
#include "sql/SqlTransaction.h"

#include "sql/SqlDatabase.h"

namespace mirrel {

SqlTransaction::SqlTransaction(SqlDatabase& db) : db_(db) {
    db_.begin();
}

SqlTransaction::~SqlTransaction() {
    if (!open_ || !db_.inTransaction())
        return;
    try {
        db_.rollback();
    } catch (...) {
        // A failed rollback leaves SQLite to roll back when the connection closes; destructors must not throw.
    }
}

void SqlTransaction::commit() {
    db_.commit();
    open_ = false;
}

} // namespace mirrel
