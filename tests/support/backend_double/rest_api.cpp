/*
 * Answers HTTP requests on tables and functions by turning each into one SQL statement that has
 * PostgreSQL build the JSON, plus a count statement when asked. The request is checked against the
 * catalog, and a tree of nodes is resolved from the select list with an alias and a query level
 * for each embed. The Builder then renders that tree into SQL fragments, and every fragment adds
 * its values to the same parameter list. The finished statement runs in a transaction under the
 * caller's identity. Refusals are thrown from any depth and become error responses in one place,
 * at the end of handle().
 */
#include "support/backend_double/rest_api.h"

#include "common/json_read.h"
#include "support/backend_double/pg_connection.h"
#include "support/backend_double/schema_catalog.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace orbek::test {

namespace {

ApiError makeError(int status, const QString& code, const QString& message,
                   std::optional<QString> details = std::nullopt, std::optional<QString> hint = std::nullopt)
{
    ApiError e;
    e.status = status;
    e.code = code;
    e.message = message;
    e.details = std::move(details);
    e.hint = std::move(hint);
    return e;
}

// Throws, so it may only be called where handle() can catch the exception. Being noreturn matters
// to the callers: after a check such as the one for an unknown table they go on to use the pointer
// without an else branch.
[[noreturn]] void fail(int status, const QString& code, const QString& message,
                       std::optional<QString> details = std::nullopt, std::optional<QString> hint = std::nullopt)
{
    throw ApiException(makeError(status, code, message, std::move(details), std::move(hint)));
}

HttpResponse errorResponse(const ApiError& e)
{
    return HttpResponse::json(e.status, e.toJson());
}

// Doubles embedded quotes, so a"b becomes "a""b" and stays one identifier whatever characters it
// holds. Case is kept as well, since PostgreSQL folds unquoted names to lower case.
QString quoteIdent(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Casts a select field may ask for; anything else is refused rather than spliced into SQL.
const QHash<QString, QString>& allowedCasts()
{
    // The keys must be lower case, because object() lowers the requested cast before the lookup.
    // The value from this table is what enters the SQL, so int4 is written as ::integer.
    static const QHash<QString, QString> casts = {
        {QStringLiteral("text"), QStringLiteral("text")},
        {QStringLiteral("int"), QStringLiteral("integer")},
        {QStringLiteral("int4"), QStringLiteral("integer")},
        {QStringLiteral("integer"), QStringLiteral("integer")},
        {QStringLiteral("int8"), QStringLiteral("bigint")},
        {QStringLiteral("bigint"), QStringLiteral("bigint")},
        {QStringLiteral("numeric"), QStringLiteral("numeric")},
        {QStringLiteral("float8"), QStringLiteral("double precision")},
        {QStringLiteral("bool"), QStringLiteral("boolean")},
        {QStringLiteral("boolean"), QStringLiteral("boolean")},
        {QStringLiteral("json"), QStringLiteral("json")},
        {QStringLiteral("jsonb"), QStringLiteral("jsonb")},
        {QStringLiteral("uuid"), QStringLiteral("uuid")},
        {QStringLiteral("date"), QStringLiteral("date")},
        {QStringLiteral("timestamptz"), QStringLiteral("timestamptz")},
        {QStringLiteral("timestamp"), QStringLiteral("timestamp")},
    };
    return casts;
}

struct Prefer
{
    // Writes send no rows back unless the request asks for a representation.
    QString returning = QStringLiteral("minimal");
    bool countExact = false;
    // Empty means an insert gets no ON CONFLICT clause, so a duplicate key surfaces as a database
    // error and ends as 409.
    QString resolution;
};

// Reads repeated prefer headers as well as comma-separated items in one header; when a preference
// is given twice, the later one wins. Items it does not know are ignored. The header name is
// compared in lower case only, so the names in the request must already be lowered.
Prefer parsePrefer(const HttpRequest& request)
{
    Prefer prefer;
    for (const auto& h : request.headers) {
        if (h.first != "prefer")
            continue;
        for (const QByteArray& part : h.second.split(',')) {
            const QByteArray item = part.trimmed();
            // The offsets 7 and 11 are the lengths of the prefixes "return=" and "resolution=", so
            // what remains is the bare value.
            if (item.startsWith("return="))
                prefer.returning = QString::fromLatin1(item.mid(7));
            else if (item == "count=exact")
                prefer.countExact = true;
            else if (item.startsWith("resolution="))
                prefer.resolution = QString::fromLatin1(item.mid(11));
        }
    }
    return prefer;
}

// Looks for the media type anywhere in the header, so parameters after it or further types beside
// it make no difference.
bool wantsSingleObject(const HttpRequest& request)
{
    return request.header("accept").contains("application/vnd.pgrst.object+json");
}

// A table (or function result) of a request, with its embedded relations.
struct Node
{
    // Not owned. The table must outlive the node, which for a function result means the local row
    // type in handle().
    const CatalogTable* table = nullptr;
    QString source; // FROM item without the alias
    QString alias;
    QString key; // JSON key of an embed
    QList<SelectItem> items;
    bool toOne = false;
    bool inner = false;
    // The child's column comes first in both directions of a key, so conditions() and orderBy()
    // need not know which side holds the foreign key.
    QList<QPair<QString, QString>> join; // (this node's column, parent's column)
    QString parentAlias;
    LevelParams level;
    // One child per embed item, in the order of the items; object() relies on that order to pair
    // them.
    std::vector<Node> children;
};

// Resolves a select list into nodes and renders them as SQL. root() has to come first, since it
// assigns the aliases and levels that the rendering methods read, and checkEveryLevelUsed() has to
// follow it. Catalog and query are held by reference and must outlive the builder.
class Builder
{
public:
    Builder(const SchemaCatalog& catalog, const QueryParams& query) : m_catalog(catalog), m_query(query) {}

    // Values in placeholder order: entry 0 belongs to $1. The list has to go to the database
    // together with the SQL rendered by this same builder.
    PgParams params;

    // Appends first and then uses the new size as the number, so the first value gives $1. As
    // placeholders are numbered, fragments may be rendered in one order and placed in the
    // statement in another.
    QString param(const QString& value)
    {
        params.push_back(value.toUtf8());
        return QStringLiteral("$%1").arg(params.size());
    }

    // The counter runs over all trees of one builder, so a second root() call cannot clash with
    // the aliases of the first.
    QString newAlias() { return QStringLiteral("t%1").arg(m_aliases++); }

    // Builds the tree without binding any parameter. withRootLevel is false when the source
    // already holds the chosen rows, as with the result of a write; the embeds still get their own
    // levels.
    Node root(const CatalogTable* table, const QString& source, bool withRootLevel)
    {
        Node node;
        node.table = table;
        node.source = source;
        node.alias = newAlias();
        node.items = m_query.select;
        if (withRootLevel)
            node.level = m_query.level(QString());
        // The empty path is the root level. It counts as used even if it was not applied here, so
        // that checkEveryLevelUsed() complains about embeds only.
        m_used.insert(QString());
        resolveChildren(node, QString(), QString());
        return node;
    }

    // Refuses filters, order or limits addressed to an embed that the select list does not have,
    // which would otherwise be dropped silently. The message names the first path segment: for
    // "author.posts" it is "author".
    void checkEveryLevelUsed() const
    {
        for (auto it = m_query.levels.constBegin(); it != m_query.levels.constEnd(); ++it) {
            if (m_used.contains(it.key()))
                continue;
            const QString first = it.key().split(QLatin1Char('.')).first();
            fail(400, QStringLiteral("PGRST108"),
                 QStringLiteral("'%1' is not an embedded resource in this request").arg(first), std::nullopt,
                 QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(first));
        }
    }

    // The gate between request names and SQL: a name must exist in the catalog before it is quoted
    // and qualified with the alias. Without the alias, names shared by a parent and its embed
    // would be ambiguous.
    QString column(const Node& node, const QString& name) const
    {
        if (!node.table->column(name))
            fail(400, QStringLiteral("42703"),
                 QStringLiteral("column %1.%2 does not exist").arg(node.table->name, name));
        return node.alias + QLatin1Char('.') + quoteIdent(name);
    }

    // Renders the node as one json_build_object call whose arguments alternate between key and
    // value. The keys are bound as parameters and cast to text, because that function accepts any
    // type and PostgreSQL could not work out the type of a bare placeholder.
    QString object(const Node& node)
    {
        QStringList parts;
        int child = 0;
        for (const SelectItem& item : node.items) {
            switch (item.kind) {
            case SelectItem::Kind::Star:
                for (const CatalogColumn& c : node.table->columns)
                    parts << param(c.name) + QStringLiteral("::text")
                          << node.alias + QLatin1Char('.') + quoteIdent(c.name);
                break;
            case SelectItem::Kind::Field: {
                QString expr = column(node, item.name);
                if (!item.cast.isEmpty()) {
                    const auto cast = allowedCasts().constFind(item.cast.toLower());
                    if (cast == allowedCasts().constEnd())
                        fail(400, QStringLiteral("42704"), QStringLiteral("type \"%1\" does not exist").arg(item.cast));
                    expr += QStringLiteral("::") + cast.value();
                }
                parts << param(item.alias.isEmpty() ? item.name : item.alias) + QStringLiteral("::text") << expr;
                break;
            }
            case SelectItem::Kind::Embed: {
                // The n-th embed item belongs to the n-th child, so the counter moves on embeds
                // only and the other item kinds leave it alone.
                const Node& c = node.children.at(child++);
                parts << param(c.key) + QStringLiteral("::text") << embedded(c);
                break;
            }
            }
        }
        // PostgreSQL's default limit is 100 function arguments, and each column takes two: 50
        // columns give 100 and pass, 51 give 102 and are refused here before any SQL runs.
        if (parts.size() > 100)
            fail(400, QStringLiteral("54023"), QStringLiteral("cannot pass more than 100 arguments to a function"),
                 QStringLiteral("Select fewer columns."));
        return QStringLiteral("json_build_object(%1)").arg(parts.join(QStringLiteral(", ")));
    }

    // Join, filters, groups and inner embeds of a node, as AND-ed conditions.
    QStringList conditions(const Node& node)
    {
        QStringList out;
        for (const auto& [mine, theirs] : node.join)
            out << node.alias + QLatin1Char('.') + quoteIdent(mine) + QStringLiteral(" = ") + node.parentAlias +
                       QLatin1Char('.') + quoteIdent(theirs);
        for (const Filter& f : node.level.filters)
            out << filter(node, f);
        for (const LogicTree& tree : node.level.logic)
            out << logic(node, tree);
        // An inner embed also restricts its parent: a parent row stays only if a matching child
        // exists. For other embeds the filters narrow the embedded rows and leave the parent in
        // place. where() runs again for the child here, so its filter values are bound a second
        // time, apart from those bound by embedded().
        for (const Node& c : node.children)
            if (c.inner)
                out << QStringLiteral("EXISTS (SELECT 1 FROM %1 %2 WHERE %3)").arg(c.source, c.alias, where(c));
        return out;
    }

    // Falls back to TRUE so that callers can put WHERE in front without looking at whether there
    // are conditions.
    QString where(const Node& node)
    {
        const QStringList c = conditions(node);
        return c.isEmpty() ? QStringLiteral("TRUE") : c.join(QStringLiteral(" AND "));
    }

    // Renders the node's order terms, or an empty string without any, which still fits both places
    // in embedded() that take it. A direction or null placement that was not asked for is left
    // out, so PostgreSQL's defaults hold: ascending, with nulls last.
    QString orderBy(const Node& node)
    {
        QStringList terms;
        for (const OrderTerm& t : node.level.order) {
            QString expr;
            if (!t.relation.isEmpty()) {
                const Node* target = nullptr;
                // A relation can be named by its JSON key or by its table. There is no early exit,
                // so if several children fit, the last one is taken.
                for (const Node& c : node.children)
                    if (c.key == t.relation || c.table->name == t.relation)
                        target = &c;
                // A to-many child has no single value to sort its parent by, so only to-one
                // relations are accepted.
                if (!target || !target->toOne)
                    fail(400, QStringLiteral("PGRST118"),
                         QStringLiteral("A related order on '%1' is not possible").arg(t.relation),
                         QStringLiteral("'%1' is not a to-one embedded resource of '%2'")
                             .arg(t.relation, node.table->name));
                if (!target->table->column(t.column))
                    fail(400, QStringLiteral("42703"),
                         QStringLiteral("column %1.%2 does not exist").arg(target->table->name, t.column));
                // The sort value is fetched by a subquery of its own with a fresh alias, since the
                // embed's alias exists only inside the embed's subquery. It uses the join columns
                // alone: filters on the embed do not affect the parent's order.
                const QString a = newAlias();
                QStringList join;
                for (const auto& [mine, theirs] : target->join)
                    join << a + QLatin1Char('.') + quoteIdent(mine) + QStringLiteral(" = ") + node.alias +
                                QLatin1Char('.') + quoteIdent(theirs);
                expr = QStringLiteral("(SELECT %1.%2 FROM %3 %1 WHERE %4)")
                           .arg(a, quoteIdent(t.column), target->source, join.join(QStringLiteral(" AND ")));
            } else {
                expr = column(node, t.column);
            }
            if (t.descending)
                expr += *t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
            if (t.nullsFirst)
                expr += *t.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
            terms << expr;
        }
        return terms.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", "));
    }

