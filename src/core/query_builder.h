#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orbek {

class BackendClient;

// A value compared in a filter: text, a number or a truth value.
class FilterValue
{
public:
    FilterValue(const QString& text) : m_text(text) {}
    FilterValue(const char* text) : m_text(QString::fromUtf8(text)) {}
    FilterValue(int number) : m_text(QString::number(number)) {}
    FilterValue(qint64 number) : m_text(QString::number(number)) {}
    FilterValue(double number) : m_text(QString::number(number, 'g', QLocale::FloatingPointShortest)) {}
    FilterValue(bool value) : m_text(value ? QStringLiteral("true") : QStringLiteral("false")) {}

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// One condition of an "or" group. Values are always quoted, so a value holding the group's own
// syntax (",", ")", ".", quotes) stays a value.
class Condition
{
public:
    static Condition eq(const QString& column, const FilterValue& value) { return {column, "eq", value.text()}; }
    static Condition neq(const QString& column, const FilterValue& value) { return {column, "neq", value.text()}; }
    static Condition gt(const QString& column, const FilterValue& value) { return {column, "gt", value.text()}; }
    static Condition gte(const QString& column, const FilterValue& value) { return {column, "gte", value.text()}; }
    static Condition lt(const QString& column, const FilterValue& value) { return {column, "lt", value.text()}; }
    static Condition lte(const QString& column, const FilterValue& value) { return {column, "lte", value.text()}; }
    static Condition isNull(const QString& column) { return {column, "is", std::nullopt}; }
    static Condition notNull(const QString& column) { return {column, "not.is", std::nullopt}; }

    const QString& column() const { return m_column; }
    // "user_id.eq.\"abc\"", or an empty string when the column is no valid name.
    QString toText() const;

private:
    Condition(QString column, const char* op, std::optional<QString> value)
        : m_column(std::move(column)), m_op(QString::fromLatin1(op)), m_value(std::move(value))
    {
    }

    QString m_column;
    QString m_op;
    std::optional<QString> m_value; // none: "is null"
};

// A request on one table, built by chaining and sent by execute(), single() or maybeSingle().
// Mistakes in the chain (a bad identifier, two verbs, an update or delete without a filter) do not
// throw: the request is not sent and its future fails with BackendError::Kind::InvalidRequest.
//
//   client.from("setlist_songs").select("*, song:songs(*)").eq("setlist_id", id).order("order", true).execute()
class QueryBuilder
{
public:
    QueryBuilder(BackendClient* client, const QString& table);

    // A select, or, after insert/update/remove, the columns to return (asks for the representation).
    QueryBuilder& select(const QString& columns = QStringLiteral("*"));
    QueryBuilder& insert(const Json& rowOrRows);
    QueryBuilder& update(const Json& values);
    QueryBuilder& remove();

    // Filters; a column may name an embedded table's column ("services.worship_leader_id").
    QueryBuilder& eq(const QString& column, const FilterValue& value);
    QueryBuilder& neq(const QString& column, const FilterValue& value);
    QueryBuilder& gt(const QString& column, const FilterValue& value);
    QueryBuilder& gte(const QString& column, const FilterValue& value);
    QueryBuilder& lt(const QString& column, const FilterValue& value);
    QueryBuilder& lte(const QString& column, const FilterValue& value);
    QueryBuilder& in(const QString& column, const QList<FilterValue>& values);
    QueryBuilder& in(const QString& column, const QStringList& values);
    QueryBuilder& isNull(const QString& column);
    QueryBuilder& notNull(const QString& column);
    // Rows matching any of the conditions ("or=(a.eq.\"x\",b.eq.\"y\")").
    QueryBuilder& or_(const QList<Condition>& conditions, const QString& referencedTable = {});

    // Without a direction the order is descending, nulls last. With a referenced table the order
    // applies to that embedded table's rows ("services.order=date.desc.nullslast").
    QueryBuilder& order(const QString& column, bool ascending = false, bool nullsFirst = false,
                        const QString& referencedTable = {});
    // Orders the top-level rows by a column of a to-one embedded table ("order=services(date).desc").
    QueryBuilder& orderByRelated(const QString& relation, const QString& column, bool ascending = false,
                                 bool nullsFirst = false);
    QueryBuilder& limit(int count, const QString& referencedTable = {});

    // The rows (a JSON array); for an insert without select(): null. An update or delete always asks
    // for the rows it changed (all columns unless select() names some) and fails with
    // BackendError::Kind::NothingChanged when there are none: the row is gone or the backend's access
    // rules refused the change.
    QFuture<Json> execute() const;
    // Exactly one row as an object, else a BackendError (PGRST116 from the backend).
    QFuture<Json> single() const;
    // The one row, or null when there is none; more than one row is a BackendError.
    QFuture<Json> maybeSingle() const;

    // The request as it will be sent; for tests and logs (it holds no secret).
    QByteArray method() const;
    QString pathAndQuery() const;
    const QString& error() const { return m_error; }

private:
    enum class Verb
    {
        None,
        Select,
        Insert,
        Update,
        Delete
    };
    enum class Result
    {
        Many,
        Single,
        MaybeSingle
    };

    QueryBuilder& setVerb(Verb verb);
    QueryBuilder& filter(const QString& column, const QString& operatorAndValue);
    void fail(const QString& message);
    QFuture<Json> send(Result result) const;

    QPointer<BackendClient> m_client;
    QString m_table;
    Verb m_verb = Verb::None;
    bool m_returning = false; // select() after a write
    std::optional<QString> m_select;
    Json m_body;
    QList<std::pair<QString, QString>> m_params; // decoded key and value, in call order
    bool m_hasFilter = false;
    QString m_error;
};

namespace postgrest {
// Letters, digits and underscores, not starting with a digit.
bool isIdentifier(const QString& name);
// Identifiers joined by dots ("services.date").
bool isColumnPath(const QString& name);
// A select list ("*, song:songs(*)"): whitespace removed; empty when it holds anything but names,
// "*", ",", ":", "!", "." and balanced parentheses.
QString normalizeSelect(const QString& columns);
// A value inside in.() or or=(): always double-quoted, with \ and " escaped by a backslash.
QString quote(const QString& value);
// Percent-encoding of a query key or value; the characters that only structure a filter stay
// readable, everything a value could smuggle in (&, =, +, #, %, quotes, spaces) is encoded.
QByteArray encodeQueryPart(const QString& text);
} // namespace postgrest

} // namespace orbek
