// The tests' loopback HTTP server, seen from Qt's network stack as the services see it.
#include "support/loopback_http_server.h"

#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek::test;

namespace {

// What a client saw of one exchange. `status` stays 0 when no HTTP status arrived, for example
// after a dropped connection.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

class LoopbackHttpServerTest : public ::testing::Test
{
protected:
    // Bypasses any proxy set on the machine, so requests go straight to the loopback server.
    LoopbackHttpServerTest() { network.setProxy(QNetworkProxy::NoProxy); }

    // Sends one request and runs the event loop until its reply is finished. The wait is checked
    // with EXPECT because gtest's fatal ASSERT macros cannot be used in a function that returns a
    // value.
    Answer send(const QByteArray& method, const QString& target, const QByteArray& body = {})
    {
        QNetworkRequest request(server.url(target));
        request.setRawHeader("X-Probe", "one");
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); })) << target.toStdString();
        return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Members are destroyed in reverse order, so the network manager goes before the server it
    // talks to.
    LoopbackHttpServer server;
    QNetworkAccessManager network;
};

TEST_F(LoopbackHttpServerTest, AnswersFromTheMostSpecificRouteAndRecordsEveryRequest)
{
    ASSERT_TRUE(server.isListening());
    // A route for method and path wins over one for the path alone, and the handler gets what no
    // route matches. Hence POST and GET on /items are answered differently below.
    server.set("POST", "/items", HttpResponse::json(201, R"({"made":true})"));
    server.set("/items", "list");
    server.setHandler([](const HttpRequest& request) { return HttpResponse::text(200, "handled " + request.path); });

    EXPECT_EQ(send("POST", "/items?x=1", "payload").body, R"({"made":true})");
    EXPECT_EQ(send("GET", "/items").body, "list");
    EXPECT_EQ(send("GET", "/other").body, "handled /other");
    // Removing the path also drops its POST route, so the next POST falls through to the handler.
    server.remove("/items");
    EXPECT_EQ(send("POST", "/items").body, "handled /items");

    server.setHandler(nullptr);
    const Answer missing = send("GET", "/nowhere");
    EXPECT_EQ(missing.status, 404);

    // Requests are recorded whichever way they were answered, the 404 included, and in order of
    // arrival.
    const QList<HttpRequest>& requests = server.requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target(), "/items?x=1");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[0].body, "payload");
    // Header names are matched without regard to case.
    EXPECT_EQ(requests[0].header("x-probe"), "one");
    EXPECT_EQ(requests[0].header("X-Probe"), "one");
    // Counts by path alone: the POST with a query, the GET and the second POST.
    EXPECT_EQ(server.count("/items"), 3);
    server.clearRequests();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoopbackHttpServerTest, MisbehavesAsTold)
{
    const QByteArray body(100'000, 'x');
    struct Row
    {
        const char* what;
        HttpResponse::Delivery delivery;
        bool failed;
        QByteArray received;
    };
    // A body without a stated length is still complete for the client, whereas one that ends
    // before its stated length must be reported as an error.
    const Row rows[] = {
        {"whole", HttpResponse::Delivery::Whole, false, body},
        {"no length", HttpResponse::Delivery::NoLength, false, body},
        {"cut short", HttpResponse::Delivery::Truncated, true, {}},
        {"dropped", HttpResponse::Delivery::Dropped, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.set("/file", HttpResponse{200, body, row.delivery});
        const Answer answer = send("GET", "/file");
        EXPECT_EQ(answer.error != QNetworkReply::NoError, row.failed) << int(answer.error);
        // After a failure the client may hold any part of the body, so the bytes are compared only
        // for successful answers.
        if (!row.failed) {
            EXPECT_EQ(answer.body, row.received);
        }
    }

    // A stalled answer keeps the client waiting with part of the body.
    server.set("/file", HttpResponse{200, body, HttpResponse::Delivery::Stalled});
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.url("/file"))));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        // readAll empties the reply's buffer, so the pieces have to be collected across polls.
        received += reply->readAll();
        return received.size() == body.size();
    }));
    // All of `body` has arrived, yet the client must still be waiting for more.
    EXPECT_FALSE(reply->isFinished());
    reply->abort();

    // A late answer leaves after its delay.
    HttpResponse late = HttpResponse::text(200, "late");
    late.delayMs = 200;
    server.set("/late", late);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(send("GET", "/late").body, "late");
    // 20 ms less than the delay, to leave room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 180);
}

} // namespace
