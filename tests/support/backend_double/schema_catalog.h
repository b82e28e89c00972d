#pragma once

// What the REST layer of the test backend knows about the database: tables and views of the
// exposed schema with their columns and keys, foreign keys, and functions. Every identifier in a
// request is checked against it before it reaches SQL.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orbek::test {

class PgConnection;

struct CatalogColumn
{
    QString name;
    QString sqlType;  // format_type(), for casts and definitions
    QString typeName; // pg_type.typname ("uuid", "_text", ...), as realtime reports it
};

struct CatalogTable
{
    QString schema;
    QString name;
    QList<CatalogColumn> columns; // in column order
    QStringList primaryKey;

    const CatalogColumn* column(const QString& name) const;
};

struct CatalogForeignKey
{
    QString name;
    QString table; // the referencing table
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct CatalogFunctionArg
{
    QString name;
    QString sqlType;
    bool hasDefault = false;
};

struct CatalogFunction
{
    enum class Returns
    {
        Void,
        Scalar,
        Composite
    };

    QString name;
    QList<CatalogFunctionArg> args; // input arguments, in order
    bool returnsSet = false;
    Returns returns = Returns::Scalar;
    QList<CatalogColumn> resultColumns; // for Composite
    QString resultTable;                // the table whose row type it returns, if any
};

class SchemaCatalog
{
public:
    // Reads the schema (default "public"). Throws PgError.
    void load(PgConnection& connection, const QString& schema = QStringLiteral("public"));

    const CatalogTable* table(const QString& name) const;
    QList<const CatalogFunction*> functions(const QString& name) const;
    // Foreign keys between two tables, either way round.
    QList<CatalogForeignKey> foreignKeysBetween(const QString& a, const QString& b) const;
    QList<CatalogForeignKey> foreignKeysFrom(const QString& table) const;
    QString schema() const { return m_schema; }

private:
    QString m_schema;
    QHash<QString, CatalogTable> m_tables;
    QList<CatalogForeignKey> m_foreignKeys;
    QMultiHash<QString, CatalogFunction> m_functions;
};

} // namespace orbek::test