    // Limit and offset are independent, and an absent one adds nothing. The values are bound as
    // text and cast to bigint.
    QString range(const Node& node)
    {
        QString out;
        if (node.level.limit)
            out += QStringLiteral(" LIMIT ") + param(QString::number(*node.level.limit)) + QStringLiteral("::bigint");
        if (node.level.offset)
            out += QStringLiteral(" OFFSET ") + param(QString::number(*node.level.offset)) + QStringLiteral("::bigint");
        return out;
    }

private:
    struct Relationship
    {
        const CatalogTable* target;
        bool toOne;
        QString constraint;
        // Holds the foreign key's referencing columns; for a to-many relation these belong to the
        // target table.
        QStringList ownColumns; // columns of the embedding table that the key uses
        QList<QPair<QString, QString>> join;
    };

    // Collects the foreign keys that link the two tables in either direction and leaves it to the
    // caller to refuse none or several. A key from a table to itself, embedded by table name, is
    // found by both loops and so counts twice.
    QList<Relationship> relationships(const CatalogTable* parent, const QString& name, const QString& hint) const
    {
        QList<Relationship> found;
        for (const CatalogForeignKey& fk : m_catalog.foreignKeysFrom(parent->name)) {
            // A to-one relation can be named by the referenced table or by the column of a
            // single-column key. With orders.customer_id pointing at customers.id, both
            // "customers" and "customer_id" find it, and the join pair is (id, customer_id).
            if (fk.refTable != name && !(fk.columns.size() == 1 && fk.columns[0] == name))
                continue;
            Relationship r{m_catalog.table(fk.refTable), true, fk.name, fk.columns, {}};
            for (int i = 0; i < fk.columns.size(); ++i)
                r.join.append({fk.refColumns.value(i), fk.columns[i]});
            found.append(r);
        }
        if (const CatalogTable* target = m_catalog.table(name)) {
            for (const CatalogForeignKey& fk : m_catalog.foreignKeysFrom(name)) {
                if (fk.refTable != parent->name)
                    continue;
                // The opposite direction: customers embedding orders through the same key gives
                // the pair (customer_id, id), again with the embedded table's column first.
                Relationship r{target, false, fk.name, fk.columns, {}};
                for (int i = 0; i < fk.columns.size(); ++i)
                    r.join.append({fk.columns[i], fk.refColumns.value(i)});
                found.append(r);
            }
        }
        // A hint narrows the candidates by constraint name or by the column of a single-column
        // key. One that fits nothing leaves the list empty, which the caller reports as a missing
        // relationship.
        if (!hint.isEmpty()) {
            QList<Relationship> hinted;
            for (const Relationship& r : found)
                if (r.constraint == hint || (r.ownColumns.size() == 1 && r.ownColumns[0] == hint))
                    hinted.append(r);
            found = hinted;
        }
        return found;
    }

