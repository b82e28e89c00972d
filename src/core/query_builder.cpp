/*
 * Assembles PostgREST requests from chained calls and checks the rows that come back. Each call
 * stores its part as a query parameter, body or verb, and a bad argument records an error instead
 * of throwing, so the chain can go on. execute(), single() and maybeSingle() all end in send(),
 * which reports that error without touching the network, or else builds the URL and hands the
 * request to BackendClient. The answer is then checked against the number of rows the caller asked
 * for.
 */
#include "core/query_builder.h"

#include "common/backend_settings.h"
#include "core/backend_client.h"
#include "core/backend_error.h"

#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace orbek {

namespace postgrest {

// Names that pass are put into paths and order terms without quoting: "user_id" passes, while
// "2fa", "a-b" and "a.b" do not.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

// Each dot needs an identifier on both sides, so "author.name" passes and ".name" or "a..b" does
// not.
bool isColumnPath(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    return pattern.match(name).hasMatch();
}

// Drops white space and checks the characters, so a list can be written over several lines: "id,
// author:users( name )" becomes "id,author:users(name)". An empty result means refused, which
// covers a blank list too.
QString normalizeSelect(const QString& columns)
{
    QString out;
    int depth = 0;
    for (QChar c : columns) {
        if (c.isSpace())
            continue;
        const ushort u = c.unicode();
        // Compared with ASCII ranges on purpose: QChar's own letter test would also accept letters
        // such as "é".
        const bool nameChar = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Catches a parenthesis closed before it was opened. In ")a(" the counts match at the
            // end, but the depth falls to -1 at once.
            if (--depth < 0)
                return {};
        } else if (!nameChar && c != '*' && c != ',' && c != ':' && c != '!' && c != '.') {
            return {};
        }
        out.append(c);
    }
    if (depth != 0)
        return {};
    return out;
}

// Inside the quotes a comma or parenthesis is plain text, so a value cannot end a list or group
// early.
QString quote(const QString& value)
{
    QString escaped = value;
    // Backslashes go first; the other way round, those added in front of the quotes would be
    // doubled. The value a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Leaves the characters of PostgREST's own syntax readable and encodes what would break the query
// string: "a&b" becomes "a%26b", and a plus sign becomes "%2B" so that it is not read as a space.
QByteArray encodeQueryPart(const QString& text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("*(),:!"));
}

} // namespace postgrest

// An empty text marks an invalid column; or_() turns it into the builder's error.
QString Condition::toText() const
{
    if (!postgrest::isColumnPath(m_column))
        return {};
    // Without a value the condition compares with the bare word null. Quoted, it would be the
    // four-letter text "null".
    if (!m_value)
        return m_column + QLatin1Char('.') + m_op + QStringLiteral(".null");
    // The value is quoted because commas and parentheses separate the conditions of a group.
    return m_column + QLatin1Char('.') + m_op + QLatin1Char('.') + postgrest::quote(*m_value);
}

QueryBuilder::QueryBuilder(BackendClient* client, const QString& table) : m_client(client), m_table(table)
{
    if (!postgrest::isIdentifier(table))
        fail(QStringLiteral("Invalid table name"));
}

// Keeps the first error, since later ones are often only its consequences. Nothing is thrown;
// send() reports it.
void QueryBuilder::fail(const QString& message)
{
    if (m_error.isEmpty())
        m_error = message;
}

// A second verb is an error even if it repeats the first: insert() followed by update() fails the
// whole request.
QueryBuilder& QueryBuilder::setVerb(Verb verb)
{
    if (m_verb != Verb::None)
        fail(QStringLiteral("A request has one verb"));
    m_verb = verb;
    return *this;
}

// On its own this makes a read; after insert(), update() or remove() it asks for the affected rows
// back. The order matters: called before one of them it sets the verb to Select, and setVerb()
// then reports a second verb. A repeated call replaces the column list.
QueryBuilder& QueryBuilder::select(const QString& columns)
{
    const QString normalized = postgrest::normalizeSelect(columns);
    if (normalized.isEmpty())
        fail(QStringLiteral("Invalid select list"));
    m_select = normalized;
    if (m_verb == Verb::None)
        m_verb = Verb::Select;
    else if (m_verb != Verb::Select)
        m_returning = true;
    return *this;
}

QueryBuilder& QueryBuilder::insert(const Json& rowOrRows)
{
    // An empty list is refused, and so is a list with a single element that is not an object, such
    // as [{"a":1}, 2].
    bool valid = rowOrRows.is_object() || (rowOrRows.is_array() && !rowOrRows.empty());
    if (rowOrRows.is_array())
        for (const Json& row : rowOrRows)
            valid = valid && row.is_object();
    if (!valid)
        fail(QStringLiteral("An insert takes a row or a list of rows"));
    m_body = rowOrRows;
    return setVerb(Verb::Insert);
}

