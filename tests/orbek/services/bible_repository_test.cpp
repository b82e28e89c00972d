// BibleRepository over temporary folders and a loopback HTTP server standing in for the backend's
// catalog table and public bucket.
#include "orbek/services/bible_repository.h"

#include "common/prefs.h"
#include "orbek/services/bible_crypto.h"
#include "support/bible_fixture.h"
#include "support/loopback_http_server.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using test::HttpResponse;
using test::LoopbackHttpServer;
using test::waitUntil;

namespace {

const QByteArray kTestKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString kCatalogPath = "/rest/v1/bible_versions";

QString bucketPath(const QString& file)
{
    return "/storage/v1/object/public/bible-versions/" + file;
}

// An export of one version with count verses of John 3 ("text n").
QByteArray versionExport(const QString& abbreviation, const QString& name = {}, int count = 3, const QString& id = "id")
{
    QByteArray verses;
    for (int i = 1; i <= count; ++i) {
        if (!verses.isEmpty())
            verses += ",";
        verses +=
            QStringLiteral(R"({"bibleId": "%1", "bookName": "JHN", "chapter": 3, "verse": %2, "text": "text %2"})")
                .arg(abbreviation)
                .arg(i)
                .toUtf8();
    }
    const QString idPart = id.isEmpty() ? QString() : QStringLiteral(R"("_id": "%1", )").arg(id + abbreviation);
    return QStringLiteral(
               R"({"versions": [{%1"abbreviation": "%2", "name": "%3", "language": "English"}], "verses": [)")
               .arg(idPart, abbreviation, name.isEmpty() ? abbreviation : name)
               .toUtf8() +
           verses + "]}";
}

QByteArray encrypted(const QByteArray& text)
{
    return BibleCrypto(kTestKey).encrypt(text, QByteArray(16, '\x07'));
}

template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

void awaitVoid(QFuture<void> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    future.waitForFinished();
}

QStringList abbreviations(const QList<std::shared_ptr<BibleVersion>>& versions)
{
    QStringList out;
    for (const auto& v : versions)
        out << v->abbreviation;
    return out;
}

QStringList refs(const QList<BibleVerse>& verses)
{
    QStringList out;
    for (const BibleVerse& v : verses)
        out << QStringLiteral("%1 %2 %3:%4").arg(v.bibleId, v.bookName).arg(v.chapter).arg(v.verse);
    return out;
}

class BibleRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        prefs->setString("backend_url", server.baseUrl());
        prefs->setString("backend_publishable_key", "sb_publishable_test_key");
        prefs->setString(BibleCrypto::kKeyPref, QString::fromLatin1(kTestKey.toHex()));
        repo = make();
    }

    std::unique_ptr<BibleRepository> make()
    {
        auto made = std::make_unique<BibleRepository>(*prefs, nullptr, dir.filePath("docs"), dir.filePath("app"));
        made->setLimits({1500, 256 * 1024});
        return made;
    }

    QString bibleDir() const { return dir.filePath("docs/bible"); }
    QString stored(const QString& file) const { return QDir(bibleDir()).filePath(file); }
    void store(const QString& file, const QByteArray& bytes) const { test::writeFile(stored(file), bytes); }
    void installAsset(const QString& extension, const QByteArray& bytes) const
    {
        test::writeFile(dir.filePath("app/data/orbek/assets/bible/full-bible-export" + extension), bytes);
    }
    QStringList storedFiles() const { return QDir(bibleDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Loads the sample export as the built-in Bible.
    void loadSample()
    {
        installAsset(".enc", encrypted(test::sampleBibleExport()));
        await(repo->loadBibleData());
    }

    QTemporaryDir dir;
    LoopbackHttpServer server;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<BibleRepository> repo;
};

} // namespace

// ---- loading -------------------------------------------------------------------------------

