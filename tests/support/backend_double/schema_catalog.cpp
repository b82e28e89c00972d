/*
 * Reads the definitions of one schema from the system catalogs of PostgreSQL into memory, then
 * answers lookups without touching the database again. Loading runs in a fixed order: relations
 * and their columns, then primary and foreign keys, then functions, because the later steps look
 * up or copy what the first stored. Lookups of tables and functions hand out pointers into the
 * hashes, so these hold only until the next load; foreign keys are returned as copies.
 */
#include "support/backend_double/schema_catalog.h"

#include "support/backend_double/pg_connection.h"

namespace orbek::test {

namespace {

// "{a,b}" as libpq returns name[] and text[] of simple identifiers.
QStringList pgArray(const QString& text)
{
    // Drops the braces, splits at commas and takes the quotes off items that have them, as in
    // {uuid,"timestamp with time zone"}, which gives uuid and timestamp with time zone. The empty
    // check matters because split would turn "{}" into a list of one empty string. An empty text
    // also ends as an empty list.
    QString inner = text.mid(1, text.size() - 2);
    if (inner.isEmpty())
        return {};
    QStringList items = inner.split(QLatin1Char(','));
    for (QString& item : items)
        if (item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
            item = item.mid(1, item.size() - 2);
    return items;
}

} // namespace

// Compares names exactly, case included. The pointer refers to an element of columns and is null
// for an unknown name.
const CatalogColumn* CatalogTable::column(const QString& wanted) const
{
    for (const auto& c : columns)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

// Can be called again to reread the schema. Everything is cleared first, since foreign keys and
// functions are appended and would otherwise appear twice. An exception from a query leaves the
// catalog partly filled.
void SchemaCatalog::load(PgConnection& db, const QString& schema)
{
    m_schema = schema;
    m_tables.clear();
    m_foreignKeys.clear();
    m_functions.clear();
    const QByteArray schemaParam = schema.toUtf8();

    // Covers tables, views, materialized views, partitioned and foreign tables. System columns
    // have attnum below 1, and dropped columns stay in pg_attribute, so both are filtered out.
    // Ordering by attnum gives the column order that the appends below keep.
    const PgResult columns = db.exec(QStringLiteral(R"sql(
        select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), t.typname
        from pg_class c
        join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
        join pg_type t on t.oid = a.atttypid
        where n.nspname = $1 and c.relkind in ('r', 'v', 'm', 'p', 'f')
        order by c.relname, a.attnum)sql"),
                                     {schemaParam});
    for (int r = 0; r < columns.rows(); ++r) {
        // Creates the entry at the relation's first column; its later rows append to the same
        // entry.
        CatalogTable& table = m_tables[columns.text(r, 0)];
        table.schema = schema;
        table.name = columns.text(r, 0);
        table.columns.append({columns.text(r, 1), columns.text(r, 2), columns.text(r, 3)});
    }

    // Ordinality keeps the columns in key order, so the referencing and referenced lists of a
    // foreign key pair up by position. The left joins keep primary keys, which reference no table.
    // Foreign keys into another schema are left out.
    const PgResult keys = db.exec(QStringLiteral(R"sql(
        select con.conname, c.relname, con.contype,
               array(select a.attname from unnest(con.conkey) with ordinality k(n, i)
                     join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n order by k.i)::text,
               coalesce(fc.relname, ''),
               array(select a.attname from unnest(con.confkey) with ordinality k(n, i)
                     join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n order by k.i)::text
        from pg_constraint con
        join pg_class c on c.oid = con.conrelid
        join pg_namespace n on n.oid = c.relnamespace
        left join pg_class fc on fc.oid = con.confrelid
        left join pg_namespace fn on fn.oid = fc.relnamespace
        where n.nspname = $1 and con.contype in ('p', 'f') and (con.contype = 'p' or fn.nspname = $1)
        order by con.conname)sql"),
                                  {schemaParam});
    for (int r = 0; r < keys.rows(); ++r) {
        const QString table = keys.text(r, 1);
        if (keys.text(r, 2) == QLatin1String("p")) {
            // Without this check, operator[] would create an entry with no name or columns.
            if (m_tables.contains(table))
                m_tables[table].primaryKey = pgArray(keys.text(r, 3));
            continue;
        }
        m_foreignKeys.append(
            {keys.text(r, 0), table, pgArray(keys.text(r, 3)), keys.text(r, 4), pgArray(keys.text(r, 5))});
    }

    // Only plain functions are read, not procedures, aggregates or window functions. proargtypes
    // lists input arguments alone, while proargnames and proargmodes cover output arguments too.
    const PgResult functions = db.exec(QStringLiteral(R"sql(
        select p.oid, p.proname, p.proretset, rt.typname, rt.typtype, coalesce(rc.relname, ''),
               coalesce(rn.nspname, ''), p.pronargdefaults, p.pronargs,
               coalesce(p.proargnames, '{}')::text, coalesce(p.proargmodes::text, ''),
               array(select format_type(t, null) from unnest(p.proargtypes) t)::text
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        join pg_type rt on rt.oid = p.prorettype
        left join pg_class rc on rc.oid = rt.typrelid
        left join pg_namespace rn on rn.oid = rc.relnamespace
        where n.nspname = $1 and p.prokind = 'f'
        order by p.proname, p.oid)sql"),
                                       {schemaParam});
    for (int r = 0; r < functions.rows(); ++r) {
        CatalogFunction f;
        f.name = functions.text(r, 1);
        f.returnsSet = functions.text(r, 2) == QLatin1String("t");
        const QString retType = functions.text(r, 3);
        const QString retKind = functions.text(r, 4);
        const int defaults = functions.text(r, 7).toInt();
        const int inputs = functions.text(r, 8).toInt();
        const QStringList names = pgArray(functions.text(r, 9));
        const QStringList modes = pgArray(functions.text(r, 10));
        // Type names can hold commas ("numeric(10,2)") only with a typmod, which format_type(t, null)
        // never prints; quoted names are unquoted by pgArray.
        const QStringList inputTypes = pgArray(functions.text(r, 11));
        // Advances only on input arguments, because inputTypes has no entries for outputs; i runs
        // over all the names.
        int inputIndex = 0;
        QList<QString> outNames;
        for (int i = 0; i < names.size(); ++i) {
            // PostgreSQL stores no modes when every argument is a plain input.
            const QString mode = modes.isEmpty() ? QStringLiteral("i") : modes.value(i);
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v")) {
                CatalogFunctionArg arg;
                arg.name = names.value(i);
                arg.sqlType = inputTypes.value(inputIndex);
                // Defaults belong to the last inputs. With 3 inputs and 1 default, only index 2
                // satisfies index >= 2.
                arg.hasDefault = inputIndex >= inputs - defaults;
                f.args.append(arg);
                ++inputIndex;
            }
            if (mode == QLatin1String("o") || mode == QLatin1String("b") || mode == QLatin1String("t"))
                outNames.append(names.value(i));
        }
        // A function without argument names never enters the loop above, so its inputs are added
        // here with an empty name.
        for (; inputIndex < inputs; ++inputIndex)
            f.args.append({QString(), inputTypes.value(inputIndex), inputIndex >= inputs - defaults});

        if (retType == QLatin1String("void")) {
            f.returns = CatalogFunction::Returns::Void;
        } else if (retKind == QLatin1String("c")) {
            f.returns = CatalogFunction::Returns::Composite;
            // Columns are copied only for a row type of this schema. Other composite types keep an
            // empty resultTable and no columns.
            if (functions.text(r, 6) == schema && m_tables.contains(functions.text(r, 5))) {
                f.resultTable = functions.text(r, 5);
                f.resultColumns = m_tables[f.resultTable].columns;
            }
        } else if (retType == QLatin1String("record") && !outNames.isEmpty()) {
            f.returns = CatalogFunction::Returns::Composite;
            // Functions with several output arguments, or returning a table, have the type record,
            // so the columns come from the arguments. The mode filter and order match those of
            // outNames, which lets the loop below pair names with types by position.
            const PgResult out = db.exec(QStringLiteral(R"sql(
                select format_type(t, null), ty.typname
                from unnest((select proallargtypes from pg_proc where oid = $1::oid)) with ordinality a(t, i)
                join pg_type ty on ty.oid = a.t
                join unnest((select proargmodes from pg_proc where oid = $1::oid)) with ordinality m(mode, j)
                     on m.j = a.i
                where m.mode in ('o', 'b', 't')
                order by a.i)sql"),
                                         {functions.bytes(r, 0)});
            for (int o = 0; o < out.rows() && o < outNames.size(); ++o)
                f.resultColumns.append({outNames[o], out.text(o, 0), out.text(o, 1)});
        } else {
            f.returns = CatalogFunction::Returns::Scalar;
        }
        // Overloads share a name, so each is inserted beside the others instead of replacing them.
        m_functions.insert(f.name, f);
    }
}

const CatalogTable* SchemaCatalog::table(const QString& name) const
{
    auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

QList<const CatalogFunction*> SchemaCatalog::functions(const QString& name) const
{
    QList<const CatalogFunction*> found;
    // Entries with equal keys are adjacent in a QMultiHash, so the walk from the first match stops
    // at the first different key.
    for (auto it = m_functions.constFind(name); it != m_functions.constEnd() && it.key() == name; ++it)
        found.append(&it.value());
    return found;
}

QList<CatalogForeignKey> SchemaCatalog::foreignKeysBetween(const QString& a, const QString& b) const
{
    QList<CatalogForeignKey> found;
    // A single condition covers both directions, so a key from a table to itself is added once
    // when a equals b.
    for (const auto& fk : m_foreignKeys)
        if ((fk.table == a && fk.refTable == b) || (fk.table == b && fk.refTable == a))
            found.append(fk);
    return found;
}

QList<CatalogForeignKey> SchemaCatalog::foreignKeysFrom(const QString& table) const
{
    QList<CatalogForeignKey> found;
    for (const auto& fk : m_foreignKeys)
        if (fk.table == table)
            found.append(fk);
    return found;
}

} // namespace orbek::test