// An empty object is refused because it would leave nothing to set.
QueryBuilder& QueryBuilder::update(const Json& values)
{
    if (!values.is_object() || values.empty())
        fail(QStringLiteral("An update takes the columns to set"));
    m_body = values;
    return setVerb(Verb::Update);
}

QueryBuilder& QueryBuilder::remove()
{
    return setVerb(Verb::Delete);
}

// The comparisons end up here. The value is stored raw and encoded later by pathAndQuery(), so
// callers must not encode it themselves. Setting m_hasFilter is what lets an update or delete
// through in send(). Several filters on one column are kept side by side, as gte() with lt() needs
// for a range.
QueryBuilder& QueryBuilder::filter(const QString& column, const QString& operatorAndValue)
{
    if (!postgrest::isColumnPath(column))
        fail(QStringLiteral("Invalid column name in a filter"));
    m_params.append({column, operatorAndValue});
    m_hasFilter = true;
    return *this;
}

// A single comparison takes the whole rest of the parameter as its value, so a comma in it needs
// no quotes, unlike in a list.
QueryBuilder& QueryBuilder::eq(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("eq.") + value.text());
}

QueryBuilder& QueryBuilder::neq(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("neq.") + value.text());
}

QueryBuilder& QueryBuilder::gt(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("gt.") + value.text());
}

QueryBuilder& QueryBuilder::gte(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("gte.") + value.text());
}

QueryBuilder& QueryBuilder::lt(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("lt.") + value.text());
}

QueryBuilder& QueryBuilder::lte(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("lte.") + value.text());
}

