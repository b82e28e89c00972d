#pragma once

// The /rest/v1 side of the test backend: PostgREST requests turned into parameterised SQL on the
// test database, run as the requesting user, answered as PostgREST answers.

#include "support/backend_double/caller_transaction.h"
#include "support/backend_double/postgrest_query.h"
#include "support/loopback_http_server.h"

#include <optional>

namespace orbek::test {

class PgConnection;
class PgError;
class SchemaCatalog;

class RestApi
{
public:
    RestApi(PgConnection& db, const SchemaCatalog& catalog);

    // resource: the part of the path after "/rest/v1/", percent-decoded ("songs", "rpc/get_popular_songs").
    // dbFaultHit is set when an armed database fault made the request fail.
    HttpResponse handle(const HttpRequest& request, const QString& resource, const Caller& caller,
                        const std::optional<DbFault>& fault, bool* dbFaultHit = nullptr);

    // PostgREST's answer to a database error: the SQLSTATE's HTTP status and the error's fields.
    static ApiError fromPgError(const PgError& e, bool signedIn);

private:
    PgConnection& m_db;
    const SchemaCatalog& m_catalog;
};

} // namespace orbek::test