TEST_F(BibleRepositoryTest, LoadsTheBuiltInBibleOnceScansTheFolderAndAsksForTheCatalog)
{
    installAsset(".enc", encrypted(test::sampleBibleExport()));
    store("ABC.enc", "x");
    store("DEF.json", "x");
    store("notes.txt", "x");
    store("bad name.enc", "x");
    server.set(kCatalogPath, HttpResponse::json(200, "[]"));

    QFuture<BibleData> first = repo->loadBibleData();
    QFuture<BibleData> second = repo->loadBibleData();
    EXPECT_TRUE(repo->isLoading());
    const BibleData a = await(first);
    const BibleData b = await(second);
    ASSERT_EQ(abbreviations(a.versions), (QStringList{"ENG", "TAGB"}));
    EXPECT_EQ(a.versions.first().get(), b.versions.first().get()) << "both callers get the one loaded version";
    EXPECT_FALSE(repo->isLoading());
    EXPECT_TRUE(repo->loadBibleData().isFinished()) << "later calls answer at once";

    EXPECT_EQ(repo->cachedAbbreviations(), (QStringList{"ABC", "DEF"}));
    EXPECT_TRUE(repo->isVersionCachedLocally("KJV")) << "built in, though no file holds it";
    EXPECT_TRUE(repo->isVersionCachedLocally("DEF"));
    EXPECT_FALSE(repo->isVersionCachedLocally("XYZ"));

    ASSERT_TRUE(waitUntil([&] { return repo->catalogLoaded(); }));
    ASSERT_EQ(server.count(kCatalogPath), 1);
    const test::HttpRequest& request = server.requests().first();
    EXPECT_EQ(request.header("apikey"), "sb_publishable_test_key");
    EXPECT_EQ(request.header("authorization"), "Bearer sb_publishable_test_key");
    const QUrlQuery query(QString::fromUtf8(request.query));
    EXPECT_EQ(query.queryItemValue("select"), "abbreviation,name,language,copyright,license,enabled,verse_count");
    EXPECT_EQ(query.queryItemValue("enabled"), "eq.true");
    EXPECT_EQ(query.queryItemValue("order"), "abbreviation");
}

TEST_F(BibleRepositoryTest, AFailedBuiltInLoadEndsInEmptyDataWithoutScanOrCatalog)
{
    struct Case
    {
        const char* what;
        QByteArray enc;
        QByteArray json;
    };
    const Case cases[] = {
        {"no asset at all", {}, {}},
        {"an .enc of the wrong key, even with a good .json beside it",
         BibleCrypto(BibleCrypto::builtInKey()).encrypt(test::sampleBibleExport(), QByteArray(16, 'i')),
         test::sampleBibleExport()},
        {"an .enc that is not whole blocks", QByteArray(37, 'x'), {}},
        {"a .json that is no export", {}, "{\"verses\": []}"},
        {"a .json that is not UTF-8", {}, QByteArray("{\"versions\": [{\"name\": \"\xC3\x28\"}]}")},
    };
    for (const Case& c : cases) {
        QDir(dir.filePath("app")).removeRecursively();
        if (!c.enc.isEmpty())
            installAsset(".enc", c.enc);
        if (!c.json.isEmpty())
            installAsset(".json", c.json);
        store("ABC.enc", "x");
        repo = make();
        const BibleData data = await(repo->loadBibleData());
        EXPECT_TRUE(data.versions.isEmpty()) << c.what;
        EXPECT_TRUE(repo->hasData()) << c.what;
        EXPECT_TRUE(repo->cachedAbbreviations().isEmpty()) << c.what << ": no scan after a failed load";
    }
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty()) << "no catalog request after a failed load";
}

TEST_F(BibleRepositoryTest, APlainAssetIsReadWhenNoEncryptedOneExists)
{
    installAsset(".json", test::sampleBibleExport());
    EXPECT_EQ(abbreviations(await(repo->loadBibleData()).versions), (QStringList{"ENG", "TAGB"}));
}

// ---- queries -------------------------------------------------------------------------------