    // Fills node.children from the embed items, depth first. Two paths are carried down, one made
    // of JSON keys and one of the names as requested, because the query may address an embed by
    // either.
    void resolveChildren(Node& node, const QString& pathByKey, const QString& pathByName)
    {
        for (const SelectItem& item : node.items) {
            if (item.kind != SelectItem::Kind::Embed)
                continue;
            const QList<Relationship> rels = relationships(node.table, item.name, item.hint);
            const QString name = item.name + (item.hint.isEmpty() ? QString() : QLatin1Char('!') + item.hint);
            if (rels.isEmpty())
                fail(400, QStringLiteral("PGRST200"),
                     QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                         .arg(node.table->name, item.name),
                     QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema "
                                    "'public', but no matches were found.")
                         .arg(node.table->name, name));
            // Ambiguity is answered with 300 and the candidates written as name!constraint, a form
            // the client can copy into its select to settle the choice.
            if (rels.size() > 1) {
                QStringList options;
                for (const Relationship& r : rels)
                    options << QStringLiteral("'%1!%2'").arg(item.name, r.constraint);
                fail(300, QStringLiteral("PGRST201"),
                     QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                         .arg(node.table->name, item.name),
                     QStringLiteral("Candidates: ") + options.join(QStringLiteral(", ")),
                     QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired relationship "
                                    "in the 'details' key.")
                         .arg(item.name, options.join(QStringLiteral(", "))));
            }
            const Relationship& rel = rels.first();
            Node child;
            child.table = rel.target;
            child.source = QStringLiteral("public.") + quoteIdent(rel.target->name);
            child.alias = newAlias();
            child.key = item.alias.isEmpty() ? item.name : item.alias;
            child.items = item.children;
            child.toOne = rel.toOne;
            child.inner = item.inner;
            child.join = rel.join;
            child.parentAlias = node.alias;
            // For select=author:users(posts(*)) the inner embed has the key path "author.posts"
            // and the name path "users.posts".
            const QString byKey = pathByKey.isEmpty() ? child.key : pathByKey + QLatin1Char('.') + child.key;
            const QString byName = pathByName.isEmpty() ? item.name : pathByName + QLatin1Char('.') + item.name;
            // The key path wins if both are present; the name path then stays unused and is
            // refused later, unless another embed takes it. Two aliased embeds of one table can
            // share a level given under the table's name.
            if (m_query.levels.contains(byKey)) {
                child.level = m_query.level(byKey);
                m_used.insert(byKey);
            } else if (m_query.levels.contains(byName)) {
                child.level = m_query.level(byName);
                m_used.insert(byName);
            }
            // embedded() fixes a to-one embed at one row and does not call range() for it, so a
            // limit is refused rather than ignored.
            if (child.toOne && (child.level.limit || child.level.offset))
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("limit and offset apply to to-many embedded resources only ('%1')").arg(child.key));
            // Grandchildren are resolved before the child is moved into the list. They refer to
            // the child by its alias text and not by address, so the move does not disturb them.
            resolveChildren(child, byKey, byName);
            node.children.push_back(std::move(child));
        }
    }

    // Renders a child as a correlated subquery that yields one JSON value: an object for to-one,
    // or NULL if no row matches, and an array for to-many.
    QString embedded(const Node& child)
    {
        const QString obj = object(child);
        const QString cond = where(child);
        if (child.toOne)
            return QStringLiteral("(SELECT %1 FROM %2 %3 WHERE %4 LIMIT 1)").arg(obj, child.source, child.alias, cond);
        const QString order = orderBy(child);
        const QString s = QStringLiteral("_s") + child.alias;
        // The inner query applies order and limit and numbers the rows; the outer one aggregates
        // by that number, because json_agg alone promises no order. The order text is rendered
        // once and used twice, so both uses share placeholders. COALESCE turns the NULL that
        // json_agg gives for no rows into an empty array. For child t1 the wrapper is _st1. The
        // fragments go through one arg() call, which substitutes in a single pass, so a percent
        // sign inside a fragment is not taken for a marker.
        return QStringLiteral("COALESCE((SELECT json_agg(%1._e ORDER BY %1._n) FROM (SELECT %2 AS _e, row_number() "
                              "OVER (%3) AS _n FROM %4 %5 WHERE %6 %3%7) %1), '[]'::json)")
            .arg(s, obj, order, child.source, child.alias, cond, range(child));
    }

    // Renders one comparison. Values other than the keywords of "is" are bound as parameters.
    QString filter(const Node& node, const Filter& f)
    {
        const QString col = column(node, f.column);
        const FilterExpr& e = f.expr;
        QString expr;
        if (e.op == QLatin1String("in")) {
            // SQL does not allow an empty IN list, so this case becomes FALSE and matches no row;
            // negated, it matches all of them.
            if (e.values.isEmpty()) {
                expr = QStringLiteral("FALSE");
            } else {
                QStringList ps;
                for (const QString& v : e.values)
                    ps << param(v);
                expr = col + QStringLiteral(" IN (") + ps.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
        } else if (e.op == QLatin1String("is")) {
            // IS needs a keyword, which cannot be a bound parameter. This value therefore enters
            // the SQL text, and the query parser must have restricted it beforehand.
            expr = col + QStringLiteral(" IS ") + e.value.toUpper(); // one of four fixed words
        } else {
            static const QHash<QString, QString> ops = {
                {QStringLiteral("eq"), QStringLiteral("=")},      {QStringLiteral("neq"), QStringLiteral("<>")},
                {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("gte"), QStringLiteral(">=")},
                {QStringLiteral("lt"), QStringLiteral("<")},      {QStringLiteral("lte"), QStringLiteral("<=")},
                {QStringLiteral("like"), QStringLiteral("LIKE")}, {QStringLiteral("ilike"), QStringLiteral("ILIKE")},
                {QStringLiteral("match"), QStringLiteral("~")},   {QStringLiteral("imatch"), QStringLiteral("~*")},
                {QStringLiteral("cs"), QStringLiteral("@>")},     {QStringLiteral("cd"), QStringLiteral("<@")},
                {QStringLiteral("ov"), QStringLiteral("&&")},
            };
            QString value = e.value;
            // The star stands in for the SQL wildcard, so ab* becomes ab%. The regular expression
            // operators keep theirs, where a star has its own meaning.
            if (e.op == QLatin1String("like") || e.op == QLatin1String("ilike"))
                value.replace(QLatin1Char('*'), QLatin1Char('%'));
            // The lookup gives an empty string for an operator that is not in the table, so the
            // operators the parser accepts have to be kept in step with it.
            expr = col + QLatin1Char(' ') + ops.value(e.op) + QLatin1Char(' ') + param(value);
        }
        // Negation follows SQL's three-valued logic: a row whose column is NULL matches neither eq
        // nor its negation.
        return e.negate ? QStringLiteral("NOT (") + expr + QLatin1Char(')') : expr;
    }

    // Renders nested and/or groups recursively. A group of a.gt.5 or (b.eq.1 and c.eq.2) on t0
    // becomes (t0."a" > $1 OR (t0."b" = $2 AND t0."c" = $3)). The brackets keep an OR together
    // when where() joins it to other conditions with AND.
    QString logic(const Node& node, const LogicTree& tree)
    {
        QStringList parts;
        for (const LogicNode& child : tree.children) {
            if (const Filter* f = std::get_if<Filter>(&child))
                parts << filter(node, *f);
            else
                parts << logic(node, *std::get<std::shared_ptr<LogicTree>>(child));
        }
        const QString joined = QLatin1Char('(') +
                               parts.join(tree.isOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) +
                               QLatin1Char(')');
        return tree.negate ? QStringLiteral("NOT ") + joined : joined;
    }

    const SchemaCatalog& m_catalog;
    const QueryParams& m_query;
    QSet<QString> m_used;
    int m_aliases = 0;
};

