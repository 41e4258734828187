#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace core
{
namespace
{

// Ends the connection's transaction, if one still stands, without a throw (called from destructors).
void roll_back_quietly(SQLite::Database& db)
{
    try {
        if (transaction_is_open(db)) {
            db.exec("ROLLBACK");
        }
    } catch (...) {
    }
}

} // namespace

bool transaction_is_open(SQLite::Database& db)
{
    return sqlite3_get_autocommit(db.getHandle()) == 0;
}

ImmediateTransaction::ImmediateTransaction(SQLite::Database& db) : m_db(db)
{
    m_db.exec("BEGIN IMMEDIATE TRANSACTION");
}

ImmediateTransaction::~ImmediateTransaction()
{
    if (!m_done) {
        roll_back_quietly(m_db);
    }
}

void ImmediateTransaction::commit()
{
    m_db.exec("COMMIT");
    m_done = true;
}

ReadTransaction::ReadTransaction(SQLite::Database& db) : m_db(db)
{
    m_db.exec("BEGIN DEFERRED TRANSACTION");
}

ReadTransaction::~ReadTransaction()
{
    roll_back_quietly(m_db);
}

Savepoint::Savepoint(SQLite::Database& db, const char* name) : m_db(db), m_name(name)
{
    // The name is one of the program's own identifiers, never outside text.
    m_db.exec("SAVEPOINT " + m_name);
}

Savepoint::~Savepoint()
{
    if (m_released) {
        return;
    }
    try {
        if (transaction_is_open(m_db)) {
            m_db.exec("ROLLBACK TO SAVEPOINT " + m_name);
            m_db.exec("RELEASE SAVEPOINT " + m_name);
        }
    } catch (...) {
    }
}

void Savepoint::release()
{
    m_db.exec("RELEASE SAVEPOINT " + m_name);
    m_released = true;
}

} // namespace core
