#pragma once

// The /storage/v1 side of the test backend: uploads (with and without overwrite), downloads and
// public object addresses. Each object is a row of storage.objects, written as the requesting user so
// that the project's storage policies decide, and a file in the backend's folder named by the row id.

#include "support/backend_double/caller_transaction.h"
#include "support/loopback_http_server.h"

#include "common/json_read.h"

#include <QString>

#include <optional>

namespace orbek::test {

class PgConnection;

class StorageEndpoint
{
public:
    StorageEndpoint(PgConnection& api, PgConnection& admin, QString root);

    // subPath: the part after "/storage/v1/" ("object/songs/123_a.png", "object/public/songs/...").
    HttpResponse handle(const HttpRequest& request, const QString& subPath, const Caller& caller,
                        const std::optional<DbFault>& fault, bool* dbFaultHit = nullptr);
    // GET of a public object; needs no key.
    HttpResponse publicObject(const QString& subPath);

    // Seeding and inspection, as the owner (no policy applies).
    void putObject(const QString& bucket, const QString& name, const QByteArray& bytes, const QString& mimeType);
    std::optional<QByteArray> objectBytes(const QString& bucket, const QString& name) const;
    Json objectMetadata(const QString& bucket, const QString& name) const;

private:
    HttpResponse error(int status, const QString& code, const QString& message) const;
    bool writeFile(const QString& id, const QByteArray& bytes) const;
    QByteArray readFile(const QString& id) const;

    PgConnection& m_api;
    PgConnection& m_admin;
    QString m_root;
};

} // namespace orbek::test