TEST_F(BibleRepositoryTest, BooksChaptersAndVersesInDataOrder)
{
    loadSample();
    EXPECT_EQ(repo->getBooks("ENG"),
              (QStringList{"GEN", "PSA", "ECC", "MAL", "MAT", "JHN", "ROM", "1CO", "JOL", "JAS"}));
    EXPECT_EQ(repo->getBooks("tag1"), (QStringList{"JHN", "ROM", "PSA"})) << "a version is found by its id too";
    EXPECT_EQ(repo->getChapters("ENG", "ROM"), (QList<int>{8, 1})) << "first appearance, not sorted";
    EXPECT_TRUE(repo->getChapters("ENG", "jhn").isEmpty()) << "book codes compare exactly";
    EXPECT_EQ(refs(repo->getVerses("ENG", "JHN", 3)),
              (QStringList{"ENG JHN 3:15", "ENG JHN 3:16", "ENG JHN 3:17", "ENG JHN 3:18", "ENG JHN 3:20"}));
    EXPECT_TRUE(repo->getBooks("NOPE").isEmpty());
    EXPECT_TRUE(repo->getVerses("NOPE", "JHN", 3).isEmpty());
}

TEST_F(BibleRepositoryTest, SearchReadsReferencesInBothLanguagesAndFallsBackToWords)
{
    loadSample();
    struct Case
    {
        const char* query;
        std::optional<QString> version;
        QStringList expected;
    };
    const std::optional<QString> eng = QString("ENG");
    const std::optional<QString> all;
    const Case cases[] = {
        {"John 3:16", all, {"ENG JHN 3:16", "TAGB JHN 3:16"}},
        {"John 3:16", eng, {"ENG JHN 3:16"}},
        {"john 3:16-18", eng, {"ENG JHN 3:16", "ENG JHN 3:17", "ENG JHN 3:18"}},
        {"John 3:18, 16", eng, {"ENG JHN 3:16", "ENG JHN 3:18"}},
        {"John 3:20-18", eng, {"ENG JHN 3:15", "ENG JHN 3:16", "ENG JHN 3:17", "ENG JHN 3:18", "ENG JHN 3:20"}},
        {"John 3:1-999999999", eng, {"ENG JHN 3:15", "ENG JHN 3:16", "ENG JHN 3:17", "ENG JHN 3:18", "ENG JHN 3:20"}},
        {"John", eng, {"ENG JHN 1:1", "ENG JHN 1:2"}},
        {"Ps 23", eng, {"ENG PSA 23:1", "ENG PSA 23:2"}},
        {"1 Cor. 13:4", eng, {"ENG 1CO 13:4"}},
        {"Juan 3:17", all, {"ENG JHN 3:17", "TAGB JHN 3:17"}},
        {"Mga Taga-Roma 8:28", QString("TAGB"), {"TAGB ROM 8:28"}},
        {"ma 1", eng, {"ENG ECC 1:2", "ENG MAL 1:1", "ENG MAT 1:1"}},
        {"Joel 2:28", eng, {"ENG JOL 2:28"}},
        {"James 1:5", eng, {"ENG JAS 1:5"}},
        {"world", all, {"ENG JHN 3:16", "ENG JHN 3:17"}},
        {"  THE   WORLD. ", all, {"ENG JHN 3:16", "ENG JHN 3:17"}},
        {"xyz 1", all, {}},
        {"John 3:16;18", all, {}},
        {"3:16", all, {}},
        {"", all, {}},
        {"John 3:16", QString(""), {}},
        {"John 3:16", QString("NOPE"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refs(repo->searchVerses(c.query, c.version)), c.expected) << c.query;

    EXPECT_TRUE(repo->searchVerses(QString(600, 'a')).isEmpty()) << "over-long queries are not searched";
}

TEST_F(BibleRepositoryTest, WordSearchStopsAtAHundredAndSkipsVersionsWithoutId)
{
    loadSample();
    QByteArray many = R"({"versions": [{"abbreviation": "MANY"}], "verses": [)";
    for (int i = 1; i <= 150; ++i)
        many +=
            (i > 1 ? "," : "") +
            QStringLiteral(R"({"bibleId": "MANY", "bookName": "PSA", "chapter": 1, "verse": %1, "text": "Love %1"})")
                .arg(i)
                .toUtf8();
    many += "]}";
    store("MANY.json", many);
    ASSERT_TRUE(await(repo->loadSingleVersion("MANY")));

    const QList<BibleVerse> found = repo->searchVerses("love");
    ASSERT_EQ(found.size(), 100);
    EXPECT_EQ(refs(found.mid(0, 3)), (QStringList{"ENG JHN 3:16", "ENG ROM 8:28", "MANY PSA 1:1"}));
    EXPECT_EQ(found.last().verse, 98);
    EXPECT_EQ(repo->getBooks("MANY"), QStringList{"PSA"});
    EXPECT_TRUE(repo->searchVerses("love", QString("MANY")).isEmpty()) << "a version without id is not searched";
}

// ---- catalog and pruning ---------------------------------------------------------------------

TEST_F(BibleRepositoryTest, ACatalogAnswerPrunesStoredVersionsItNoLongerLists)
{
    server.set(kCatalogPath, HttpResponse::json(200, R"json([
        {"abbreviation": "ABC", "name": "Abc Bible", "language": "Tagalog", "copyright": "(c)", "license": "free",
         "enabled": true, "verse_count": 10},
        {"abbreviation": "NEW", "name": null, "language": null, "enabled": null}])json"));
    store("ABC.enc", "x");
    store("OLD.enc", "x");
    store("OLD.json", "x");
    store("KJV.enc", "x");
    loadSample();
    ASSERT_TRUE(waitUntil([&] { return repo->catalogLoaded(); }));
    ASSERT_TRUE(waitUntil([&] {
        return storedFiles() == QStringList({"ABC.enc", "KJV.enc"});
    })) << storedFiles().join(",").toStdString();
    EXPECT_EQ(repo->cachedAbbreviations(), (QStringList{"ABC", "KJV"}));

    const QList<QVariantMap> rows = await(repo->getAvailableVersions(false));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value("fileName").toString(), "ABC.enc");
    EXPECT_EQ(rows.at(0).value("verse_count").toLongLong(), 10);
    EXPECT_EQ(rows.at(0).value("license").toString(), "free");
    EXPECT_EQ(rows.at(1).value("language").toString(), "English");
    EXPECT_EQ(server.count(kCatalogPath), 1) << "a loaded catalog is not asked for again unless forced";
    await(repo->ensureCatalog(true));
    EXPECT_EQ(server.count(kCatalogPath), 2);

    QStringList infos;
    for (const BibleVersionInfo& info : repo->getLocalVersionInfos())
        infos << info.abbreviation + "/" + info.name + "/" + info.language;
    EXPECT_EQ(infos, (QStringList{"ABC/Abc Bible/Tagalog", "ENG/English & Test/English", "KJV/KJV/English",
                                  "TAGB/Tagalog Test/Tagalog"}));
}

TEST_F(BibleRepositoryTest, AFailedOrEmptyCatalogAnswerDeletesNothing)
{
    const QByteArray big = "[" + QByteArray(300 * 1024, ' ') + "]";
    struct Case
    {
        const char* what;
        HttpResponse response;
    };
    const Case cases[] = {
        {"500", HttpResponse::json(500, R"({"message": "down"})")},
        {"404", HttpResponse::empty(404)},
        {"an empty list", HttpResponse::json(200, "[]")},
        {"garbage", HttpResponse::text(200, "<html>oops")},
        {"an object", HttpResponse::json(200, R"({"abbreviation": "ABC"})")},
        {"a row of the wrong shape", HttpResponse::json(200, R"([{"abbreviation": 12}])")},
        {"a stall",
         [] {
             HttpResponse r = HttpResponse::json(200, "[{\"abbreviation\": \"ABC\"}");
             r.delivery = HttpResponse::Delivery::Stalled;
             return r;
         }()},
        {"a body over the cap", HttpResponse::json(200, big)},
        {"a body over the cap without a length",
         [&] {
             HttpResponse r = HttpResponse::json(200, big);
             r.delivery = HttpResponse::Delivery::NoLength;
             return r;
         }()},
    };
    loadSample();
    store("OLD.enc", "x");
    for (const Case& c : cases) {
        server.set(kCatalogPath, c.response);
        repo = make();
        installAsset(".enc", encrypted(test::sampleBibleExport()));
        await(repo->loadBibleData());
        await(repo->ensureCatalog(false));
        EXPECT_TRUE(repo->catalog().isEmpty()) << c.what;
        EXPECT_TRUE(await(repo->pruneDisabledVersions()).isEmpty()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(stored("OLD.enc"))) << c.what;
    }
}

// ---- downloads -------------------------------------------------------------------------------

TEST_F(BibleRepositoryTest, ADownloadIsStoredLoadedAndReportsProgress)
{
    loadSample();
    const QByteArray file = encrypted(versionExport("NEW", "New Version", 400));
    server.set(bucketPath("NEW.enc"), HttpResponse::text(200, file, "application/octet-stream"));
    QList<double> progress;
    awaitVoid(repo->downloadVersion("NEW.json", [&](double f) { progress << f; }));

    EXPECT_EQ(test::readFile(stored("NEW.enc")), file);
    EXPECT_EQ(storedFiles(), QStringList{"NEW.enc"});
    EXPECT_TRUE(repo->cachedAbbreviations().contains("NEW"));
    EXPECT_EQ(abbreviations(repo->getVersions()), (QStringList{"ENG", "TAGB", "NEW"}));
    EXPECT_EQ(repo->getVerses("NEW", "JHN", 3).size(), 400);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const test::HttpRequest& request = server.requests().last();
    EXPECT_EQ(request.path, bucketPath("NEW.enc").toUtf8());
    EXPECT_TRUE(QRegularExpression("^t=\\d{13}$").match(QString::fromUtf8(request.query)).hasMatch())
        << request.query.toStdString();
    EXPECT_FALSE(request.hasHeader("apikey"));
}

TEST_F(BibleRepositoryTest, ADownloadWithoutALengthCompletesWithoutProgress)
{
    loadSample();
    HttpResponse response = HttpResponse::text(200, encrypted(versionExport("NEW")), "application/octet-stream");
    response.delivery = HttpResponse::Delivery::NoLength;
    server.set(bucketPath("NEW.enc"), response);
    int calls = 0;
    awaitVoid(repo->downloadVersion("NEW.enc", [&](double) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QFileInfo::exists(stored("NEW.enc")));
}

TEST_F(BibleRepositoryTest, AFailedDownloadLeavesTheStoredVersionAlone)
{
    loadSample();
    const QByteArray previous = encrypted(versionExport("NEW", "Previous"));
    store("NEW.enc", previous);
    const QByteArray good = encrypted(versionExport("NEW"));
    struct Case
    {
        const char* what;
        HttpResponse response;
    };
    const auto with = [](HttpResponse r, HttpResponse::Delivery d) {
        r.delivery = d;
        return r;
    };
    const Case cases[] = {
        {"404", HttpResponse::empty(404)},
        {"500", HttpResponse::text(500, "boom")},
        {"a plain body", HttpResponse::text(200, versionExport("NEW"))},
        {"another key",
         HttpResponse::text(200,
                            BibleCrypto(BibleCrypto::builtInKey()).encrypt(versionExport("NEW"), QByteArray(16, 'v')))},
        {"an encrypted non-export", HttpResponse::text(200, encrypted("{\"versions\": 3}"))},
        {"a stall", with(HttpResponse::text(200, good), HttpResponse::Delivery::Stalled)},
        {"a cut-off body", with(HttpResponse::text(200, good), HttpResponse::Delivery::Truncated)},
        {"a dropped connection", HttpResponse::dropped()},
        {"a body over the cap", HttpResponse::text(200, QByteArray(300 * 1024, 'z'))},
        {"a body over the cap without a length",
         with(HttpResponse::text(200, QByteArray(300 * 1024, 'z')), HttpResponse::Delivery::NoLength)},
    };
    for (const Case& c : cases) {
        server.set(bucketPath("NEW.enc"), c.response);
        QFuture<void> download = repo->downloadVersion("NEW.enc");
        ASSERT_TRUE(waitUntil([&] { return download.isFinished(); })) << c.what;
        EXPECT_ANY_THROW(download.waitForFinished()) << c.what;
        EXPECT_EQ(test::readFile(stored("NEW.enc")), previous) << c.what;
        EXPECT_EQ(storedFiles(), QStringList{"NEW.enc"}) << c.what << ": no temporary file is left";
        EXPECT_FALSE(repo->getVersions().size() > 2) << c.what;
    }
}

TEST_F(BibleRepositoryTest, NamesThatAreNoVersionNeverReachAPathOrTheServer)
{
    loadSample();
    for (const QString& name : {QString("../evil.enc"), QString("a/b.enc"), QString("x\\y.enc"), QString(""),
                                QString(".enc"), QString(40, 'A') + ".enc", QString("na me.enc")}) {
        QFuture<void> download = repo->downloadVersion(name);
        ASSERT_TRUE(download.isFinished());
        EXPECT_ANY_THROW(download.waitForFinished()) << name.toStdString();
        EXPECT_FALSE(await(repo->loadSingleVersion(name.chopped(qMin(name.size(), 4))))) << name.toStdString();
    }
    test::writeFile(dir.filePath("docs/evil.enc"), "keep");
    QFuture<void> deletion = repo->deleteVersion("../evil");
    EXPECT_ANY_THROW(deletion.waitForFinished());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("docs/evil.enc")));
    QTest::qWait(50);
    for (const test::HttpRequest& request : server.requests())
        EXPECT_FALSE(request.path.startsWith("/storage")) << request.path.toStdString();
}

