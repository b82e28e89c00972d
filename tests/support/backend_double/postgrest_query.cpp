/*
 * Parses a REST request's query string into QueryParams: the select tree, the filters, logic
 * groups, order and limits of each embedding level, and the parameters that are none of these.
 * parseQuery splits and decodes the pairs, sorts them by key and passes the values to the parser
 * for their kind. Those parsers work by recursive descent over a Cursor, consuming what they
 * recognise and leaving the next character to their caller; the public single-value ones then
 * insist that the whole text was used. Syntax they reject ends in an ApiException, so a caller
 * gets no partial result.
 */
#include "support/backend_double/postgrest_query.h"

#include "common/json_read.h"

#include <QUrl>

namespace orbek::test {

namespace {

const QStringList kSingleValueOperators = {QStringLiteral("eq"),     QStringLiteral("neq"),   QStringLiteral("gt"),
                                           QStringLiteral("gte"),    QStringLiteral("lt"),    QStringLiteral("lte"),
                                           QStringLiteral("like"),   QStringLiteral("ilike"), QStringLiteral("match"),
                                           QStringLiteral("imatch"), QStringLiteral("cs"),    QStringLiteral("cd"),
                                           QStringLiteral("ov")};
// Real PostgREST operators that this backend does not implement.
const QStringList kUnsupportedOperators = {QStringLiteral("sl"),        QStringLiteral("sr"),    QStringLiteral("nxr"),
                                           QStringLiteral("nxl"),       QStringLiteral("adj"),   QStringLiteral("fts"),
                                           QStringLiteral("plfts"),     QStringLiteral("phfts"), QStringLiteral("wfts"),
                                           QStringLiteral("isdistinct")};

// A position in one parameter's text, with PostgREST's error message form.
class Cursor
{
public:
    Cursor(QString text, QString what) : m_text(std::move(text)), m_what(std::move(what)) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this is the null character, so a comparison with an expected character simply
    // fails and callers need no separate end check.
    QChar peek(int ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar(); }
    bool lookingAt(QLatin1StringView s) const { return QStringView(m_text).mid(m_pos).startsWith(s); }
    void advance(int n = 1) { m_pos += n; }
    int pos() const { return m_pos; }
    QString rest() const { return m_text.mid(m_pos); }

    void skipBlanks()
    {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t')))
            ++m_pos;
    }
    void expect(QChar c, const char* expecting)
    {
        if (peek() != c)
            fail(expecting);
        ++m_pos;
    }

    // The column is 1-based: the filter "eq" has no dot, stops at position 0, reports column 1 and
    // gives the details: unexpected "e" expecting operator (eq, gt, ...).
    [[noreturn]] void fail(const QString& details) const
    {
        ApiError e;
        e.status = 400;
        e.code = QStringLiteral("PGRST100");
        e.message =
            QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column %3)").arg(m_what, m_text).arg(m_pos + 1);
        QString unexpected =
            atEnd() ? QStringLiteral("unexpected end of input") : QStringLiteral("unexpected \"%1\"").arg(peek());
        e.details = unexpected + (details.isEmpty() ? QString() : QStringLiteral(" ") + details);
        throw ApiException(e);
    }
    [[noreturn]] void fail(const char* details) const { fail(QString::fromLatin1(details)); }

    // PostgREST identifier: letters, digits, "_", " " and "$", trimmed.
    QString identifier()
    {
        const int start = m_pos;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('_') || peek() == QLatin1Char(' ') ||
                            peek() == QLatin1Char('$')))
            ++m_pos;
        if (m_pos == start)
            fail("expecting field name (* or [a..z0..9_$])");
        return m_text.mid(start, m_pos - start).trimmed();
    }

    // A backslash takes the next character literally, so "a\"b" reads as a"b. Between the quotes a
    // name may hold dots, commas and parentheses.
    QString quoted()
    {
        expect(QLatin1Char('"'), "expecting \"\\\"\"");
        QString out;
        while (!atEnd() && peek() != QLatin1Char('"')) {
            if (peek() == QLatin1Char('\\')) {
                ++m_pos;
                if (atEnd())
                    fail("expecting any character");
            }
            out += peek();
            ++m_pos;
        }
        expect(QLatin1Char('"'), "expecting \"\\\"\"");
        return out;
    }

    // A quoted name, or identifiers joined by "-" (not "->").
    QString fieldName()
    {
        skipBlanks();
        if (peek() == QLatin1Char('"'))
            return quoted();
        QString name = identifier();
        // The look at the second character keeps "->" out of the name: "my-col" is read whole,
        // while "data->key" stops after "data" so that rejectJsonPath can refuse the rest.
        while (peek() == QLatin1Char('-') && peek(1) != QLatin1Char('>')) {
            ++m_pos;
            name += QLatin1Char('-') + identifier();
        }
        return name;
    }

    void rejectJsonPath()
    {
        if (lookingAt(QLatin1StringView("->")))
            fail("(JSON paths are not supported by the test backend)");
    }

