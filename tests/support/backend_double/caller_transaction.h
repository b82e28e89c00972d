#pragma once

// One request's transaction as the requesting user: the API role ("anon" or "authenticated") and the
// token's claims set for this transaction only, as PostgREST does, so that auth.uid() and the
// row-level policies decide. Rolled back unless committed.

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbek::test {

class PgConnection;

struct Caller
{
    QString role = QStringLiteral("anon"); // "anon" or "authenticated"
    QString userId;                        // empty for anon
    QString email;
    QByteArray claims = "{\"role\":\"anon\"}"; // the token's payload as JSON
    QString sessionId;

    bool isSignedIn() const { return role == QLatin1String("authenticated"); }
};

// A database fault armed for this transaction (see _double.inject_fault in bootstrap.sql).
struct DbFault
{
    QString table;
    QString op; // "INSERT", "UPDATE", "DELETE" or empty for any
    int afterRows = 0;
};

class CallerTransaction
{
public:
    CallerTransaction(PgConnection& db, const Caller& caller, const std::optional<DbFault>& fault = std::nullopt);
    ~CallerTransaction();
    CallerTransaction(const CallerTransaction&) = delete;
    CallerTransaction& operator=(const CallerTransaction&) = delete;

    void commit();

private:
    void setUp(const Caller& caller, const std::optional<DbFault>& fault);

    PgConnection& m_db;
    bool m_open = false;
};

} // namespace orbek::test
