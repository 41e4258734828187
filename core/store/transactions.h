#pragma once

#include <string>

namespace SQLite
{
class Database;
}

// The project's transactions: one kind for every write (it takes the write lock up front), one for a
// read that must see a single state of the database over several statements, and savepoints
// inside a write.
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

// BEGIN (deferred) on a connection that only reads: every statement until the end of the scope sees
// the same committed state, however other connections write meanwhile. Writes nothing; ended with
// a rollback on destruction, which never throws.
class ReadTransaction final
{
public:
    explicit ReadTransaction(SQLite::Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SQLite::Database& m_db;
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
