/*
 * Serves uploads and downloads of stored objects, with a row in storage.objects for the metadata
 * and a file under the root directory, named by the row's id, for the bytes. Requests for
 * non-public paths run their object queries in a CallerTransaction on m_api, while bucket lookups,
 * public downloads and the direct helpers for tests use m_admin. An upload must get its row first,
 * since the id names the file, and commits only after the file is written. Database errors become
 * HTTP answers in the storage error format.
 */
#include "support/backend_double/storage_endpoint.h"

#include "support/backend_double/pg_connection.h"
#include "support/backend_double/rest_api.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace orbek::test {

namespace {

// The outcome of splitting a path. valid stays false until every segment has passed, and name
// keeps the slashes between its segments.
struct ObjectPath
{
    QString bucket;
    QString name;
    bool valid = false;
};

// "<bucket>/<a>/<b>" with each segment percent-decoded; empty, "." and ".." segments and control
// characters are refused.
ObjectPath splitObjectPath(const QString& encoded)
{
    ObjectPath out;
    // Splitting comes before decoding, so an encoded slash can't create a new segment: "a%2Fb"
    // decodes to a segment holding a slash and is refused. "songs/a%20b/c.mp3" gives the bucket
    // "songs" and the name "a b/c.mp3".
    const QStringList raw = encoded.split(QLatin1Char('/'));
    // A bucket alone names no object.
    if (raw.size() < 2)
        return out;
    QStringList segments;
    for (const QString& part : raw) {
        const QString s = QUrl::fromPercentEncoding(part.toUtf8());
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") || s.contains(QLatin1Char('/')))
            return out;
        for (const QChar c : s)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return out;
        segments << s;
    }
    // Taking the bucket off the list leaves just the object's own segments to join.
    out.bucket = segments.takeFirst();
    out.name = segments.join(QLatin1Char('/'));
    out.valid = true;
    return out;
}

} // namespace

StorageEndpoint::StorageEndpoint(PgConnection& api, PgConnection& admin, QString root)
    : m_api(api), m_admin(admin), m_root(std::move(root))
{
    // QSaveFile and QFile don't create missing directories, so the root has to exist before the
    // first write.
    QDir().mkpath(m_root);
}

// The status appears twice: as the HTTP status and, in the body, as a string, so 404 is sent as
// "404".
HttpResponse StorageEndpoint::error(int status, const QString& code, const QString& message) const
{
    Json j = Json::object();
    j["statusCode"] = QString::number(status).toStdString();
    j["error"] = code.toStdString();
    j["message"] = message.toStdString();
    return HttpResponse::json(status, QByteArray::fromStdString(j.dump()));
}

