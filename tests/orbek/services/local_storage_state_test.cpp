/*
 * Exercises a LocalStorageState against real files in a temporary directory rather than mocks. A
 * typical test lays out entries, starts an operation, spins the event loop until its QFuture is
 * done, then compares both the disk and the tree in nodes(). The fixture records the loading flag
 * at each changed signal, so a test can tell a reload, which gives two signals, from an operation
 * that left the tree alone. Refusals arrive as a DocumentError inside the future. A second
 * directory beside the root shows whether links or paths let an operation escape.
 */
#include "orbek/services/local_storage_state.h"

#include "orbek/services/zp_file_service.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Processes events while it waits, so work queued to this thread can still run; a plain blocking
// wait could hang on it. After 10 seconds the expectation fails, but result() still blocks until
// the future ends. An exception stored in the future is rethrown here and fails the test.
template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    return future.result();
}

// Overload resolution prefers this non-template for QFuture<void>, which has no value to hand
// back.
void await(QFuture<void> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    future.waitForFinished(); // rethrows
}

// The message of the DocumentError a failed operation gives.
template <typename F> std::string failureOf(F future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    try {
        // Rethrows what the operation stored, for a future of any result type. An exception other
        // than DocumentError passes through the catch and fails the test.
        future.waitForFinished();
    } catch (const DocumentError& e) {
        return e.message().toStdString();
    }
    // This failure is not fatal, so the caller goes on with an empty string, which a HasSubstr
    // check on real text then rejects too.
    ADD_FAILURE() << "the operation did not fail";
    return {};
}

QStringList namesOf(const QList<FileSystemNode>& nodes)
{
    QStringList names;
    for (const FileSystemNode& node : nodes)
        names.append(node.name);
    return names;
}

// Searches one level only; callers descend through children themselves. The pointer refers to an
// element of the list, so don't keep it across a reload. It is null when no name matches, hence
// the ASSERT_NE in tests that dereference it repeatedly.
const FileSystemNode* find(const QList<FileSystemNode>& nodes, const QString& name)
{
    for (const FileSystemNode& node : nodes) {
        if (node.name == name)
            return &node;
    }
    return nullptr;
}

// The file must be open for setFileTime() to work. A failed ASSERT returns from this helper only;
// the calling test carries on, though it is marked as failed.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The target comes first and the new link second, and the target need not exist, which is how the
// dangling links are made.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// Gives each test its own directory and a state pointed at a root that does not exist yet. Tests
// that need the folder first call mkpath() or loadFresh(), or let init() create it.
class LocalStorageStateTest : public ::testing::Test
{
protected:
    LocalStorageStateTest() : root(tmp.path() + "/Documents/Zephane"), outside(tmp.path() + "/outside")
    {
        // With no context object the lambda runs directly inside the emit, so isLoading() is
        // sampled at the moment of the notification and not later.
        QObject::connect(&state, &LocalStorageState::changed, [this] {
            ++notifications;
            loadingSeen.append(state.isLoading());
        });
    }

    // Joins text without cleaning it. "../../outside" therefore reaches the state with its dots
    // intact, which the delete test depends on.
    QString at(const QString& relative) const { return root + "/" + relative; }

    // Creates the root and loads it once, then forgets the notifications of that load.
    void loadFresh()
    {
        QDir().mkpath(root);
        await(state.init());
        // From here on one reload adds exactly 2 to the counter, one signal at its start and one
        // at its end, and a refused operation adds 0.
        notifications = 0;
        loadingSeen.clear();
    }

    // Declaration order matters: root and outside are built from the path of tmp, and state is
    // built from root.
    QTemporaryDir tmp;
    QString root;
    QString outside;
    LocalStorageState state{root};
    int notifications = 0;
    QList<bool> loadingSeen;
};

// --- reading ---------------------------------------------------------------------------------