// Each value is quoted because commas separate the list: the values a and b,c give in.("a","b,c").
// An empty list gives "in.()".
QueryBuilder& QueryBuilder::in(const QString& column, const QList<FilterValue>& values)
{
    QStringList quoted;
    for (const FilterValue& value : values)
        quoted << postgrest::quote(value.text());
    return filter(column, QStringLiteral("in.(") + quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// Converts and passes on, so the quoting stays in one place.
QueryBuilder& QueryBuilder::in(const QString& column, const QStringList& values)
{
    QList<FilterValue> list;
    for (const QString& value : values)
        list.append(value);
    return in(column, list);
}

// SQL's equality with null is never true, so null needs this operator of its own rather than eq().
QueryBuilder& QueryBuilder::isNull(const QString& column)
{
    return filter(column, QStringLiteral("is.null"));
}

QueryBuilder& QueryBuilder::notNull(const QString& column)
{
    return filter(column, QStringLiteral("not.is.null"));
}

// Joins the conditions into one parameter, of which one has to hold; separate filters must all
// hold. With a referenced table "comments" the key becomes "comments.or" and the group applies to
// the embedded rows.
QueryBuilder& QueryBuilder::or_(const QList<Condition>& conditions, const QString& referencedTable)
{
    if (!referencedTable.isEmpty() && !postgrest::isColumnPath(referencedTable))
        fail(QStringLiteral("Invalid referenced table"));
    if (conditions.isEmpty())
        fail(QStringLiteral("An or group needs a condition"));
    QStringList parts;
    for (const Condition& condition : conditions) {
        const QString text = condition.toText();
        // The empty text is still added, which does no harm: with an error recorded, send() never
        // builds the request.
        if (text.isEmpty())
            fail(QStringLiteral("Invalid column name in an or group"));
        parts << text;
    }
    const QString key = referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + QStringLiteral(".or");
    m_params.append({key, QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')')});
    // A group counts as a filter, so it is enough to allow an update or delete.
    m_hasFilter = true;
    return *this;
}

// The place of nulls is always spelled out, because PostgreSQL's default changes with the
// direction: last when ascending, first when descending.
static QString orderSuffix(bool ascending, bool nullsFirst)
{
    return QString::fromLatin1(ascending ? ".asc" : ".desc") +
           QString::fromLatin1(nullsFirst ? ".nullsfirst" : ".nullslast");
}

// Repeated orders share one parameter, and the earlier call sorts first: "a.asc.nullslast"
// followed by "b.desc.nullslast" becomes "a.asc.nullslast,b.desc.nullslast".
static void appendOrder(QList<std::pair<QString, QString>>& params, const QString& key, const QString& term)
{
    for (auto& [k, v] : params) {
        if (k == key) {
            v += QLatin1Char(',') + term;
            return;
        }
    }
    params.append({key, term});
}

// With a referenced table the key becomes, for example, "comments.order" and sorts the embedded
// rows, leaving the order of the main rows alone.
QueryBuilder& QueryBuilder::order(const QString& column, bool ascending, bool nullsFirst,
                                  const QString& referencedTable)
{
    if (!postgrest::isIdentifier(column))
        fail(QStringLiteral("Invalid column name in an order"));
    if (!referencedTable.isEmpty() && !postgrest::isColumnPath(referencedTable))
        fail(QStringLiteral("Invalid referenced table"));
    const QString key =
        referencedTable.isEmpty() ? QStringLiteral("order") : referencedTable + QStringLiteral(".order");
    appendOrder(m_params, key, column + orderSuffix(ascending, nullsFirst));
    return *this;
}

// Sorts the main rows by a column of a related one, with a term like "author(name).asc.nullslast".
// It shares the key of order(), so both can be mixed and keep their call order.
QueryBuilder& QueryBuilder::orderByRelated(const QString& relation, const QString& column, bool ascending,
                                           bool nullsFirst)
{
    if (!postgrest::isIdentifier(relation) || !postgrest::isIdentifier(column))
        fail(QStringLiteral("Invalid name in an order"));
    appendOrder(m_params, QStringLiteral("order"),
                relation + QLatin1Char('(') + column + QLatin1Char(')') + orderSuffix(ascending, nullsFirst));
    return *this;
}

// Zero is accepted. With a referenced table the limit applies to the embedded rows, under a key
// such as "comments.limit".
QueryBuilder& QueryBuilder::limit(int count, const QString& referencedTable)
{
    if (count < 0)
        fail(QStringLiteral("A limit cannot be negative"));
    if (!referencedTable.isEmpty() && !postgrest::isColumnPath(referencedTable))
        fail(QStringLiteral("Invalid referenced table"));
    const QString key =
        referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit");
    m_params.append({key, QString::number(count)});
    return *this;
}

// An empty result stands for a missing verb, which send() refuses before it asks.
QByteArray QueryBuilder::method() const
{
    switch (m_verb) {
    case Verb::Select:
        return "GET";
    case Verb::Insert:
        return "POST";
    case Verb::Update:
        return "PATCH";
    case Verb::Delete:
        return "DELETE";
    case Verb::None:
        break;
    }
    return {};
}

// Builds the text relative to the REST address, already percent-encoded: table posts with select
// "id" and a filter on id gives "/posts?select=id&id=eq.5". Parameters keep the order of the
// calls.
QString QueryBuilder::pathAndQuery() const
{
    QList<QByteArray> parts;
    if (m_select)
        parts << "select=" + postgrest::encodeQueryPart(*m_select);
    for (const auto& [key, value] : m_params)
        parts << postgrest::encodeQueryPart(key) + '=' + postgrest::encodeQueryPart(value);
    // The table needs no encoding, as the constructor admitted only an identifier.
    QString out = QLatin1Char('/') + m_table;
    if (!parts.isEmpty())
        out += QLatin1Char('?') + QString::fromLatin1(parts.join('&'));
    return out;
}

QFuture<Json> QueryBuilder::execute() const
{
    return send(Result::Many);
}

QFuture<Json> QueryBuilder::single() const
{
    return send(Result::Single);
}

QFuture<Json> QueryBuilder::maybeSingle() const
{
    return send(Result::MaybeSingle);
}

static QFuture<Json> failed(const BackendError& error)
{
    QPromise<Json> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// The message is a sentence for the user and names both possible causes, since an empty answer
// does not tell them apart; the verb and table go into the details.
static BackendError nothingChanged(bool isDelete, const QString& table, int status)
{
    return BackendError(
        BackendError::Kind::NothingChanged, status, {},
        isDelete ? QStringLiteral("Nothing was deleted: the record no longer exists or you may not delete it.")
                 : QStringLiteral("Nothing was changed: the record no longer exists or you may not change it."),
        QStringLiteral("%1 on %2 reached no row")
            .arg(isDelete ? QStringLiteral("DELETE") : QStringLiteral("PATCH"), table));
}

// Refusals come back as an already failed future, so callers handle them like any other failure.
// The first problem found is the one reported, and an error from the chain comes before the checks
// made here.
QFuture<Json> QueryBuilder::send(Result result) const
{
    using Kind = BackendError::Kind;
    QString problem = m_error;
    if (problem.isEmpty() && m_verb == Verb::None)
        problem = QStringLiteral("Nothing to request: no select, insert, update or delete");
    // Orders, limits and a select list do not count as a filter, since none of them sets
    // m_hasFilter.
    if (problem.isEmpty() && (m_verb == Verb::Update || m_verb == Verb::Delete) && !m_hasFilter)
        problem = QStringLiteral("An update or delete without a filter would touch every row");
    if (problem.isEmpty() && !m_client)
        problem = QStringLiteral("The backend client is gone");
    if (!problem.isEmpty())
        return failed(BackendError(Kind::InvalidRequest, 0, {}, problem));

    BackendClient::Call call;
    call.verb = method();
    const QString relative = pathAndQuery();
    // Path and query are set apart, because a question mark given to setPath() would be encoded as
    // part of the path.
    const int queryAt = relative.indexOf(QLatin1Char('?'));
    QUrl url = m_client->settings().restUrl();
    url.setPath(url.path() + (queryAt < 0 ? relative : relative.left(queryAt)));
    if (queryAt >= 0)
        url.setQuery(relative.mid(queryAt + 1), QUrl::StrictMode);
    call.url = url;
    call.errorKind = Kind::Api;
    // This media type makes PostgREST return one bare object and refuse with 406 if the result is
    // not exactly one row.
    call.header("Accept", result == Result::Single ? QByteArrayLiteral("application/vnd.pgrst.object+json")
                                                   : QByteArrayLiteral("application/json"));
    if (m_verb == Verb::Insert || m_verb == Verb::Update) {
        call.header("Content-Type", "application/json");
        call.body = QByteArray::fromStdString(m_body.dump());
    }
    // The access rules refuse an update or delete by leaving the row out, and the backend answers
    // success all the same: only the rows it sends back tell whether anything changed.
    const bool changesRows = m_verb == Verb::Update || m_verb == Verb::Delete;
    const bool returning = m_returning || changesRows;
    if (m_verb != Verb::Select)
        call.header("Prefer",
                    returning ? QByteArrayLiteral("return=representation") : QByteArrayLiteral("return=minimal"));

    // An insert without select() asks for a minimal answer, so its rows are not checked and an
    // empty body yields null.
    const bool expectRows = m_verb == Verb::Select || returning;
    const bool isDelete = m_verb == Verb::Delete;
    // Copied, like the flags above, because the builder may be gone by the time the answer
    // arrives.
    const QString table = m_table;
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    m_client->send(call)
        .then(m_client.data(),
              [promise, result, expectRows, changesRows, isDelete, table](const BackendClient::Answer& answer) {
                  try {
                      Json body =
                          answer.body.trimmed().isEmpty() ? Json(nullptr) : Json::parse(answer.body.toStdString());
                      if (expectRows) {
                          if (result == Result::Single && !body.is_object())
                              throw BackendError(Kind::InvalidResponse, answer.status, {},
                                                 QStringLiteral("Expected one row"));
                          if (result != Result::Single && !body.is_array())
                              throw BackendError(Kind::InvalidResponse, answer.status, {},
                                                 QStringLiteral("Expected rows"));
                          // "[]" after an update or delete means no row was reached. After a read
                          // it is an ordinary empty result.
                          if (changesRows && body.is_array() && body.empty())
                              throw nothingChanged(isDelete, table, answer.status);
                          // The rows were requested as a list, so the count is checked here: none
                          // gives null, one gives that row itself, and two or more fail with the
                          // status and code PostgREST uses for a single-row request.
                          if (result == Result::MaybeSingle) {
                              if (body.size() > 1)
                                  throw BackendError(
                                      Kind::Api, 406, QStringLiteral("PGRST116"),
                                      QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                                      QStringLiteral("The result contains %1 rows").arg(body.size()));
                              body = body.empty() ? Json(nullptr) : Json(body.front());
                          }
                      }
                      promise->addResult(std::move(body));
                  } catch (const Json::parse_error&) {
                      promise->setException(BackendError(Kind::InvalidResponse, answer.status, {},
                                                         QStringLiteral("The backend's answer is not valid JSON")));
                  } catch (const BackendError& error) {
                      promise->setException(error);
                  }
                  promise->finish();
              })
        .onFailed(m_client.data(),
                  [promise](const BackendError& error) {
                      // A failed request skips the handler above and keeps its own kind, status
                      // and message.
                      promise->setException(error);
                      promise->finish();
                  })
        .onCanceled(m_client.data(), [promise] {
            // Without this a canceled request would leave the caller's future unfinished; it is
            // reported like a missing answer instead.
            promise->setException(BackendError(Kind::Network, 0, {}, QStringLiteral("The request was canceled")));
            promise->finish();
        });
    return promise->future();
}

} // namespace orbek