// Joins the first column of the rows with commas and no escaping, so that column must already
// contain JSON text.
QByteArray jsonArray(const PgResult& rows)
{
    QByteArray out = "[";
    for (int r = 0; r < rows.rows(); ++r) {
        if (r > 0)
            out += ',';
        out += rows.bytes(r, 0);
    }
    out += ']';
    return out;
}

// Maps an SQLSTATE to an HTTP status. Full codes are tested before their two-character classes,
// and that order matters: 25006 gives 405 while the rest of class 25 gives 500, and P0001 gives
// 400 while the rest of P0 gives 500. Whatever is not listed, such as a check violation 23514,
// ends as 400.
int statusFor(const QString& state, bool signedIn)
{
    // Missing privilege means 401 for an anonymous caller, who could still sign in, and 403 for
    // one who already has.
    if (state == QLatin1String("42501"))
        return signedIn ? 403 : 401;
    if (state == QLatin1String("23503") || state == QLatin1String("23505"))
        return 409;
    if (state == QLatin1String("25006"))
        return 405;
    if (state == QLatin1String("42883") || state == QLatin1String("42P01"))
        return 404;
    if (state == QLatin1String("42P17"))
        return 500;
    if (state == QLatin1String("P0001"))
        return 400;
    const QString cls = state.left(2);
    if (cls == QLatin1String("08") || cls == QLatin1String("53"))
        return 503;
    if (cls == QLatin1String("0L") || cls == QLatin1String("0P") || cls == QLatin1String("28"))
        return 403;
    if (cls == QLatin1String("54"))
        return 413;
    static const QStringList serverClasses = {
        QStringLiteral("09"), QStringLiteral("25"), QStringLiteral("2D"), QStringLiteral("38"), QStringLiteral("39"),
        QStringLiteral("3B"), QStringLiteral("40"), QStringLiteral("55"), QStringLiteral("57"), QStringLiteral("58"),
        QStringLiteral("F0"), QStringLiteral("HV"), QStringLiteral("P0"), QStringLiteral("XX")};
    if (serverClasses.contains(cls))
        return 500;
    return 400;
}

