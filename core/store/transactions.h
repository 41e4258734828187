#pragma once

#include <string>

namespace SQLite
{
class Database;
}

// Transactions beyond SQLiteC++'s deferred one: a write transaction that takes the write lock up
// front, and savepoints inside it.
namespace core
{

// True while the connection is inside a transaction (a failure such as a full disk can end one early).
bool transaction_is_open(SQLite::Database& db);

// BEGIN IMMEDIATE: a database held by another writer fails here once, after the busy wait, and
// not part-way through the work. Rolled back on destruction unless committed; never throws there.
class ImmediateTransaction final
{
public:
    explicit ImmediateTransaction(SQLite::Database& db);
    ~ImmediateTransaction();
    ImmediateTransaction(const ImmediateTransaction&) = delete;
    ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;

    void commit();

private:
    SQLite::Database& m_db;
    bool m_done = false;
};

// A named savepoint inside an open transaction. Released by release(); on destruction without
// release, its changes are rolled back, as long as the transaction still stands (otherwise the
// savepoint went with it). Never throws on destruction.
class Savepoint final
{
public:
    Savepoint(SQLite::Database& db, const char* name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

private:
    SQLite::Database& m_db;
    std::string m_name;
    bool m_released = false;
};

} // namespace core