private:
    QString m_text;
    QString m_what;
    int m_pos = 0;
};

QList<SelectItem> parseForest(Cursor& c);

// Reads one select item. "author:users!inner(name)" gives alias author, name users, inner set and
// one child, name; "id::text" gives name id and cast text.
SelectItem parseTree(Cursor& c)
{
    c.skipBlanks();
    SelectItem item;
    if (c.lookingAt(QLatin1StringView("..")))
        c.fail("(spread relations are not supported by the test backend)");
    if (c.peek() == QLatin1Char('*')) {
        c.advance();
        c.skipBlanks();
        if (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')'))
            c.fail("expecting \")\", \",\" or end of input");
        item.kind = SelectItem::Kind::Star;
        return item;
    }
    QString first = c.fieldName();
    // A single colon ends an alias, a double one begins a cast, so the second character decides
    // which it is.
    if (c.peek() == QLatin1Char(':') && c.peek(1) != QLatin1Char(':')) {
        c.advance();
        item.alias = first;
        item.name = c.fieldName();
    } else {
        item.name = first;
    }
    c.rejectJsonPath();
    bool embedParams = false;
    while (c.peek() == QLatin1Char('!')) {
        c.advance();
        embedParams = true;
        const QString word = c.fieldName();
        // "left" is accepted without storing anything. Another word becomes the hint, and of
        // several hints the last one stays.
        if (word == QLatin1String("inner"))
            item.inner = true;
        else if (word != QLatin1String("left"))
            item.hint = word;
    }
    if (c.peek() == QLatin1Char('(')) {
        c.advance();
        item.kind = SelectItem::Kind::Embed;
        item.children = parseForest(c);
        c.skipBlanks();
        c.expect(QLatin1Char(')'), "expecting \")\"");
    } else {
        if (embedParams)
            c.fail("expecting \"(\"");
        item.kind = SelectItem::Kind::Field;
        if (c.lookingAt(QLatin1StringView("::"))) {
            c.advance(2);
            item.cast = c.identifier();
        }
    }
    c.skipBlanks();
    if (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')'))
        c.fail("expecting letter, digit, \"-\", \"!\", \"(\", \"::\", \")\", \",\" or end of input");
    return item;
}

// At least one item is needed: parseTree fails on an empty text and on the inside of "users()",
// because it requires a name or a star.
QList<SelectItem> parseForest(Cursor& c)
{
    QList<SelectItem> items;
    items.append(parseTree(c));
    for (;;) {
        c.skipBlanks();
        if (c.peek() != QLatin1Char(','))
            break;
        c.advance();
        items.append(parseTree(c));
    }
    return items;
}

// A value inside a list or a logic group: quoted, a {..} array, or up to "," / ")".
QString groupValue(Cursor& c, bool allowArray)
{
    // Quotes let a value contain a comma or a parenthesis, so after the closing quote only such a
    // separator or the end may follow.
    if (c.peek() == QLatin1Char('"')) {
        QString v = c.quoted();
        if (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')'))
            c.fail("expecting \",\" or \")\"");
        return v;
    }
    QString out;
    // Commas inside braces belong to the array: in the group "(tags.cs.{a,b},id.eq.1)" the first
    // value is {a,b}, braces included, and the comma behind it ends the condition.
    if (allowArray && c.peek() == QLatin1Char('{')) {
        while (!c.atEnd() && c.peek() != QLatin1Char('}')) {
            out += c.peek();
            c.advance();
        }
        c.expect(QLatin1Char('}'), "expecting \"}\"");
        return out + QLatin1Char('}');
    }
    while (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')')) {
        out += c.peek();
        c.advance();
    }
    return out;
}

