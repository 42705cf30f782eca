#pragma once

namespace vedrikon {

class SqliteConnection;

// One writing transaction: begun at construction, rolled back at destruction unless
// committed, so a failure anywhere inside leaves nothing of it stored.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

  private:
    SqliteConnection& connection_;
    bool open_ = true;
};

}  // namespace vedrikon