TEST_F(BibleRepositoryTest, OfTwoDownloadsOfOneVersionTheNewerWins)
{
    loadSample();
    const QByteArray older = encrypted(versionExport("NEW", "Older"));
    const QByteArray newer = encrypted(versionExport("NEW", "Newer"));
    int served = 0;
    server.setHandler([&](const test::HttpRequest& request) {
        if (!request.path.startsWith("/storage"))
            return HttpResponse::empty(404);
        HttpResponse r = HttpResponse::text(200, served == 0 ? older : newer, "application/octet-stream");
        r.delayMs = served == 0 ? 500 : 0;
        ++served;
        return r;
    });
    QFuture<void> first = repo->downloadVersion("NEW.enc");
    QFuture<void> second = repo->downloadVersion("NEW.enc");
    awaitVoid(second);
    awaitVoid(first);
    EXPECT_EQ(served, 2);
    EXPECT_EQ(test::readFile(stored("NEW.enc")), newer);
    EXPECT_EQ(repo->getVersions().last()->name, "Newer");
    EXPECT_EQ(storedFiles(), QStringList{"NEW.enc"});
}

TEST_F(BibleRepositoryTest, DownloadingALoadedVersionKeepsTheLoadedOneUntilTheNextStart)
{
    loadSample();
    store("NEW.enc", encrypted(versionExport("NEW", "First")));
    ASSERT_TRUE(await(repo->loadSingleVersion("NEW")));
    const QByteArray second = encrypted(versionExport("NEW", "Second"));
    server.set(bucketPath("NEW.enc"), HttpResponse::text(200, second));
    awaitVoid(repo->downloadVersion("NEW.enc"));
    EXPECT_EQ(test::readFile(stored("NEW.enc")), second);
    EXPECT_EQ(repo->getVersions().last()->name, "First");
}