TEST_F(LocalStorageStateTest, FirstLoadCreatesTheRootAndNotifiesAtStartAndEnd)
{
    // The path is published by a load, not by the constructor.
    EXPECT_FALSE(state.rootPath().has_value());
    await(state.init());

    // Neither "Documents" nor "Zephane" existed before, so the load has to create the parents as
    // well.
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(state.rootPath(), root);
    EXPECT_TRUE(state.nodes().isEmpty());
    EXPECT_THAT(loadingSeen, ElementsAre(true, false));
}

TEST_F(LocalStorageStateTest, OverlappingLoadsStayLoadingUntilTheLastEnds)
{
    // Under load the first listing can end before the second load starts; then the flag drops in
    // between. When both were running at once, the end of the first keeps the flag set.
    QFuture<void> first = state.init();
    QFuture<void> second = state.refresh();
    await(first);
    await(second);
    EXPECT_FALSE(state.isLoading());
    // Both interleavings give four signals: true, true, true, false when the loads overlap, and
    // true, false, true, false when the first ends early. The last must be false either way.
    ASSERT_EQ(loadingSeen.size(), 4);
    EXPECT_TRUE(loadingSeen[0]);
    if (loadingSeen[1]) { // the second started while the first ran
        EXPECT_TRUE(loadingSeen[2]);
    }
    EXPECT_FALSE(loadingSeen[3]);
}

