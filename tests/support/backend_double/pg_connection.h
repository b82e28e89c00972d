#pragma once

// A thin owner of a libpq connection for the test backend: parameterised statements in text form,
// errors as exceptions carrying the server's fields.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct pg_conn;
struct pg_result;

namespace orbek::test {

// An error reported by PostgreSQL (or by libpq for a broken connection: SQLSTATE "08006").
class PgError : public std::runtime_error
{
public:
    PgError(QString sqlState, QString message, QString detail = {}, QString hint = {}, int position = 0);

    QString sqlState;
    QString message;
    QString detail; // null when the server sent none
    QString hint;   // null when the server sent none
    int position;   // 1-based character offset into the statement, 0 when unknown
};

// Parameters of a statement, as text; nullopt is SQL NULL.
using PgParams = std::vector<std::optional<QByteArray>>;

class PgResult
{
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    // Rows changed by INSERT, UPDATE or DELETE.
    qint64 affectedRows() const;

private:
    pg_result* m_result;
};

class PgConnection
{
public:
    // Throws PgError when the connection fails.
    explicit PgConnection(const QString& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with $1.. parameters (never spliced into the text). Throws PgError.
    PgResult exec(const QString& sql, const PgParams& params = {});
    // Several statements in one text, without parameters (bootstrap and migrations). Throws PgError.
    void execScript(const QString& sql);

    pg_conn* raw() const { return m_conn; }
    int socket() const;
    bool inTransaction() const;

private:
    [[noreturn]] void throwFrom(pg_result* result);

    pg_conn* m_conn = nullptr;
};

} // namespace orbek::test