// ---- deletion and single loads -----------------------------------------------------------------

TEST_F(BibleRepositoryTest, DeleteRemovesBothFilesAndUnloadsButNeverTheBuiltIn)
{
    store("NEW.enc", encrypted(versionExport("NEW")));
    store("NEW.json", versionExport("NEW"));
    store("KJV.enc", "x");
    loadSample();
    ASSERT_TRUE(await(repo->loadSingleVersion("NEW")));

    awaitVoid(repo->deleteVersion("NEW"));
    EXPECT_EQ(storedFiles(), QStringList{"KJV.enc"});
    EXPECT_FALSE(abbreviations(repo->getVersions()).contains("NEW"));
    EXPECT_FALSE(repo->cachedAbbreviations().contains("NEW"));
    EXPECT_TRUE(repo->getBooks("NEW").isEmpty());

    QFuture<void> builtIn = repo->deleteVersion("KJV");
    try {
        builtIn.waitForFinished();
        ADD_FAILURE() << "deleting the built-in version must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot delete bundled version.");
    }
    EXPECT_TRUE(QFileInfo::exists(stored("KJV.enc")));
    awaitVoid(repo->deleteVersion(""));
}

TEST_F(BibleRepositoryTest, SingleLoadsReadStoredFilesOnDemand)
{
    loadSample();
    store("PLAIN.json", versionExport("PLAIN", "Plain", 2));
    store("BROKEN.enc", "not encrypted at all....");
    store("ALIAS.enc", encrypted(versionExport("OTHER")));

    QFuture<bool> a = repo->loadSingleVersion("PLAIN");
    QFuture<bool> b = repo->loadSingleVersion("PLAIN");
    EXPECT_TRUE(await(a));
    EXPECT_TRUE(await(b));
    EXPECT_EQ(abbreviations(repo->getVersions()).count("PLAIN"), 1);
    EXPECT_TRUE(repo->loadSingleVersion("PLAIN").isFinished()) << "a loaded version answers at once";

    EXPECT_FALSE(await(repo->loadSingleVersion("MISSING")));
    EXPECT_FALSE(await(repo->loadSingleVersion("BROKEN")));
    store("HUGE.json", versionExport("HUGE") + QByteArray(300 * 1024, ' '));
    EXPECT_FALSE(await(repo->loadSingleVersion("HUGE"))) << "a stored file over the size cap is not read";

    EXPECT_TRUE(await(repo->loadSingleVersion("ALIAS")));
    EXPECT_TRUE(abbreviations(repo->getVersions()).contains("OTHER"));
    EXPECT_FALSE(repo->loadSingleVersion("ALIAS").isFinished()) << "the file is read again";
}