TEST_F(LocalStorageStateTest, ListsFoldersFirstByLowerCaseNameAndSkipsLibraryFolders)
{
    // "Songs" and "songs" are separate folders here, so the test needs a case-sensitive file
    // system. The library names are matched exactly: "Songs" is skipped with its contents, while
    // "songs" is listed.
    for (const char* folder : {"Songs", "Albums", "Artists", "Setlists", "songs", "beta", "Alpha", ".zp_temp", "images",
                               "Alpha/Setlists", "Alpha/inner"}) {
        QDir().mkpath(at(folder));
    }
    writeFile(at("Songs/x.zpsong"), "{}");
    writeFile(at(".zp_temp/img_1.png"), "png");
    writeFile(at("b.txt"), "b");
    writeFile(at("A.txt"), "a");
    writeFile(at(".hidden"), "h");
    writeFile(at("Alpha/inner/deep.txt"), "d");

    await(state.init());

    // Five folders come first, then three files. A dot sorts before letters, so ".zp_temp" and
    // ".hidden" each lead their group; entries with a leading dot are not hidden from the tree.
    EXPECT_THAT(namesOf(state.nodes()),
                ElementsAre(".zp_temp", "Alpha", "beta", "images", "songs", ".hidden", "A.txt", "b.txt"));
    const FileSystemNode* alpha = find(state.nodes(), "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->isDirectory);
    EXPECT_FALSE(alpha->scheduledDate.has_value());
    EXPECT_THAT(namesOf(alpha->children), ElementsAre("inner")); // "Setlists" is skipped at any depth
    EXPECT_THAT(namesOf(alpha->children.at(0).children), ElementsAre("deep.txt"));
    EXPECT_EQ(alpha->children.at(0).children.at(0).path, at("Alpha/inner/deep.txt"));
    EXPECT_THAT(namesOf(find(state.nodes(), ".zp_temp")->children), ElementsAre("img_1.png"));
}

TEST_F(LocalStorageStateTest, DocumentsCarryTheirDateAndEntryCount)
{
    QDir().mkpath(root);
    // A fixed time in the past cannot be mistaken for the moment the files were written, so a
    // match proves that the modification time was used.
    const QDateTime modified(QDate(2023, 3, 4), QTime(5, 6, 7));

    // A real container: 3 plan items and 2 roster roles, and 5 items in its 2 keynote folders, which
    // are what the presentation tab lists.
    Json full = Json::parse(R"json({
      "title": "Sunday",
      "scheduledDate": "2024-05-01",
      "items": [{"id": "i1"}, {"id": "i2"}, {"id": "i3"}],
      "roster": [{"role": "Keys"}, {"role": "Vocals"}],
      "keynotes": [{"id": "f1", "items": [{}, {}, {}, {}]}, {"id": "f2", "items": [{}]}]
    })json");
    // This one goes through the real writer, while the cases below are raw text written under
    // document names. The reader has to accept both forms.
    ZpFileService::writeSync(at("full.zps"), ZpFileData(full, "service"));

    struct Case
    {
        const char* file;
        const char* content;
        std::optional<QDateTime> date; // empty: no date expected; invalid QDateTime: the modification time
        std::optional<int> count;
    };
    const QDateTime mtime; // placeholder for "the modification time"
    // A trailing Z means UTC, and without it the time is local. Unreadable text or null as a date
    // falls back to the modification time, but a number costs the node both its date and its
    // count. A list that is null or absent counts as 0, while one of the wrong type leaves no
    // count. Folder entries are summed and malformed folders add nothing: 3, "two" and one item
    // give 1. In opened.zps the folders hold nothing, so 1 item plus 1 role give 2.
    const Case cases[] = {
        {"utc.zps", R"json({"scheduledDate": "2024-05-01T10:30:00Z", "items": [{}]})json",
         QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC), 1},
        {"local.zps", R"json({"scheduledDate": "2024-05-01T10:30:00", "items": null})json",
         QDateTime(QDate(2024, 5, 1), QTime(10, 30)), 0},
        {"notes.zpn", R"json({"title": "N", "keynotes": [{"items": [{}, {}]}, {}]})json", mtime, 2},
        // Folders are no entries: a service opened once has two, empty, and its plan holds the count.
        {"opened.zps", R"json({"items": [{}], "roster": [{}], "keynotes": [{"items": []}, {"items": []}]})json", mtime,
         2},
        {"odd-folders.zps", R"json({"keynotes": [3, {"items": "two"}, {"items": [{}]}]})json", mtime, 1},
        {"keynotes-not-list.zps", R"json({"keynotes": 3})json", mtime, std::nullopt},
        {"text-date.zps", R"json({"scheduledDate": "next Sunday", "items": []})json", mtime, 0},
        {"null-date.zp_service", R"json({"scheduledDate": null})json", mtime, 0},
        {"number-date.zps", R"json({"scheduledDate": 20240501, "items": []})json", std::nullopt, std::nullopt},
        {"items-not-list.zps", R"json({"items": "three"})json", mtime, std::nullopt},
        {"broken.zps", "PK\x03\x04 not really a zip", std::nullopt, std::nullopt},
        {"not-json.zpn", "{ \"title\": ", std::nullopt, std::nullopt},
        {"notes.txt", R"json({"items": [{}]})json", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The time is set after the write, because writing would replace it, and before init()
        // reads it.
        writeFile(at(c.file), c.content);
        setModified(at(c.file), modified);
    }
    setModified(at("full.zps"), modified);

    await(state.init());

    const FileSystemNode* node = find(state.nodes(), "full.zps");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->scheduledDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0))); // local midnight
    // The folders give 4 + 1 and the plan with its roster gives 3 + 2, so both are 5. A result of
    // 10 would mean the two had been added together.
    EXPECT_EQ(node->itemCount, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        node = find(state.nodes(), c.file);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->isDirectory);
        EXPECT_EQ(node->itemCount, c.count);
        if (!c.date)
            EXPECT_FALSE(node->scheduledDate.has_value());
        else if (!c.date->isValid())
            EXPECT_EQ(node->scheduledDate, modified);
        else
            EXPECT_EQ(node->scheduledDate, *c.date);
    }
}