// The body's keys, checked against the table: PGRST102 for a body that is not JSON objects,
// PGRST204 for an unknown column.
QStringList payloadColumns(const QByteArray& body, const CatalogTable& table, const std::optional<QStringList>& columns,
                           bool allowArray, Json& parsed)
{
    try {
        parsed = Json::parse(body.toStdString());
    } catch (const Json::exception&) {
        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    }
    // These point into parsed, which belongs to the caller and must not change while they are in
    // use.
    QList<const Json*> objects;
    if (parsed.is_object()) {
        objects.append(&parsed);
    } else if (parsed.is_array() && allowArray) {
        for (const Json& item : parsed) {
            if (!item.is_object())
                fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            objects.append(&item);
        }
    } else {
        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    }
    QStringList keys;
    // An explicit column list replaces the body's keys, and the objects are then not compared with
    // each other. A listed column that an object lacks is written as NULL, and keys outside the
    // list are not written.
    if (columns) {
        keys = *columns;
    } else if (!objects.isEmpty()) {
        for (auto it = objects.first()->begin(); it != objects.first()->end(); ++it)
            keys << QString::fromStdString(it.key());
        // One INSERT has one column list, so all objects need the same keys. They are compared as
        // sets, so their order is irrelevant. An empty array leaves the list of keys empty.
        const QSet<QString> first(keys.begin(), keys.end());
        for (const Json* o : objects) {
            QSet<QString> these;
            for (auto it = o->begin(); it != o->end(); ++it)
                these.insert(QString::fromStdString(it.key()));
            if (these != first)
                fail(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
        }
    }
    for (const QString& k : keys)
        if (!table.column(k))
            fail(400, QStringLiteral("PGRST204"),
                 QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(k, table.name));
    return keys;
}

QString columnList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quoteIdent(c);
    return quoted.join(QStringLiteral(", "));
}

HttpResponse jsonResponse(int status, const QByteArray& body, bool single)
{
    HttpResponse r = HttpResponse::json(status, body);
    if (single)
        r.setHeader("content-type", "application/vnd.pgrst.object+json; charset=utf-8");
    return r;
}

ApiError singleObjectError(int rows)
{
    return makeError(406, QStringLiteral("PGRST116"),
                     QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                     QStringLiteral("The result contains %1 rows").arg(rows));
}

} // namespace

RestApi::RestApi(PgConnection& db, const SchemaCatalog& catalog) : m_db(db), m_catalog(catalog) {}

// A null detail or hint leaves the field unset, while an empty but non-null one is passed on.
ApiError RestApi::fromPgError(const PgError& e, bool signedIn)
{
    ApiError out;
    out.status = statusFor(e.sqlState, signedIn);
    out.code = e.sqlState;
    out.message = e.message;
    if (!e.detail.isNull())
        out.details = e.detail;
    if (!e.hint.isNull())
        out.hint = e.hint;
    return out;
}