// inGroup decides where a value ends. On its own, "eq.a,b" has the value "a,b"; within a logic
// group the comma ends the value unless it stands in quotes or braces.
FilterExpr parseOperation(Cursor& c, bool inGroup)
{
    FilterExpr expr;
    if (c.lookingAt(QLatin1StringView("not."))) {
        expr.negate = true;
        c.advance(4);
    }
    int dot = -1;
    const QString rest = c.rest();
    // The operator is the text before the first dot: in "eq.3.5" that is eq, and the value 3.5
    // keeps its own dot.
    dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        c.fail("expecting operator (eq, gt, ...)");
    const QString op = rest.left(dot);
    if (op == QLatin1String("in")) {
        c.advance(dot + 1);
        expr.op = op;
        c.skipBlanks();
        c.expect(QLatin1Char('('), "expecting \"(\"");
        QStringList values;
        bool quotedEmpty = false;
        for (;;) {
            // Read before groupValue strips the quotes, after which the two forms of an empty
            // entry look the same.
            quotedEmpty = c.peek() == QLatin1Char('"');
            values.append(groupValue(c, false));
            if (c.peek() == QLatin1Char(',')) {
                c.advance();
                continue;
            }
            break;
        }
        c.expect(QLatin1Char(')'), "expecting \",\" or \")\"");
        c.skipBlanks();
        // "in.()" is the empty list; "in.(\"\")" a list holding the empty text
        if (values.size() == 1 && values[0].isEmpty() && !quotedEmpty)
            values.clear();
        expr.values = values;
        return expr;
    }
    if (op == QLatin1String("is")) {
        c.advance(dot + 1);
        expr.op = op;
        const QString word = inGroup ? groupValue(c, false) : c.rest();
        if (!inGroup)
            c.advance(word.size());
        const QString lower = word.toLower();
        if (lower != QLatin1String("null") && lower != QLatin1String("true") && lower != QLatin1String("false") &&
            lower != QLatin1String("unknown"))
            c.fail("expecting null or trilean value (unknown, true, false)");
        expr.value = lower;
        return expr;
    }
    // Tested before the unknown operators so that a real one gets a message naming it unsupported.
    // The parenthesis catches forms with an argument, such as "fts(english)". The cursor still
    // stands on the operator, so the error column points at it.
    if (kUnsupportedOperators.contains(op) || op.contains(QLatin1Char('(')))
        c.fail(QStringLiteral("(operator %1 is not supported by the test backend)").arg(op));
    if (!kSingleValueOperators.contains(op))
        c.fail(QStringLiteral("unknown single value operator ") + op);
    c.advance(dot + 1);
    expr.op = op;
    if (inGroup) {
        expr.value = groupValue(c, true);
    } else {
        expr.value = c.rest();
        c.advance(expr.value.size());
    }
    return expr;
}

LogicTree parseLogicTree(Cursor& c);

LogicNode parseLogicNode(Cursor& c)
{
    c.skipBlanks();
    const bool negated = c.lookingAt(QLatin1StringView("not."));
    const int skip = negated ? 4 : 0;
    const QString after = c.rest().mid(skip);
    // This only looks ahead and consumes nothing, because parseLogicTree reads the "not." itself.
    // The parenthesis in the test keeps a column such as "order" from passing for "or".
    if (after.startsWith(QLatin1String("and(")) || after.startsWith(QLatin1String("or(")))
        return std::make_shared<LogicTree>(parseLogicTree(c));
    Filter filter;
    filter.column = c.fieldName();
    c.rejectJsonPath();
    c.expect(QLatin1Char('.'), "expecting delimiter (.)");
    // A "not." behind the column is read here: "a.not.eq.1" negates this one condition, where
    // "not.and(...)" negates a whole group.
    filter.expr = parseOperation(c, true);
    return filter;
}

// For "not.or(a.eq.1,b.is.null)" the tree has negate and isOr set and two children. An empty group
// fails, since parseLogicNode requires a column name.
LogicTree parseLogicTree(Cursor& c)
{
    LogicTree tree;
    c.skipBlanks();
    if (c.lookingAt(QLatin1StringView("not."))) {
        tree.negate = true;
        c.advance(4);
    }
    if (c.lookingAt(QLatin1StringView("and"))) {
        c.advance(3);
    } else if (c.lookingAt(QLatin1StringView("or"))) {
        tree.isOr = true;
        c.advance(2);
    } else {
        c.fail("expecting logic operator (and, or)");
    }
    c.skipBlanks();
    c.expect(QLatin1Char('('), "expecting \"(\"");
    for (;;) {
        tree.children.append(parseLogicNode(c));
        c.skipBlanks();
        if (c.peek() == QLatin1Char(',')) {
            c.advance();
            continue;
        }
        break;
    }
    c.expect(QLatin1Char(')'), "expecting \",\" or \")\"");
    c.skipBlanks();
    return tree;
}