// Nodes are filled in by hand, so the answers depend on the name and the directory flag alone.
// Extensions match in any letter case, and just the last one is cut: "v1.2.zps" shows as "v1.2". A
// name that is nothing but an extension is no document, and a folder keeps its full name whatever
// it ends in.
TEST_F(LocalStorageStateTest, NodeNamesAndKinds)
{
    struct Case
    {
        const char* name;
        bool isDirectory;
        const char* displayName;
        bool zephane, notes, service;
    };
    const Case cases[] = {
        {"Easter.zps", false, "Easter", true, false, true},
        {"Old.ZP_SERVICE", false, "Old", true, false, true},
        {"Talk.zpn", false, "Talk", true, true, false},
        {"Legacy.zp_notes", false, "Legacy", true, true, false},
        {"Theme.zpc", false, "Theme", true, false, false},
        {"v1.2.zps", false, "v1.2", true, false, true},
        {"photo.png", false, "photo.png", false, false, false},
        {".zps", false, ".zps", false, false, false},
        {"Folder.zps", true, "Folder.zps", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSystemNode node;
        node.name = c.name;
        node.isDirectory = c.isDirectory;
        EXPECT_EQ(node.displayName(), c.displayName);
        EXPECT_EQ(node.isZephaneFile(), c.zephane);
        EXPECT_EQ(node.isNotesFile(), c.notes);
        EXPECT_EQ(node.isServiceFile(), c.service);
    }
}

// Follows the scan past entries that could trap it: two loops that would recurse without end,
// links leading out of the root, a dangling link, and a pipe whose open would wait for a writer.
TEST_F(LocalStorageStateTest, LinksAreListedButNeverFollowed)
{
    QDir().mkpath(at("loop"));
    QDir().mkpath(outside);
    writeFile(outside + "/secret.zps", R"json({"items": [{}, {}]})json");
    makeLink(root, at("loop/back"));                     // a loop up to the root
    makeLink(at("loop"), at("loop/self"));               // and one onto its own folder
    makeLink(outside, at("away"));                       // a folder outside the root
    makeLink(outside + "/secret.zps", at("linked.zps")); // a document outside the root
    makeLink(tmp.path() + "/missing", at("dangling.zps"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.zps")).constData(), 0600), 0); // reading would block

    await(state.init());

    // "away" points to a folder but is listed among the files, after "loop", because a link is
    // never treated as a directory.
    EXPECT_THAT(namesOf(state.nodes()), ElementsAre("loop", "away", "dangling.zps", "linked.zps", "pipe.zps"));
    const FileSystemNode* away = find(state.nodes(), "away");
    EXPECT_FALSE(away->isDirectory);
    EXPECT_TRUE(away->children.isEmpty());
    const FileSystemNode* loop = find(state.nodes(), "loop");
    EXPECT_THAT(namesOf(loop->children), ElementsAre("back", "self"));
    for (const FileSystemNode& link : loop->children) {
        EXPECT_FALSE(link.isDirectory);
        EXPECT_TRUE(link.children.isEmpty());
    }
    // A link to a document is read like the document; nothing else behind a link is.
    EXPECT_EQ(find(state.nodes(), "linked.zps")->itemCount, 2);
    // Entries that cannot be read as documents stay in the tree, without document details.
    EXPECT_FALSE(find(state.nodes(), "dangling.zps")->itemCount.has_value());
    EXPECT_FALSE(find(state.nodes(), "pipe.zps")->scheduledDate.has_value());
}

// --- creating --------------------------------------------------------------------------------

TEST_F(LocalStorageStateTest, NewDocumentsTakeTheFirstFreeNameAndNeverWriteOverAnEntry)
{
    loadFresh();
    // These are added after the load, so the state's tree does not contain them. The free name has
    // to be found by looking at the disk.
    writeFile(at("New Service.zps"), "keep 0");
    writeFile(at("New Service (1).zps"), "keep 1");
    QDir().mkpath(outside);
    // An existence check that follows links would report this name as free, since the target is
    // missing.
    makeLink(outside + "/target.zpn", at("New Notes.zpn")); // dangling: writing through it would escape

    const QString service = await(state.createService(root));
    EXPECT_EQ(service, at("New Service (2).zps"));
    const ZpFileData written = ZpFileService::readSync(service);
    EXPECT_EQ(written.type, "service");
    EXPECT_FALSE(written.config.has_value());
    // The title is the file name that was finally chosen, number included and extension removed,
    // not the plain default.
    EXPECT_EQ(written.payload, Json::parse(R"json({"title": "New Service (2)", "items": []})json"));
    EXPECT_EQ(readFile(at("New Service.zps")), "keep 0");
    EXPECT_EQ(readFile(at("New Service (1).zps")), "keep 1");
    ASSERT_NE(find(state.nodes(), "New Service (2).zps"), nullptr); // reloaded before the future finished
    EXPECT_EQ(find(state.nodes(), "New Service (2).zps")->itemCount, 0);

    QDir().mkpath(at("Sub"));
    // Names are tried per folder: "New Notes" is free in "Sub" although the link holds it in the
    // root.
    const QString notes = await(state.createNotes(at("Sub")));
    EXPECT_EQ(notes, at("Sub/New Notes.zpn"));
    EXPECT_EQ(ZpFileService::readSync(notes).payload, Json::parse(R"json({"title": "New Notes", "keynotes": []})json"));
    EXPECT_EQ(ZpFileService::readSync(notes).type, "note");

    // The dangling link counts as taken, so the number 1 is used and nothing appears at its
    // target.
    EXPECT_EQ(await(state.createNotes(root)), at("New Notes (1).zpn"));
    EXPECT_FALSE(QFileInfo::exists(outside + "/target.zpn"));
}

TEST_F(LocalStorageStateTest, CreateFolderMakesParentsAndReloadsOnlyWhenItMadeOne)
{
    loadFresh();
    await(state.createFolder(at("Year/Month"), "Week"));
    EXPECT_TRUE(QFileInfo(at("Year/Month/Week")).isDir());
    EXPECT_THAT(namesOf(state.nodes()), ElementsAre("Year"));
    EXPECT_EQ(notifications, 2);

    // A folder that already exists is a success with nothing to show, so there is no reload; a
    // file under that name is an error instead.
    await(state.createFolder(at("Year/Month"), "Week"));
    EXPECT_EQ(notifications, 2);

    writeFile(at("Plan"), "a file");
    EXPECT_THAT(failureOf(state.createFolder(root, "Plan")), HasSubstr("already exists"));
    EXPECT_EQ(readFile(at("Plan")), "a file");
    EXPECT_EQ(notifications, 2); // a failure does not reload
}

// Covers both dot names, both kinds of slash, and control characters. Each name is tried on the
// static check, on folder creation and on renaming, so that none of these accepts what another
// refuses. An empty reason means the name is acceptable.
TEST_F(LocalStorageStateTest, NamesThatAreNotOnePlainComponentAreRefused)
{
    loadFresh();
    writeFile(at("doc.zps"), "{}");
    const char* names[] = {".", "..", "a/b", "../escape", "a\\b", "tab\there", "new\nline"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LocalStorageState::invalidNameReason(name).isEmpty());
        EXPECT_FALSE(failureOf(state.createFolder(root, name)).empty());
        EXPECT_FALSE(failureOf(state.renameEntity(at("doc.zps"), name)).empty());
    }
    EXPECT_TRUE(QFileInfo::exists(at("doc.zps")));
    EXPECT_THAT(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), ElementsAre("Documents"));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(LocalStorageState::invalidNameReason("Easter 2024 (late).zps").isEmpty());
}

// --- renaming and moving ---------------------------------------------------------------------

TEST_F(LocalStorageStateTest, RenameTrimsAndReloads)
{
    loadFresh();
    writeFile(at("Old.zps"), "old");
    QDir().mkpath(at("Folder/inner"));

    // The surrounding blanks are dropped before the name is used, while blanks inside a name are
    // allowed.
    await(state.renameEntity(at("Old.zps"), "  New.zps "));
    await(state.renameEntity(at("Folder"), "Renamed"));

    EXPECT_EQ(readFile(at("New.zps")), "old");
    EXPECT_TRUE(QFileInfo(at("Renamed/inner")).isDir());
    EXPECT_THAT(namesOf(state.nodes()), ElementsAre("Renamed", "New.zps"));

    notifications = 0;
    // Nothing is left after trimming. This is taken as no change, not as an error, so the future
    // succeeds without a reload.
    await(state.renameEntity(at("New.zps"), "   "));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(QFileInfo::exists(at("New.zps")));
}

TEST_F(LocalStorageStateTest, RenameOntoAnExistingNameIsRefusedAndKeepsBoth)
{
    loadFresh();
    writeFile(at("a.zps"), "A");
    writeFile(at("b.zps"), "B");
    QDir().mkpath(at("Empty"));
    QDir().mkpath(at("Full"));
    // The outside folder is not created in this test, so the link dangles and still has to count
    // as an existing name.
    makeLink(outside, at("link"));

    EXPECT_THAT(failureOf(state.renameEntity(at("a.zps"), "b.zps")), HasSubstr("already exists"));
    // rename(2) would replace an empty folder, and a link of the same name.
    EXPECT_THAT(failureOf(state.renameEntity(at("Full"), "Empty")), HasSubstr("already exists"));
    EXPECT_THAT(failureOf(state.renameEntity(at("a.zps"), "link")), HasSubstr("already exists"));
    // A missing source is an error here, unlike in deleteEntity(), which accepts a path that is
    // already gone.
    EXPECT_THAT(failureOf(state.renameEntity(at("gone.zps"), "c.zps")), HasSubstr("No such"));

    EXPECT_EQ(readFile(at("a.zps")), "A");
    EXPECT_EQ(readFile(at("b.zps")), "B");
    EXPECT_TRUE(QFileInfo(at("Empty")).isDir());
    EXPECT_TRUE(QFileInfo(at("Full")).isDir());
    EXPECT_EQ(notifications, 0);
}

TEST_F(LocalStorageStateTest, MoveIntoAnotherFolder)
{
    loadFresh();
    QDir().mkpath(at("Target"));
    QDir().mkpath(at("Folder/Sub"));
    writeFile(at("doc.zps"), "doc");
    writeFile(at("Folder/Sub/deep.zpn"), "deep");

    // The future gives the entry's new path, or nullopt when the entry is already in the target
    // folder.
    EXPECT_EQ(await(state.moveEntity(at("doc.zps"), at("Target"))), at("Target/doc.zps"));
    EXPECT_EQ(await(state.moveEntity(at("Folder"), at("Target"))), at("Target/Folder"));
    EXPECT_EQ(readFile(at("Target/doc.zps")), "doc");
    EXPECT_EQ(readFile(at("Target/Folder/Sub/deep.zpn")), "deep");
    EXPECT_THAT(namesOf(state.nodes()), ElementsAre("Target"));

    notifications = 0;
    EXPECT_EQ(await(state.moveEntity(at("Target/doc.zps"), at("Target"))), std::nullopt);
    // The trailing slash must not make the same folder look like a different one; otherwise the
    // file would collide with itself.
    EXPECT_EQ(await(state.moveEntity(at("Target/doc.zps"), at("Target/"))), std::nullopt);
    EXPECT_EQ(notifications, 0);
}

// Each refusal is matched by its own message, so a move stopped for the wrong reason also fails
// the test. Afterwards the sources, the file that was in the way and the outside folder must be as
// before.
TEST_F(LocalStorageStateTest, MovesThatWouldLoseOrEscapeAreRefused)
{
    loadFresh();
    QDir().mkpath(at("Folder/Sub"));
    QDir().mkpath(at("Other"));
    QDir().mkpath(outside);
    writeFile(at("doc.zps"), "mine");
    writeFile(at("Other/doc.zps"), "theirs");
    makeLink(outside, at("away"));

    EXPECT_THAT(failureOf(state.moveEntity(at("Folder"), at("Folder/Sub"))), HasSubstr("into itself"));
    EXPECT_THAT(failureOf(state.moveEntity(at("doc.zps"), at("Other"))), HasSubstr("already exists"));
    // By its text this target lies inside the root; only looking at the entry shows that the file
    // would land elsewhere.
    EXPECT_THAT(failureOf(state.moveEntity(at("doc.zps"), at("away"))), HasSubstr("link"));
    EXPECT_THAT(failureOf(state.moveEntity(at("doc.zps"), outside)), HasSubstr("outside"));
    // A missing target is not created, in contrast to createFolder(), which makes the parents it
    // needs.
    EXPECT_THAT(failureOf(state.moveEntity(at("doc.zps"), at("Missing"))), HasSubstr("does not exist"));

    EXPECT_TRUE(QFileInfo(at("Folder/Sub")).isDir());
    EXPECT_EQ(readFile(at("doc.zps")), "mine");
    EXPECT_EQ(readFile(at("Other/doc.zps")), "theirs");
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(notifications, 0);
}

// --- deleting --------------------------------------------------------------------------------

TEST_F(LocalStorageStateTest, DeleteRemovesAFolderTreeButOnlyTheLinksInside)
{
    loadFresh();
    writeFile(outside + "/keep.zps", "outside");
    writeFile(at("Old/a.zps"), "a");
    writeFile(at("Old/.hidden"), "h");
    writeFile(at("Old/Inner/b.zpn"), "b");
    // A delete that followed these links would remove keep.zps outside the root, or circle through
    // "loop" back into "Old". Each link must be removed as an entry of its own.
    makeLink(outside, at("Old/Inner/to-folder"));
    makeLink(outside + "/keep.zps", at("Old/to-file.zps"));
    makeLink(at("Old"), at("Old/Inner/loop"));
    writeFile(at("Stay.zps"), "stay");

    await(state.deleteEntity(at("Old")));

    EXPECT_FALSE(QFileInfo::exists(at("Old")));
    EXPECT_EQ(readFile(outside + "/keep.zps"), "outside");
    EXPECT_THAT(namesOf(state.nodes()), ElementsAre("Stay.zps"));

    // The same rule holds when the link itself is the path to delete: the link goes and its target
    // stays.
    makeLink(outside, at("away"));
    await(state.deleteEntity(at("away")));
    EXPECT_FALSE(QFileInfo(at("away")).isSymLink());
    EXPECT_EQ(readFile(outside + "/keep.zps"), "outside");

    await(state.deleteEntity(at("Stay.zps")));
    // A path that is already gone is no failure, and the reload brings the tree back in line with
    // the disk.
    await(state.deleteEntity(at("never-was.zps"))); // only reloads
    EXPECT_TRUE(state.nodes().isEmpty());
}

TEST_F(LocalStorageStateTest, DeleteRefusesTheRootAndPathsOutsideIt)
{
    loadFresh();
    writeFile(at("doc.zps"), "doc");
    writeFile(outside + "/keep.zps", "outside");
    makeLink(outside, at("away"));

    EXPECT_FALSE(failureOf(state.deleteEntity(root)).empty());
    EXPECT_THAT(failureOf(state.deleteEntity(outside)), HasSubstr("outside"));
    // The path starts with the root's text but resolves to the outside folder: two steps up from
    // Documents/Zephane, then down. A prefix comparison on the raw text would let it through.
    EXPECT_THAT(failureOf(state.deleteEntity(at("../../outside"))), HasSubstr("outside"));
    // There are no dots to resolve here. The parent "away" is a link, so the folders along the
    // path have to be checked and not just the last entry.
    EXPECT_THAT(failureOf(state.deleteEntity(at("away/keep.zps"))), HasSubstr("link"));

    EXPECT_EQ(readFile(at("doc.zps")), "doc");
    EXPECT_EQ(readFile(outside + "/keep.zps"), "outside");
}

// A regular file occupies the root's path, so the folder can't be made. init() still finishes
// without an exception, which await() would rethrow; the failure shows as an empty tree and an
// unset rootPath(). The loading flag goes true, false just as in a good load, so a waiting view is
// released.
TEST_F(LocalStorageStateTest, AFailingRootLeavesAnEmptyTreeAndClearsLoading)
{
    QDir().mkpath(tmp.path() + "/Documents");
    writeFile(root, "a file where the folder should be");

    await(state.init());

    EXPECT_TRUE(state.nodes().isEmpty());
    EXPECT_FALSE(state.isLoading());
    EXPECT_FALSE(state.rootPath().has_value());
    EXPECT_THAT(loadingSeen, ElementsAre(true, false));
}

} // namespace
} // namespace orbek