// Everything up to the transaction only validates and builds SQL, so a request refused there has
// not touched the database. Shape, status and SQL are chosen together by the branches, and the
// common tail runs the statement and forms the response from them. dbFaultHit may be null and is
// written only when the injected fault is recognised.
HttpResponse RestApi::handle(const HttpRequest& request, const QString& resource, const Caller& caller,
                             const std::optional<DbFault>& fault, bool* dbFaultHit)
{
    enum class Shape
    {
        Rows,    // one JSON object per result row: an array, or the one object for a single-object request
        Scalar,  // the first column of the first row as it is ("null" without a row)
        Nothing, // no body
    };

    try {
        for (const QByteArray& name : {QByteArray("accept-profile"), QByteArray("content-profile")}) {
            const QByteArray profile = request.header(name);
            if (!profile.isEmpty() && profile != "public")
                fail(406, QStringLiteral("PGRST106"),
                     QStringLiteral("The schema must be one of the following: public"));
        }
        const QByteArray accept = request.header("accept");
        // A missing header accepts anything. Searching for "json" lets both the plain and the
        // single-object media type through.
        if (!accept.isEmpty() && !accept.contains("json") && !accept.contains("*/*"))
            fail(406, QStringLiteral("PGRST107"),
                 QStringLiteral("None of these media types are available: %1").arg(QString::fromLatin1(accept)));
        if (request.method == "POST" || request.method == "PATCH") {
            const QByteArray type = request.header("content-type");
            // Compares the beginning only, so a charset parameter after the type is accepted; a
            // missing type is accepted too.
            if (!type.isEmpty() && !type.startsWith("application/json"))
                fail(415, QStringLiteral("PGRST107"),
                     QStringLiteral("None of these media types are available: %1").arg(QString::fromLatin1(type)));
        }

        const QueryParams query = parseQuery(request.query);
        const Prefer prefer = parsePrefer(request);
        const bool single = wantsSingleObject(request);
        const bool isRpc = resource.startsWith(QLatin1String("rpc/"));
        Builder b(m_catalog, query);
        // Declared out here because the nodes of a function result point at it while the SQL is
        // being rendered.
        CatalogTable rpcTable; // the row type of a function's result
        QString sql;           // empty: nothing to run
        Shape shape = Shape::Rows;
        int okStatus = 200;
        QString countSql;
        PgParams countParams;

        if (isRpc) {
            const QString name = resource.mid(4);
            if (request.method != "POST" && request.method != "GET")
                fail(405, QStringLiteral("PGRST101"),
                     QStringLiteral("Only GET or POST requests are allowed for functions"));
            Json args = Json::object();
            if (request.method == "POST") {
                if (!request.body.trimmed().isEmpty()) {
                    try {
                        args = Json::parse(request.body.toStdString());
                    } catch (const Json::exception&) {
                        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                    }
                    if (!args.is_object())
                        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                }
                if (!query.plainParams.isEmpty())
                    fail(400, QStringLiteral("PGRST100"),
                         QStringLiteral("\"failed to parse filter (%1)\"").arg(query.plainParams.first().second),
                         QStringLiteral("unknown query parameter '%1'").arg(query.plainParams.first().first));
            } else {
                // Query values become JSON strings. json_to_record() later converts them to the
                // declared argument types, so n=5 reaches an integer argument as 5. A name given
                // twice keeps its last value.
                for (const auto& [k, v] : query.plainParams)
                    args[k.toStdString()] = v.toStdString();
            }
            QStringList keys;
            for (auto it = args.begin(); it != args.end(); ++it)
                keys << QString::fromStdString(it.key());
            const CatalogFunction* function = nullptr;
            int matches = 0;
            // An overload fits if the request gives each argument that has no default and no name
            // the overload does not know. With f(a) and f(a, b default), a call giving only a fits
            // both and is refused as ambiguous.
            for (const CatalogFunction* f : m_catalog.functions(name)) {
                bool ok = true;
                QSet<QString> names;
                for (const CatalogFunctionArg& a : f->args) {
                    names.insert(a.name);
                    if (!a.hasDefault && !keys.contains(a.name))
                        ok = false;
                }
                for (const QString& k : keys)
                    ok = ok && names.contains(k);
                if (ok) {
                    function = f;
                    ++matches;
                }
            }
            if (!function)
                fail(404, QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                         .arg(name, keys.join(QStringLiteral(", "))),
                     QStringLiteral("Searched for the function public.%1 with parameter%2 %3 or with a single unnamed "
                                    "json/jsonb parameter, but no matches were found in the schema cache.")
                         .arg(name, keys.size() == 1 ? QString() : QStringLiteral("s"),
                              keys.join(QStringLiteral(", "))));
            if (matches > 1)
                fail(300, QStringLiteral("PGRST203"),
                     QStringLiteral(
                         "Could not choose the best candidate function between several overloads of public.%1")
                         .arg(name));
            // Without a result row there is nothing to select from or filter. A request that has
            // no select must therefore arrive here as a single star, and any level at all, even
            // the root's limit, is refused.
            if (function->returns != CatalogFunction::Returns::Composite &&
                (!query.levels.isEmpty() || query.select.size() != 1 ||
                 query.select.first().kind != SelectItem::Kind::Star))
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("select, filters and ordering apply only to functions that return rows"));

            QString from;
            QStringList callArgs;
            if (!keys.isEmpty()) {
                // Only the supplied arguments are declared and passed, so the others keep their
                // defaults in the database. For {"n": 5} with an integer argument the source is
                // json_to_record($1::json) AS _a("n" integer) and the call gets "n" := _a."n".
                QStringList defs;
                for (const CatalogFunctionArg& a : function->args) {
                    if (!keys.contains(a.name))
                        continue;
                    defs << quoteIdent(a.name) + QLatin1Char(' ') + a.sqlType; // both from the catalog
                    callArgs << quoteIdent(a.name) + QStringLiteral(" := _a.") + quoteIdent(a.name);
                }
                from = QStringLiteral("json_to_record(%1::json) AS _a(%2)")
                           .arg(b.param(QString::fromStdString(args.dump())), defs.join(QStringLiteral(", ")));
            }
            const QString call =
                QStringLiteral("public.%1(%2)").arg(quoteIdent(function->name), callArgs.join(QStringLiteral(", ")));
            // LATERAL lets the call refer to _a from the same FROM clause. The call stands last,
            // so an alias appended to this text names the function's result and not the arguments.
            const QString lateral = from.isEmpty() ? call : from + QStringLiteral(" CROSS JOIN LATERAL ") + call;
            switch (function->returns) {
            case CatalogFunction::Returns::Void:
                sql = QStringLiteral("SELECT %1%2")
                          .arg(call, from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from);
                shape = Shape::Nothing;
                okStatus = 204;
                break;
            case CatalogFunction::Returns::Scalar:
                if (function->returnsSet) {
                    // Naming the single result column _v gives it a known name whatever the
                    // function calls it. The shape stays Rows, so the values come back as an
                    // array.
                    sql = QStringLiteral("SELECT to_json(_r._v) FROM %1 AS _r(_v)").arg(lateral);
                } else {
                    sql = QStringLiteral("SELECT to_json(%1)%2")
                              .arg(call, from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from);
                    shape = Shape::Scalar;
                }
                break;
            case CatalogFunction::Returns::Composite: {
                // A function returning rows of a known table takes over that table's name and
                // columns, so embeds resolve through its foreign keys. Otherwise the function's
                // own result columns are checked under the function's name.
                if (const CatalogTable* t = m_catalog.table(function->resultTable)) {
                    rpcTable = *t;
                } else {
                    rpcTable.name = function->name;
                    rpcTable.columns = function->resultColumns;
                }
                Node root = b.root(&rpcTable, lateral, true);
                b.checkEveryLevelUsed();
                const QString obj = b.object(root);
                const QString where = b.where(root);
                const QString order = b.orderBy(root);
                sql = QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4 %5%6")
                          .arg(obj, root.source, root.alias, where, order, b.range(root));
                // A function that returns one row answers with the bare object, or null without a
                // row. If the client asked for a single object the shape stays Rows, so that the
                // exactly-one-row check applies.
                if (!function->returnsSet && !single)
                    shape = Shape::Scalar;
                break;
            }
            }
        } else {
            if (resource.contains(QLatin1Char('/')) || resource.isEmpty())
                fail(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
            const CatalogTable* table = m_catalog.table(resource);
            if (!table)
                fail(404, QStringLiteral("PGRST205"),
                     QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(resource));
            if (!query.plainParams.isEmpty())
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("\"failed to parse filter (%1)\"").arg(query.plainParams.first().second),
                     QStringLiteral("'%1' is not a filter: expected an operator such as eq., in. or is.")
                         .arg(query.plainParams.first().first));
            const QString target = QStringLiteral("public.") + quoteIdent(table->name);
            const LevelParams& rootLevel = query.level(QString());
            const bool representation = prefer.returning == QLatin1String("representation");

            if (request.method == "GET" || request.method == "HEAD") {
                Node root = b.root(table, target, true);
                b.checkEveryLevelUsed();
                const QString obj = b.object(root);
                const QString where = b.where(root);
                const QString order = b.orderBy(root);
                sql = QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4 %5%6")
                          .arg(obj, root.source, root.alias, where, order, b.range(root));
                if (prefer.countExact) {
                    // A separate builder starts again at $1, so the count gets its own parameters
                    // and none that it does not use. It shares the filters and inner embeds but
                    // not limit and offset, and so counts the rows of all pages.
                    Builder cb(m_catalog, query);
                    Node croot = cb.root(table, target, true);
                    countSql = QStringLiteral("SELECT count(*) FROM %1 %2 WHERE %3")
                                   .arg(croot.source, croot.alias, cb.where(croot));
                    countParams = cb.params;
                }
            } else if (request.method == "POST" || request.method == "PATCH" || request.method == "DELETE") {
                if (!rootLevel.order.isEmpty() || rootLevel.limit || rootLevel.offset)
                    fail(400, QStringLiteral("PGRST100"),
                         QStringLiteral("order, limit and offset on writes are not supported by the test backend"));
                QString mutation;
                QString returningAlias = QStringLiteral("_t");
                Json parsed;
                if (request.method == "POST") {
                    okStatus = 201;
                    if (!rootLevel.filters.isEmpty() || !rootLevel.logic.isEmpty())
                        fail(400, QStringLiteral("PGRST100"), QStringLiteral("filters do not apply to inserts"));
                    const QStringList cols = payloadColumns(request.body, *table, query.columns, true, parsed);
                    // Has to be tested before the column list, since an explicit list is not empty
                    // even when the array is. The mutation stays empty and nothing is run.
                    if (parsed.is_array() && parsed.empty()) {
                        // [] inserts nothing
                    } else if (cols.isEmpty()) {
                        if (parsed.is_array() && parsed.size() > 1)
                            fail(400, QStringLiteral("PGRST102"),
                                 QStringLiteral("several empty objects are not supported by the test backend"));
                        // Covers {} and [{}]. Without columns there is nothing to list, and
                        // DEFAULT VALUES inserts exactly one row, hence the refusal of several.
                        mutation = QStringLiteral("INSERT INTO %1 AS _t DEFAULT VALUES").arg(target);
                    } else {
                        const QString body = b.param(QString::fromUtf8(request.body));
                        // The CASE wraps a lone object in an array, so one statement serves both
                        // body forms, and the body is bound once though its placeholder appears
                        // three times. Only the columns in the list are inserted: an omitted
                        // column gets its default, whereas an explicit null in the body stays
                        // null.
                        mutation =
                            QStringLiteral("INSERT INTO %1 AS _t (%2) SELECT %2 FROM json_populate_recordset(NULL::%1, "
                                           "CASE WHEN json_typeof(%3::json) = 'array' THEN %3::json ELSE "
                                           "json_build_array(%3::json) END) _")
                                .arg(target, columnList(cols), body);
                        if (!prefer.resolution.isEmpty()) {
                            // Without on_conflict the primary key decides what counts as a
                            // duplicate.
                            const QStringList conflict = query.onConflict ? *query.onConflict : table->primaryKey;
                            for (const QString& c : conflict)
                                if (!table->column(c))
                                    fail(400, QStringLiteral("42703"),
                                         QStringLiteral("column %1.%2 does not exist").arg(table->name, c));
                            if (prefer.resolution == QLatin1String("ignore-duplicates")) {
                                // PostgreSQL does not return skipped rows from RETURNING, so a
                                // representation contains the newly inserted ones only.
                                mutation += QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(columnList(conflict));
                            } else if (prefer.resolution == QLatin1String("merge-duplicates")) {
                                QStringList sets;
                                // Conflict columns in the body are assigned too. A resolution
                                // other than the two handled here adds no clause.
                                for (const QString& c : cols)
                                    sets << quoteIdent(c) + QStringLiteral(" = EXCLUDED.") + quoteIdent(c);
                                mutation += QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                                                .arg(columnList(conflict), sets.join(QStringLiteral(", ")));
                            }
                        }
                    }
                } else {
                    // The REST layer of the hosted backend refuses unfiltered updates and deletes.
                    if (rootLevel.filters.isEmpty() && rootLevel.logic.isEmpty())
                        fail(400, QStringLiteral("21000"),
                             QStringLiteral("%1 requires a WHERE clause")
                                 .arg(request.method == "PATCH" ? QStringLiteral("UPDATE") : QStringLiteral("DELETE")));
                    // The full tree is built first so that levels meant for embeds are marked as
                    // used. Its children are then dropped, because the EXISTS of an inner embed
                    // would otherwise decide which rows get written.
                    Node filterRoot = b.root(table, target, true);
                    filterRoot.children.clear(); // the table's own conditions only
                    const QString where = b.where(filterRoot);
                    returningAlias = filterRoot.alias;
                    if (request.method == "PATCH") {
                        const QStringList cols = payloadColumns(request.body, *table, query.columns, false, parsed);
                        if (!cols.isEmpty()) {
                            QStringList sets;
                            for (const QString& c : cols)
                                sets << quoteIdent(c) + QStringLiteral(" = _p.") + quoteIdent(c);
                            // Passing the body through the table's row type converts each value to
                            // its column type. PATCH {"name":"x"} with id=eq.7 binds the filter
                            // first and the body second: UPDATE public."items" t0 SET "name" =
                            // _p."name" FROM (... $2::json) _p WHERE t0."id" = $1. An empty object
                            // sets nothing and leaves the mutation empty.
                            mutation = QStringLiteral("UPDATE %1 %2 SET %3 FROM (SELECT * FROM json_populate_record("
                                                      "NULL::%1, %4::json)) _p WHERE %5")
                                           .arg(target, filterRoot.alias, sets.join(QStringLiteral(", ")),
                                                b.param(QString::fromUtf8(request.body)), where);
                        }
                    } else {
                        mutation = QStringLiteral("DELETE FROM %1 %2 WHERE %3").arg(target, filterRoot.alias, where);
                    }
                    okStatus = representation ? 200 : 204;
                }
                if (representation) {
                    // Reads the written rows without the root filters, which have already done
                    // their work. Applied again, status=eq.open would hide a row that the update
                    // has just set to closed.
                    Node root = b.root(table, QStringLiteral("_m"), false);
                    b.checkEveryLevelUsed();
                    if (!mutation.isEmpty())
                        sql = QStringLiteral("WITH _m AS (%1 RETURNING %2.*) SELECT %3 FROM _m %4")
                                  .arg(mutation, returningAlias, b.object(root), root.alias);
                } else {
                    // Without RETURNING, so that no read policy is needed for the written rows.
                    b.checkEveryLevelUsed();
                    // May be empty, for [] or an empty patch; then no statement runs and the
                    // success status is sent all the same.
                    sql = mutation;
                    shape = Shape::Nothing;
                }
            } else {
                fail(405, QStringLiteral("PGRST117"),
                     QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
            }
        }

        // Run it as the caller; a single-object request that does not yield exactly one row rolls back.
        QByteArray body;
        int rows = 0;
        qint64 total = -1;
        {
            // Leaving this block by return or exception before commit() undoes the work.
            CallerTransaction tx(m_db, caller, fault);
            if (!sql.isEmpty()) {
                const PgResult result = m_db.exec(sql, b.params);
                // A statement without RETURNING has no result rows, so its affected rows are taken
                // instead.
                rows = shape == Shape::Nothing ? int(result.affectedRows()) : result.rows();
                if (shape == Shape::Rows)
                    body = single ? (rows == 1 ? result.bytes(0, 0) : QByteArray()) : jsonArray(result);
                else if (shape == Shape::Scalar)
                    body = rows > 0 && !result.isNull(0, 0) ? result.bytes(0, 0) : QByteArray("null");
            } else if (shape == Shape::Rows) {
                // A write with nothing to do still owes its representation an array.
                body = "[]";
            }
            // Runs in the caller's transaction as well, so the total covers only rows this caller
            // may see.
            if (!countSql.isEmpty())
                total = m_db.exec(countSql, countParams).bytes(0, 0).toLongLong();
            // Checked before the commit: a single-object PATCH that hits three rows answers 406
            // and changes none of them. Writes without a representation have the shape Nothing and
            // are not checked.
            if (single && shape == Shape::Rows && rows != 1)
                return errorResponse(singleObjectError(rows));
            tx.commit();
        }

        HttpResponse response = shape == Shape::Nothing ? HttpResponse::empty(okStatus == 201 ? 201 : 204)
                                                        : jsonResponse(okStatus, body, single && shape == Shape::Rows);
        if (request.method == "GET" || request.method == "HEAD") {
            const qint64 offset = query.level(QString()).offset.value_or(0);
            const QString totalText = total >= 0 ? QString::number(total) : QStringLiteral("*");
            const QString range = rows > 0
                                      ? QStringLiteral("%1-%2/%3").arg(offset).arg(offset + rows - 1).arg(totalText)
                                      : QStringLiteral("*/%1").arg(totalText);
            if (!isRpc)
                response.setHeader("content-range", range.toLatin1());
            // HEAD runs the same query as GET so that status and range agree, and drops the body
            // at the end.
            if (request.method == "HEAD")
                response.body.clear();
        } else if (request.method == "POST" && !isRpc) {
            response.setHeader("content-range", "*/*");
        }
        return response;
    } catch (const ApiException& e) {
        return errorResponse(e.error);
    } catch (const PgError& e) {
        // Both the code and the message must match, because XX000 is also PostgreSQL's code for
        // genuine internal errors. The response is formed like that of any other database error.
        if (dbFaultHit && e.sqlState == QLatin1String("XX000") && e.message == QLatin1String("injected fault"))
            *dbFaultHit = true;
        return errorResponse(fromPgError(e, caller.isSignedIn()));
    }
}

} // namespace orbek::test