QString decode(const QByteArray& part)
{
    QByteArray bytes = part;
    // This must come before percent-decoding, or a plus sent as %2B would turn into a blank:
    // "a+b%2Bc" becomes "a b+c".
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

// Tells a filter from a plain parameter on a key without dots: "eq.5" and "not.eq.5" count as
// filters, "3.14" and "not.x" do not. It looks only at the shape; whether the operation is valid
// is left to parseFilterValue.
bool hasOperator(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() >= 3 && parts[0] == QLatin1String("not"))
        return true;
    if (parts[0] == QLatin1String("is") || parts[0] == QLatin1String("in"))
        return parts.size() >= 2;
    return parts.size() >= 2 && (kSingleValueOperators.contains(parts[0]) || kUnsupportedOperators.contains(parts[0]) ||
                                 parts[0].contains(QLatin1Char('(')));
}

qint64 parseCount(const QString& key, const QString& value)
{
    bool ok = false;
    // toLongLong reports overflow through ok as well, so a number too large for 64 bits is refused
    // like "-1" or "ten".
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < 0) {
        ApiError e;
        e.code = QStringLiteral("PGRST100");
        e.message = QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(key, value);
        e.details = QStringLiteral("expecting a non-negative integer");
        throw ApiException(e);
    }
    return n;
}

// Splits "a.b.field" into path "a.b" and "field".
std::pair<QString, QString> splitPath(const QString& key)
{
    Cursor c(key, QStringLiteral("tree path"));
    QStringList parts;
    parts.append(c.fieldName());
    while (c.peek() == QLatin1Char('.')) {
        c.advance();
        parts.append(c.fieldName());
    }
    c.rejectJsonPath();
    if (!c.atEnd())
        c.fail("expecting delimiter (.)");
    // parts holds at least one name, so takeLast is valid. For "title" the path is empty, the same
    // level that undotted order and limit keys use.
    const QString last = parts.takeLast();
    return {parts.join(QLatin1Char('.')), last};
}

} // namespace

QByteArray ApiError::toJson() const
{
    Json j = Json::object();
    j["code"] = code.toStdString();
    j["details"] = details ? Json(details->toStdString()) : Json(nullptr);
    j["hint"] = hint ? Json(hint->toStdString()) : Json(nullptr);
    j["message"] = message.toStdString();
    return QByteArray::fromStdString(j.dump());
}

// A level that got no parameters yields a shared empty one, so callers need no check of their own.
// A reference to a stored level holds only while levels is unchanged.
const LevelParams& QueryParams::level(const QString& path) const
{
    static const LevelParams none;
    auto it = levels.constFind(path);
    return it == levels.constEnd() ? none : it.value();
}

QList<SelectItem> parseSelect(const QString& text)
{
    Cursor c(text, QStringLiteral("select parameter"));
    QList<SelectItem> items = parseForest(c);
    if (!c.atEnd())
        c.fail("expecting \",\" or end of input");
    return items;
}

FilterExpr parseFilterValue(const QString& text)
{
    Cursor c(text, QStringLiteral("filter"));
    FilterExpr expr = parseOperation(c, false);
    // Only the "in" form can leave text over, as in "in.(1,2)x"; the other operators take
    // everything up to the end.
    if (!c.atEnd())
        c.fail("expecting end of input");
    return expr;
}