TEST_F(BibleRepositoryTest, LocalVersionsSortByCodeUnits)
{
    installAsset(".json", R"({"versions": []})");
    store("Abc.enc", "x");
    store("ASND.enc", "x");
    await(repo->loadBibleData());
    QStringList order;
    for (const BibleVersionInfo& info : repo->getLocalVersionInfos())
        order << info.abbreviation;
    EXPECT_EQ(order, (QStringList{"ASND", "Abc"}));
}

TEST_F(BibleRepositoryTest, EachLanguageHasADefaultVersion)
{
    store("TLB.json", R"({"versions": [{"_id": "t", "abbreviation": "TLB", "language": "Tagalog"}]})");
    store("ADB.json", R"({"versions": [{"_id": "a", "abbreviation": "ADB", "language": "Tagalog"}]})");
    installAsset(".json", R"({"versions": [{"_id": "k", "abbreviation": "KJV", "language": "English"}]})");
    await(repo->loadBibleData());
    EXPECT_EQ(repo->defaultAbbreviation("English"), "KJV");
    EXPECT_EQ(repo->defaultAbbreviation("Tagalog"), "") << "stored versions of unknown language count as English";
    ASSERT_TRUE(await(repo->loadSingleVersion("TLB")));
    ASSERT_TRUE(await(repo->loadSingleVersion("ADB")));
    EXPECT_EQ(repo->defaultAbbreviation("Tagalog"), "ADB");
}
