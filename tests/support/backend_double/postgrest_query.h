#pragma once

// PostgREST's query-string language, as far as the test backend speaks it: select lists with
// aliases, casts and embedded relations (alias:table!hint!inner(...)), filters (eq, neq, gt, gte,
// lt, lte, like, ilike, match, imatch, cs, cd, ov, is, in, each with not.), and/or groups, order
// with nullsfirst/nullslast, limit and offset, each also for an embedded path. Anything else fails
// with PostgREST's error shape, so a malformed request from the program fails its test.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace orbek::test {

// An error answer in PostgREST's shape: {"code","details","hint","message"}.
struct ApiError
{
    int status = 400;
    QString code;
    QString message;
    std::optional<QString> details;
    std::optional<QString> hint;

    QByteArray toJson() const;
};

class ApiException : public std::runtime_error
{
public:
    explicit ApiException(ApiError e) : std::runtime_error(e.message.toStdString()), error(std::move(e)) {}
    ApiError error;
};

struct SelectItem
{
    enum class Kind
    {
        Star,
        Field,
        Embed
    };
    Kind kind = Kind::Field;
    QString alias;
    QString name; // column, or relation for an embed
    QString cast;
    QString hint;
    bool inner = false;
    QList<SelectItem> children;
};

struct FilterExpr
{
    bool negate = false;
    QString op;         // eq, neq, ..., in, is
    QString value;      // single value (for is: null, true, false, unknown)
    QStringList values; // for in
};

struct Filter
{
    QString column;
    FilterExpr expr;
};

struct LogicTree;
using LogicNode = std::variant<Filter, std::shared_ptr<LogicTree>>;
struct LogicTree
{
    bool negate = false;
    bool isOr = false;
    QList<LogicNode> children;
};

struct OrderTerm
{
    QString relation; // set for relation(column) terms
    QString column;
    std::optional<bool> descending;
    std::optional<bool> nullsFirst;
};

// Filters, groups, ordering and range of one level (the root or an embedded path).
struct LevelParams
{
    QList<Filter> filters;
    QList<LogicTree> logic;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct QueryParams
{
    QList<SelectItem> select;
    QHash<QString, LevelParams> levels; // key: embed path joined with "." ("" for the root)
    std::optional<QStringList> columns;
    std::optional<QStringList> onConflict;
    QList<QPair<QString, QString>> plainParams; // neither reserved nor a filter (function arguments)

    const LevelParams& level(const QString& path) const;
};

// Parses a raw query string (percent-encoded, "+" meaning a blank). Throws ApiException.
QueryParams parseQuery(const QByteArray& rawQuery);

// Parts, exposed for the tests of the parser.
QList<SelectItem> parseSelect(const QString& text);
FilterExpr parseFilterValue(const QString& text);
QList<OrderTerm> parseOrder(const QString& text);
LogicTree parseLogic(const QString& op, const QString& text);

} // namespace orbek::test