// QSaveFile writes to a temporary file and moves it into place on commit, so an interrupted write
// leaves the previous content intact. commit also returns false when an earlier write failed,
// which is why write isn't checked itself.
bool StorageEndpoint::writeFile(const QString& id, const QByteArray& bytes) const
{
    QSaveFile file(m_root + QLatin1Char('/') + id);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// A file that can't be opened gives an empty array, just as an object of zero bytes does.
QByteArray StorageEndpoint::readFile(const QString& id) const
{
    QFile file(m_root + QLatin1Char('/') + id);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Routes by prefix first, then by method. Database exceptions raised after the path check are
// turned into answers in the catch block.
HttpResponse StorageEndpoint::handle(const HttpRequest& request, const QString& subPath, const Caller& caller,
                                     const std::optional<DbFault>& fault, bool* dbFaultHit)
{
    if (!subPath.startsWith(QLatin1String("object/")))
        return error(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    // 7 is the length of "object/", and 14 below that of "authenticated/".
    QString rest = subPath.mid(7);
    // publicObject gets the whole subPath because it removes the prefix itself. With other
    // methods, "public" is read as a bucket name.
    if (rest.startsWith(QLatin1String("public/")) && (request.method == "GET" || request.method == "HEAD"))
        return publicObject(subPath);
    if (rest.startsWith(QLatin1String("authenticated/")))
        rest = rest.mid(14);
    const ObjectPath path = splitObjectPath(rest);
    if (!path.valid)
        return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + rest);

    try {
        // Looked up on the admin connection, so the answer doesn't depend on the caller. Only the
        // existence of the row counts here; its public flag isn't used.
        const PgResult bucket =
            m_admin.exec(QStringLiteral("select public from storage.buckets where id = $1"), {path.bucket.toUtf8()});
        if (bucket.rows() == 0)
            return error(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));

        if (request.method == "POST" || request.method == "PUT") {
            if (request.header("content-type").startsWith("multipart/form-data"))
                return error(400, QStringLiteral("InvalidRequest"),
                             QStringLiteral("multipart uploads are not supported by the test backend; send the bytes"));
            const bool upsert = request.method == "PUT" || request.header("x-upsert") == "true";
            QByteArray mime = request.header("content-type");
            if (mime.isEmpty())
                mime = "text/plain;charset=UTF-8";
            QByteArray cache = request.header("cache-control");
            if (cache.isEmpty())
                cache = "no-cache";
            Json metadata = Json::object();
            // The entity tag is the MD5 of the body in hex, with the double quotes as part of the
            // value.
            metadata["eTag"] =
                ('"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex() + '"').toStdString();
            metadata["size"] = request.body.size();
            metadata["mimetype"] = mime.toStdString();
            metadata["cacheControl"] = cache.toStdString();
            metadata["lastModified"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
            metadata["contentLength"] = request.body.size();
            metadata["httpStatusCode"] = 200;

            // Returns before tx.commit() leave the transaction uncommitted, as when no row comes
            // back or the file can't be written.
            CallerTransaction tx(m_api, caller, fault);
            // nullif turns an empty user id into a null owner, since casting an empty string to
            // uuid would fail. A POST for an existing name without x-upsert violates the unique
            // key and is answered with 409 in the catch block.
            QString sql = QStringLiteral("insert into storage.objects (bucket_id, name, owner, metadata) "
                                         "values ($1, $2, nullif($3, '')::uuid, $4::jsonb)");
            // PUT only changes an existing row. Its parameters $1 to $4 mean the same as in the
            // insert, so one argument list serves every variant.
            if (request.method == "PUT")
                sql = QStringLiteral("update storage.objects set owner = nullif($3, '')::uuid, metadata = $4::jsonb, "
                                     "updated_at = now() where bucket_id = $1 and name = $2");
            else if (upsert)
                sql += QStringLiteral(" on conflict (bucket_id, name) do update set owner = excluded.owner, "
                                      "metadata = excluded.metadata, updated_at = now()");
            const PgResult row = m_api.exec(sql + QStringLiteral(" returning id"),
                                            {path.bucket.toUtf8(), path.name.toUtf8(), caller.userId.toUtf8(),
                                             QByteArray::fromStdString(metadata.dump())});
            // An update that matches nothing raises no error; the empty result is the sign that
            // there was no object to replace.
            if (row.rows() == 0)
                return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            const QString id = row.text(0, 0);
            // On an upsert or PUT the row keeps its id, so the new bytes replace the old file
            // under the same name.
            if (!writeFile(id, request.body))
                return error(500, QStringLiteral("internal"), QStringLiteral("could not store the object"));
            tx.commit();
            Json out = Json::object();
            out["Key"] = (path.bucket + QLatin1Char('/') + path.name).toStdString();
            out["Id"] = id.toStdString();
            return HttpResponse::json(200, QByteArray::fromStdString(out.dump()));
        }

        if (request.method == "GET" || request.method == "HEAD") {
            CallerTransaction tx(m_api, caller, fault);
            const PgResult row =
                m_api.exec(QStringLiteral("select id, metadata ->> 'mimetype', metadata ->> 'cacheControl' "
                                          "from storage.objects where bucket_id = $1 and name = $2"),
                           {path.bucket.toUtf8(), path.name.toUtf8()});
            // The query only reads, so the transaction can end before the result is examined.
            tx.commit();
            if (row.rows() == 0)
                return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            HttpResponse r;
            r.status = 200;
            // HEAD sends the same stored headers as GET but skips reading the file.
            r.body = request.method == "HEAD" ? QByteArray() : readFile(row.text(0, 0));
            r.setHeader("content-type", row.bytes(0, 1));
            r.setHeader("cache-control", row.bytes(0, 2));
            return r;
        }
        return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    } catch (const PgError& e) {
        // Both the state and the message are compared, because XX000 is PostgreSQL's general code
        // for internal errors and doesn't identify an injected fault alone.
        if (dbFaultHit && e.sqlState == QLatin1String("XX000") && e.message == QLatin1String("injected fault"))
            *dbFaultHit = true;
        // 23505 is a unique violation.
        if (e.sqlState == QLatin1String("23505"))
            return error(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
        // 42501 is insufficient privilege, which PostgreSQL also reports when a row-level security
        // policy rejects a new row.
        if (e.sqlState == QLatin1String("42501"))
            return error(403, QStringLiteral("Unauthorized"), e.message);
        // Other errors borrow the HTTP status of the REST mapping, but the body stays in the
        // storage format.
        const ApiError api = RestApi::fromPgError(e, caller.isSignedIn());
        return error(api.status, e.sqlState, e.message);
    }
}

// Expects subPath to start with "object/public/", which handle has checked. There is no caller
// here, so the query's condition on b.public decides access: an object in a private bucket gets
// the same 404 as a missing one.
HttpResponse StorageEndpoint::publicObject(const QString& subPath)
{
    const ObjectPath path = splitObjectPath(subPath.mid(QStringLiteral("object/public/").size()));
    if (!path.valid)
        return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
    try {
        const PgResult row =
            m_admin.exec(QStringLiteral("select o.id, o.metadata ->> 'mimetype', o.metadata ->> 'cacheControl' "
                                        "from storage.objects o join storage.buckets b on b.id = o.bucket_id "
                                        "where b.public and o.bucket_id = $1 and o.name = $2"),
                         {path.bucket.toUtf8(), path.name.toUtf8()});
        if (row.rows() == 0)
            return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        HttpResponse r;
        r.status = 200;
        r.body = readFile(row.text(0, 0));
        r.setHeader("content-type", row.bytes(0, 1));
        r.setHeader("cache-control", row.bytes(0, 2));
        return r;
    } catch (const PgError& e) {
        return error(500, QStringLiteral("internal"), e.message);
    }
}

// Stores an object directly, without a request or a caller. An existing object keeps its id and
// owner, but its metadata is replaced as a whole by the three keys set here. Database errors reach
// the calling code as exceptions.
void StorageEndpoint::putObject(const QString& bucket, const QString& name, const QByteArray& bytes,
                                const QString& mimeType)
{
    Json metadata = Json::object();
    metadata["size"] = bytes.size();
    metadata["mimetype"] = mimeType.toStdString();
    metadata["cacheControl"] = "max-age=3600";
    // On a conflict, returning id gives the id of the existing row, so writeFile below targets the
    // file already in use.
    const PgResult row = m_admin.exec(
        QStringLiteral("insert into storage.objects (bucket_id, name, metadata) values ($1, $2, $3::jsonb) "
                       "on conflict (bucket_id, name) do update set metadata = excluded.metadata, updated_at = now() "
                       "returning id"),
        {bucket.toUtf8(), name.toUtf8(), QByteArray::fromStdString(metadata.dump())});
    writeFile(row.text(0, 0), bytes);
}

// nullopt means there is no row; an empty array means a row whose file is empty or can't be read.
std::optional<QByteArray> StorageEndpoint::objectBytes(const QString& bucket, const QString& name) const
{
    const PgResult row =
        m_admin.exec(QStringLiteral("select id from storage.objects where bucket_id = $1 and name = $2"),
                     {bucket.toUtf8(), name.toUtf8()});
    if (row.rows() == 0)
        return std::nullopt;
    return readFile(row.text(0, 0));
}

// Gives JSON null both for a missing object and for a row without metadata, so the two can't be
// told apart from the result.
Json StorageEndpoint::objectMetadata(const QString& bucket, const QString& name) const
{
    const PgResult row =
        m_admin.exec(QStringLiteral("select metadata from storage.objects where bucket_id = $1 and name = $2"),
                     {bucket.toUtf8(), name.toUtf8()});
    if (row.rows() == 0 || row.isNull(0, 0))
        return nullptr;
    return Json::parse(row.bytes(0, 0).toStdString());
}

} // namespace orbek::test
