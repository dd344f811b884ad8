// A transaction that rolls back unless it was committed, so an error between begin and commit never leaves
// the connection inside a transaction.
#pragma once

namespace mirrel {

class SqlDatabase;

class SqlTransaction {
  public:
    explicit SqlTransaction(SqlDatabase& db);
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    ~SqlTransaction();

    void commit();

  private:
    SqlDatabase& db_;
    bool open_ = true;
};

} // namespace mirrel
