/*
 * Runs one request's statements inside a transaction that carries the caller's role and claims,
 * and ends it by commit or, failing that, by a rollback in the destructor. m_open records whether
 * a rollback is still owed. The connection is borrowed, so it must outlive the object and can hold
 * one such transaction at a time.
 */
#include "support/backend_double/caller_transaction.h"

#include "support/backend_double/pg_connection.h"

namespace orbek::test {

CallerTransaction::CallerTransaction(PgConnection& db, const Caller& caller, const std::optional<DbFault>& fault)
    : m_db(db)
{
    m_db.exec(QStringLiteral("begin"));
    m_open = true;
    try {
        setUp(caller, fault);
    } catch (...) {
        // A constructor that throws gets no destructor call, so without this rollback the
        // connection would stay inside the transaction.
        m_db.exec(QStringLiteral("rollback"));
        m_open = false;
        throw;
    }
}

void CallerTransaction::setUp(const Caller& caller, const std::optional<DbFault>& fault)
{
    // The role name is one of two fixed words, never taken from the request.
    m_db.exec(caller.isSignedIn() ? QStringLiteral("set local role authenticated")
                                  : QStringLiteral("set local role anon"));
    m_db.exec(QStringLiteral("set local statement_timeout = '15s'"));
    // The last argument, true, limits the settings to this transaction, so the next caller on the
    // connection does not inherit them.
    m_db.exec(QStringLiteral("select set_config('request.jwt.claims', $1, true), "
                             "set_config('request.jwt.claim.sub', $2, true), "
                             "set_config('request.jwt.claim.role', $3, true), "
                             "set_config('request.jwt.claim.email', $4, true)"),
              {caller.claims, caller.userId.toUtf8(), caller.role.toUtf8(), caller.email.toUtf8()});
    if (fault) {
        m_db.exec(QStringLiteral("select set_config('double.fail_table', $1, true), "
                                 "set_config('double.fail_op', $2, true), "
                                 "set_config('double.fail_after', $3, true), "
                                 "set_config('double.fail_seen', '0', true)"),
                  {fault->table.toUtf8(), fault->op.toUtf8(), QByteArray::number(fault->afterRows)});
    }
}

CallerTransaction::~CallerTransaction()
{
    if (m_open) {
        try {
            m_db.exec(QStringLiteral("rollback"));
        } catch (const PgError&) {
        }
    }
}

void CallerTransaction::commit()
{
    // Cleared before the statement runs: when the commit itself throws, the destructor sends no
    // rollback after it.
    m_open = false;
    m_db.exec(QStringLiteral("commit"));
}

} // namespace orbek::test
