// The keychain session store: it completes every operation whether or not a keychain is reachable,
// keeps the session for this run when it is not, and never writes the secret anywhere else.
#include "core/session_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

template <typename T> bool finishes(const QFuture<T>& future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
}

// Every file under the test's home stand-in (preferences included) that holds the bytes.
QStringList filesContaining(const QByteArray& needle)
{
    QStringList found;
    for (const QString& root : {qEnvironmentVariable("ORBEK_TEST_ROOT"), QDir::homePath() + "/.config/Orbek"}) {
        if (root.isEmpty())
            continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found << file.fileName();
        }
    }
    return found;
}

} // namespace

TEST(SessionStore, InMemoryStoreKeepsOneBlob)
{
    InMemorySessionStore store;
    EXPECT_FALSE(store.load().result());
    store.save("one");
    store.save("two");
    EXPECT_EQ(store.load().result(), QByteArray("two"));
    store.clear();
    EXPECT_FALSE(store.load().result());
}

TEST(SessionStore, KeychainStoreRoundTripsOrDegradesToMemory)
{
    // A name of its own, so a real keychain on a developer machine is not touched otherwise.
    const QString service = "OrbekTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray secret = "{\"refresh_token\":\"rt-" + QUuid::createUuid().toByteArray() + "\"}";
    {
        KeychainSessionStore store(service);
        auto save = store.save(secret);
        ASSERT_TRUE(finishes(save));
        auto load = store.load();
        ASSERT_TRUE(finishes(load));
        EXPECT_EQ(load.result(), secret); // from the keychain, or this run's memory when it has none

        auto clear = store.clear();
        ASSERT_TRUE(finishes(clear));
        auto after = store.load();
        ASSERT_TRUE(finishes(after));
        EXPECT_FALSE(after.result());
        if (store.degraded())
            GTEST_LOG_(INFO) << "no keychain reachable here: the memory fallback was exercised";
    }
    // The secret never lands in a file of ours (no plain-preference fallback).
    EXPECT_TRUE(filesContaining(secret.mid(20, 30)).isEmpty());

    // A fresh store (a restart) finds nothing after the clear.
    KeychainSessionStore restarted(service);
    auto load = restarted.load();
    ASSERT_TRUE(finishes(load));
    EXPECT_FALSE(load.result());
}

TEST(SessionStore, AJobFinishingAfterItsStoreIsGoneIsHarmless)
{
    auto store = std::make_unique<KeychainSessionStore>("OrbekTest-" + QUuid::createUuid().toString());
    auto save = store->save("x");
    store.reset();
    EXPECT_TRUE(finishes(save));
}