// "author(name).desc,id" gives two terms: column name of relation author, descending, then column
// id without a relation.
QList<OrderTerm> parseOrder(const QString& text)
{
    Cursor c(text, QStringLiteral("order"));
    QList<OrderTerm> terms;
    for (;;) {
        c.skipBlanks();
        OrderTerm term;
        const QString name = c.fieldName();
        if (c.peek() == QLatin1Char('(')) {
            c.advance();
            term.relation = name;
            term.column = c.fieldName();
            c.rejectJsonPath();
            c.expect(QLatin1Char(')'), "expecting \")\"");
        } else {
            term.column = name;
            c.rejectJsonPath();
        }
        if (c.peek() == QLatin1Char('.')) {
            c.advance();
            if (c.lookingAt(QLatin1StringView("asc"))) {
                term.descending = false;
                c.advance(3);
            } else if (c.lookingAt(QLatin1StringView("desc"))) {
                term.descending = true;
                c.advance(4);
            } else if (c.lookingAt(QLatin1StringView("nullsfirst"))) {
                term.nullsFirst = true;
                c.advance(10);
            } else if (c.lookingAt(QLatin1StringView("nullslast"))) {
                term.nullsFirst = false;
                c.advance(9);
            } else {
                c.fail("expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"");
            }
            if (term.descending && c.peek() == QLatin1Char('.')) {
                c.advance();
                if (c.lookingAt(QLatin1StringView("nullsfirst"))) {
                    term.nullsFirst = true;
                    c.advance(10);
                } else if (c.lookingAt(QLatin1StringView("nullslast"))) {
                    term.nullsFirst = false;
                    c.advance(9);
                } else {
                    c.fail("expecting \"nullsfirst\" or \"nullslast\"");
                }
            }
        }
        c.skipBlanks();
        terms.append(term);
        if (c.peek() == QLatin1Char(',')) {
            c.advance();
            continue;
        }
        // Keywords are matched as prefixes, so this check is what refuses "id.description": "desc"
        // is consumed and "ription" remains.
        if (!c.atEnd())
            c.fail("expecting delimiter (.), \",\" or end of input");
        break;
    }
    return terms;
}

LogicTree parseLogic(const QString& op, const QString& text)
{
    // The operator comes from the key and is put back in front, so "or=(a.eq.1,b.eq.2)" is parsed
    // as "or(a.eq.1,b.eq.2)", and columns in error messages count from there.
    Cursor c(op + text, QStringLiteral("logic tree"));
    LogicTree tree = parseLogicTree(c);
    if (!c.atEnd())
        c.fail("expecting end of input");
    return tree;
}

// The order of the tests matters. Reserved keys are taken by name before the value is looked at
// for an operator, so "limit=eq.5" is a malformed limit and not a filter on a column called limit.
QueryParams parseQuery(const QByteArray& rawQuery)
{
    QueryParams q;
    QString selectText = QStringLiteral("*");
    // Splitting comes before decoding, so an encoded "&" or "=" stays in its key or value. Only
    // the first "=" separates: "a=eq.x=y" has the value "eq.x=y".
    for (const QByteArray& pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue; // a key without a value carries nothing
        const QString key = decode(pair.left(eq));
        const QString value = decode(pair.mid(eq + 1));
        if (key == QLatin1String("select")) {
            // An empty select keeps the text so far, at first "*". The last non-empty one wins and
            // is parsed after the loop.
            if (!value.isEmpty())
                selectText = value;
            continue;
        }
        if (key == QLatin1String("columns") || key == QLatin1String("on_conflict")) {
            // This comes before the test for empty values, so "columns=" is an error and not a
            // plain parameter.
            Cursor c(value, key + QStringLiteral(" parameter"));
            QStringList names;
            names.append(c.fieldName());
            for (;;) {
                c.skipBlanks();
                if (c.peek() != QLatin1Char(','))
                    break;
                c.advance();
                names.append(c.fieldName());
            }
            if (!c.atEnd())
                c.fail("expecting \",\" or end of input");
            (key == QLatin1String("columns") ? q.columns : q.onConflict) = names;
            continue;
        }
        // An empty value on an undotted key is kept as a plain parameter, "order=" and "limit="
        // included, before the parsers below could reject it.
        if (value.isEmpty() && !key.contains(QLatin1Char('.'))) {
            q.plainParams.append({key, value});
            continue;
        }
        QStringList segments = key.split(QLatin1Char('.'));
        const QString last = segments.last();
        if (last == QLatin1String("order") || last == QLatin1String("limit") || last == QLatin1String("offset")) {
            segments.removeLast();
            // What stands before the last segment names the level: "author.order" belongs to
            // "author", "order" to the empty path. Repeated order keys add their terms, while a
            // repeated limit or offset replaces the former one.
            LevelParams& level = q.levels[segments.join(QLatin1Char('.'))];
            if (last == QLatin1String("order"))
                level.order += parseOrder(value);
            else if (last == QLatin1String("limit"))
                level.limit = parseCount(key, value);
            else
                level.offset = parseCount(key, value);
            continue;
        }
        if (last == QLatin1String("and") || last == QLatin1String("or")) {
            segments.removeLast();
            // "author.not.or" leaves "author" as the path, and the negation moves in front of the
            // operator so that parseLogic reads "not.or(...)".
            const bool negate = segments.removeAll(QStringLiteral("not")) > 0;
            LogicTree tree = parseLogic((negate ? QStringLiteral("not.") : QString()) + last, value);
            q.levels[segments.join(QLatin1Char('.'))].logic.append(tree);
            continue;
        }
        // A dotted key that gets this far is taken as a filter, so "author.name=bob" fails in
        // parseFilterValue, while "name=bob" is kept as a plain parameter.
        if (!key.contains(QLatin1Char('.')) && !hasOperator(value)) {
            q.plainParams.append({key, value});
            continue;
        }
        const auto [path, column] = splitPath(key);
        // Filters accumulate: "age=gte.18&age=lt.65" leaves two of them on age.
        q.levels[path].filters.append({column, parseFilterValue(value)});
    }
    q.select = parseSelect(selectText);
    return q;
}

} // namespace orbek::test
