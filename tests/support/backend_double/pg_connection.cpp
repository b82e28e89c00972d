/*
 * Wraps libpq so that a statement either returns an owning PgResult or throws PgError. Both exec
 * and execScript check the status of what the server answers and hand a failure to throwFrom,
 * which copies the error fields out, frees the result and throws. A connection that cannot be
 * opened throws from the constructor, so a constructed PgConnection has a handle until it is
 * destroyed.
 */
#include "support/backend_double/pg_connection.h"

#include <libpq-fe.h>

namespace orbek::test {

namespace {

QString field(const PGresult* result, int code)
{
    const char* value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

void ignoreNotice(void*, const char*) {}

} // namespace

PgError::PgError(QString state, QString text, QString detailText, QString hintText, int pos)
    : std::runtime_error((state + QStringLiteral(": ") + text).toStdString()), sqlState(std::move(state)),
      message(std::move(text)), detail(std::move(detailText)), hint(std::move(hintText)), position(pos)
{
}

PgResult::PgResult(pg_result* result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(other.m_result)
{
    other.m_result = nullptr;
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

// SQL NULL comes back as a null QByteArray, an empty text as an empty one that is not null.
QByteArray PgResult::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 PgResult::affectedRows() const
{
    const char* text = m_result ? PQcmdTuples(m_result) : nullptr;
    // libpq gives the count as text: "3" after an INSERT of three rows, an empty string after a
    // statement such as CREATE TABLE, which becomes 0.
    return text && *text ? QByteArray(text).toLongLong() : 0;
}

PgConnection::PgConnection(const QString& conninfo)
{
    m_conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message lives in the connection object, so it is copied before PQfinish frees it.
        // libpq wants PQfinish even after a failed connect, and the destructor will not run.
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError(QStringLiteral("08006"), message);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

PgResult PgConnection::exec(const QString& sql, const PgParams& params)
{
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const auto& p : params) {
        // The pointers reach into params, which stays alive through the call. An empty QByteArray
        // still gives a non-null pointer and arrives as '', while nullopt arrives as NULL.
        values.push_back(p ? p->constData() : nullptr);
        lengths.push_back(p ? int(p->size()) : 0);
    }
    const QByteArray text = sql.toUtf8();
    PGresult* result =
        PQexecParams(m_conn, text.constData(), int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwFrom(result);
    return PgResult(result);
}

void PgConnection::execScript(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    if (!PQsendQuery(m_conn, text.constData()))
        throw PgError(QStringLiteral("08006"), QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    std::optional<PgError> failure;
    // Results must be read until PQgetResult returns null, or libpq refuses the next command on
    // this connection. So the first error is kept and thrown after the loop.
    while (PGresult* result = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            try {
                throwFrom(result); // takes ownership
            } catch (const PgError& e) {
                failure = e;
            }
            continue;
        }
        PQclear(result);
    }
    if (failure)
        throw *failure;
}

int PgConnection::socket() const
{
    return PQsocket(m_conn);
}

// Also true in a failed transaction, which stays open until it is rolled back.
bool PgConnection::inTransaction() const
{
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

void PgConnection::throwFrom(pg_result* result)
{
    QString state = field(result, PG_DIAG_SQLSTATE);
    QString message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    const QString detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    const QString hint = field(result, PG_DIAG_MESSAGE_HINT);
    const int position = field(result, PG_DIAG_STATEMENT_POSITION).toInt();
    if (result)
        PQclear(result);
    // An error raised by libpq itself, such as a lost connection, has no SQLSTATE, and its text is
    // on the connection. A null result lands here too, since PQresultErrorField returns null for
    // it.
    if (state.isEmpty()) {
        state = QStringLiteral("08006");
        message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    }
    throw PgError(state, message, detail, hint, position);
}

} // namespace orbek::test
