/*
 * Exercises NdiHost along three routes: the in-process sink that records frames, a backend library
 * loaded by path, and a path that cannot be bound. A test creates a sender, passes packed pixels
 * to its handle and compares what the sink or the fake backend recorded. The last two tests cover
 * where the backend path comes from and the ndi_ functions, which act on the same host that
 * NdiHost::instance() returns. Those two depend on an environment variable shared by the whole
 * process, so they clear it before relying on it.
 */
#include "orbek/platform/ndi_host.h"

#include "common/prefs.h"
#include "support/fake_ndi_backend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orbek;

namespace {

using test::FakeNdiBackend;
using test::kFakeNdiBackend;
using test::kIncompleteNdiBackend;

// Returns w * h identical pixels of four bytes in the order b, g, r, 255, with no padding between
// rows, so a 4 x 2 frame is 32 bytes.
QByteArray frameOf(int w, int h, uchar b, uchar g, uchar r)
{
    QByteArray out;
    for (int i = 0; i < w * h; ++i)
        out.append(char(b)).append(char(g)).append(char(r)).append(char(255));
    return out;
}

} // namespace

TEST(NdiHostSink, KeepsTheLastFramePerSenderUntilTheSenderGoes)
{
    NdiHost host; // no backend: the in-process sink
    ASSERT_TRUE(host.usesSink());
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(host.init(), 1);
    EXPECT_EQ(host.init(), 1); // a second manager initialises again

    const int a = host.createSender(QStringLiteral("Orbek NDI"), 4, 2, 30);
    const int b = host.createSender(QStringLiteral("Orbek Stage NDI"), 2, 2, 25);
    // Zero means refusal, so a usable handle starts at 1.
    ASSERT_GE(a, 1);
    ASSERT_GE(b, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(host.sinkHandles(), (QList<int>{a, b}));

    EXPECT_EQ(host.sendFrame(a, frameOf(4, 2, 1, 2, 3), 4, 2), 1);
    EXPECT_EQ(host.sendFrame(a, frameOf(4, 2, 9, 8, 7), 4, 2), 1);
    const auto sa = host.sinkSender(a);
    ASSERT_TRUE(sa);
    EXPECT_EQ(sa->name, "Orbek NDI");
    EXPECT_EQ(sa->size, QSize(4, 2));
    EXPECT_EQ(sa->fps, 30);
    EXPECT_EQ(sa->framesReceived, 2);
    EXPECT_EQ(sa->lastFrame, frameOf(4, 2, 9, 8, 7));
    // Frames are counted per handle: the two sent to a leave b untouched.
    EXPECT_EQ(host.sinkSender(b)->framesReceived, 0);

    // The raw-pointer form copies the bytes before returning.
    QByteArray bytes = frameOf(2, 2, 5, 5, 5);
    EXPECT_EQ(host.sendFrame(b, reinterpret_cast<const unsigned char*>(bytes.constData()), 2, 2), 1);
    // Had the sink kept only the pointer, this overwrite would zero the stored frame and the next
    // comparison would fail.
    bytes.fill('\0');
    EXPECT_EQ(host.sinkSender(b)->lastFrame, frameOf(2, 2, 5, 5, 5));

    host.destroySender(a);
    EXPECT_FALSE(host.sinkSender(a));
    // The frame itself is well formed, so the 0 comes from the handle no longer naming a sender.
    EXPECT_EQ(host.sendFrame(a, frameOf(4, 2, 0, 0, 0), 4, 2), 0);
}

TEST(NdiHostSink, RefusesSendersAndFramesThatCannotBeRight)
{
    NdiHost host;
    EXPECT_EQ(host.createSender("x", 0, 1080, 30), 0);
    EXPECT_EQ(host.createSender("x", 1920, -1, 30), 0);
    EXPECT_EQ(host.createSender("x", 1920, 1080, 0), 0);
    const int h = host.createSender("x", 4, 4, 30);
    // A buffer shorter than width * height * 4 never reaches a sender.
    EXPECT_EQ(host.sendFrame(h, frameOf(4, 3, 0, 0, 0), 4, 4), 0);
    // An empty buffer is long enough for 0 * 0 * 4 bytes, so a length check alone would let this
    // through; the zero size itself must be refused.
    EXPECT_EQ(host.sendFrame(h, QByteArray(), 0, 0), 0);
    EXPECT_EQ(host.sinkSender(h)->framesReceived, 0);
    EXPECT_EQ(host.getNumConnections(h), 0);
}

TEST(NdiHostBackend, LoadsTheLibraryByPathAndPassesEveryCallThrough)
{
    // Calls made through the host are read back from this object's log.
    FakeNdiBackend fake;
    ASSERT_TRUE(fake.isLoaded()) << kFakeNdiBackend.toStdString();
    NdiHost host(kFakeNdiBackend);
    ASSERT_TRUE(host.isLoaded()) << host.loadError().toStdString();
    EXPECT_FALSE(host.usesSink());

    EXPECT_EQ(host.init(), 1);
    // The name reaches the backend as UTF-8.
    const int h = host.createSender(QStringLiteral("Chœur Ünïcode"), 3, 1, 50);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(host.getNumConnections(h), 1);
    EXPECT_EQ(host.sendFrame(h, frameOf(3, 1, 10, 20, 30), 3, 1), 1);
    EXPECT_EQ(fake.lastFrame(h), frameOf(3, 1, 10, 20, 30));
    // Two pixels give 8 bytes where 3 x 1 needs 12.
    EXPECT_EQ(host.sendFrame(h, frameOf(2, 1, 0, 0, 0), 3, 1), 0); // too short: not passed on
    host.destroySender(h);

    // The comparison is exact, so the absence of a second send entry shows that the short frame
    // stopped in the host.
    EXPECT_EQ(fake.log(), (QStringList{"init", "create Chœur Ünïcode 3x1@50 -> 1", "send 1 3x1 #1 first=10,20,30,255",
                                       "destroy 1"}));
}

TEST(NdiHostBackend, AFailedCreateIsPassedBackAsIs)
{
    FakeNdiBackend fake;
    ASSERT_TRUE(fake.isLoaded());
    NdiHost host(kFakeNdiBackend);
    // A negative result is not turned into 0, so a caller has to treat anything below 1 as
    // failure.
    for (int result : {0, -3}) {
        fake.setCreateResult(result);
        EXPECT_EQ(host.createSender("x", 1920, 1080, 30), result);
    }
}

TEST(NdiHostBackend, ABackendThatCannotBeBoundLeavesNdiUnavailable)
{
    struct Case
    {
        QString path;
        QString errorMentions;
    };
    // The incomplete library must be reported by the function it lacks, the absent one by its file
    // name.
    const Case cases[] = {
        {kIncompleteNdiBackend, "ndi_get_num_connections"},
        {QStringLiteral("/nonexistent/libndi_backend.so"), "libndi_backend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        NdiHost host(c.path);
        EXPECT_FALSE(host.isLoaded());
        EXPECT_FALSE(host.usesSink()); // no silent fall-back to the sink
        EXPECT_TRUE(host.loadError().contains(c.errorMentions)) << host.loadError().toStdString();
        EXPECT_EQ(host.init(), 0);
        EXPECT_EQ(host.createSender("x", 1920, 1080, 30), 0);
        EXPECT_EQ(host.sendFrame(1, frameOf(1, 1, 0, 0, 0), 1, 1), 0);
        host.destroySender(1); // harmless
    }
}

TEST(NdiHostInstance, TheEnvironmentNamesTheBackendBeforeThePreference)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    qunsetenv(NdiHost::envVariable);
    EXPECT_EQ(NdiHost::configuredBackend(prefs), QString());
    // The spaces around the path are deliberate: they must be gone from the result.
    prefs.setString(NdiHost::prefsKey, QStringLiteral("  /opt/ndi/libbackend.so "));
    EXPECT_EQ(NdiHost::configuredBackend(prefs), "/opt/ndi/libbackend.so");
    // The preference is still set here, so this result shows which source wins.
    qputenv(NdiHost::envVariable, "/tmp/other.so");
    EXPECT_EQ(NdiHost::configuredBackend(prefs), "/tmp/other.so");
    // Cleared so that later tests in this process do not inherit the path.
    qunsetenv(NdiHost::envVariable);
}

TEST(NdiHostInstance, TheHostFunctionsReachTheProcessWideSinkWhenNoBackendIsSet)
{
    qunsetenv(NdiHost::envVariable); // the test root's preferences name no backend either
    ASSERT_TRUE(NdiHost::instance().usesSink());
    EXPECT_EQ(ndi_init(), 1);
    const int h = ndi_create_sender("Orbek NDI", 2, 1, 30);
    ASSERT_GE(h, 1);
    const QByteArray frame = frameOf(2, 1, 1, 2, 3);
    EXPECT_EQ(ndi_send_frame(h, reinterpret_cast<const unsigned char*>(frame.constData()), 2, 1), 1);
    EXPECT_EQ(NdiHost::instance().sinkSender(h)->lastFrame, frame);
    EXPECT_EQ(ndi_get_num_connections(h), 0);
    ndi_destroy_sender(h);
    EXPECT_FALSE(NdiHost::instance().sinkSender(h));
    ndi_shutdown();
}
