// Picture copies left behind by a deleted item: only this document's unused copies go, never a
// file that the document, another document of the folder or the user still has a use for.
#include "keynote_test_session.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/orphan_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The session fixture supplies the folder, path(), open() and settle(); this class adds only the
// making and checking of picture files.
class OrphanImagesTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    // Writes the file at once and returns its full path, which then serves as a candidate, as a
    // reference inside a document and for the later check on disk.
    QString picture(const QString& relative, const char* label)
    {
        const QString file = path(relative);
        test::writeFile(file, test::pictureBytes(label));
        return file;
    }

    static bool exists(const QString& file) { return QFileInfo::exists(file); }
};

TEST_F(OrphanImagesTest, OnlyUnusedCopiesInTheDocumentsOwnFoldersGo)
{
    const QString document = path("Service.zps");
    // This document refers to no picture itself, so what spares a candidate must come from the
    // in-use set, the neighbouring document or the folder the file lies in.
    test::writeDocument(document, Json::parse(R"({"keynotes": []})"));
    const QString onlyMine = picture("images/only_1.png", "only");
    const QString stillUsed = picture("images/kept_2.png", "kept");
    const QString otherUses = picture("images/shared_3.png", "shared");
    // An embedded entry is extracted under its name with the slash turned into an underscore:
    // images/feedbeef.png becomes images_feedbeef.png in .zp_temp. The neighbour's entry is
    // matched to the file through that name.
    const QString extractedOther = picture(".zp_temp/images_feedbeef.png", "other-embedded");
    const QString extractedMine = picture(".zp_temp/images_cafe.png", "mine-embedded");
    // Nothing uses this picture, yet it stays because it lies outside the images and .zp_temp
    // folders.
    const QString userPicked = picture("Pictures/holiday.png", "picked");

    // Another document of the same folder: one picture by path (an item background), one embedded.
    Json other = Json::parse(R"({"keynotes": [{"id": "notes", "name": "Notes", "items": [
        {"id": "n", "name": "N", "backgroundType": "image", "backgroundPath": ""}]}]})");
    // The path is filled in afterwards because the test folder is known only at run time. It sits
    // in an item background, so a scan limited to slide elements would miss it.
    other["keynotes"][0]["items"][0]["backgroundPath"] = otherUses.toStdString();
    ZpFileData otherData(other, "service");
    otherData.images.insert("images/feedbeef.png", test::pictureBytes("other-embedded"));
    ZpFileService::writeSync(path("Other.zps"), otherData);

    // The last candidate has no file on disk; it must neither cause an error nor appear in the
    // result.
    const QSet<QString> candidates{
        onlyMine, stillUsed, otherUses, extractedOther, extractedMine, userPicked, path("images/missing.png")};
    // In use by this document, written the long way round.
    const QSet<QString> inUse{path("images/../images/kept_2.png")};
    // The canonical paths are taken before the deletion, since canonicalFilePath returns an empty
    // string for a file that no longer exists.
    const QSet<QString> expected{QFileInfo(onlyMine).canonicalFilePath(), QFileInfo(extractedMine).canonicalFilePath()};
    const QStringList deleted = OrphanImages::deleteUnused(document, candidates, inUse);

    // Compared as sets because the order of the returned list does not matter.
    EXPECT_EQ(QSet<QString>(deleted.begin(), deleted.end()), expected);
    EXPECT_FALSE(exists(onlyMine));
    EXPECT_FALSE(exists(extractedMine));
    EXPECT_TRUE(exists(stillUsed));
    EXPECT_TRUE(exists(otherUses));
    EXPECT_TRUE(exists(extractedOther));
    EXPECT_TRUE(exists(userPicked));
}

TEST_F(OrphanImagesTest, AnUnreadableNeighbourKeepsEverything)
{
    const QString document = path("Service.zps");
    test::writeDocument(document, Json::parse(R"({"keynotes": []})"));
    const QString copy = picture("images/only_1.png", "only");
    // The file starts with a zip signature but cannot be opened as an archive, so the pictures it
    // uses cannot be known.
    test::writeFile(path("Damaged.zpn"), "PK\x03\x04 not really a zip");
    // The same kind of copy is deleted in the test above. Here one unreadable neighbour stops the
    // whole call, even with an empty in-use set.
    EXPECT_TRUE(OrphanImages::deleteUnused(document, {copy}, {}).isEmpty());
    EXPECT_TRUE(exists(copy));
}

TEST_F(OrphanImagesTest, DeletingItemsRemovesTheirPictureWhenNothingElseShowsIt)
{
    // Two notes with pictures; the second picture is also the artboard theme's.
    const QString alone = picture("source/alone.png", "alone");
    // Both originals lie in a source folder of the user, apart from the copies made on opening.
    const QString shared = picture("source/shared.png", "shared");
    Json payload = Json::parse(R"({"keynotes": [{"id": "notes", "name": "Notes", "items": [
        {"id": "a", "name": "A", "slides": [{"id": "s", "elements": [{"id": "e", "type": "image", "imagePath": ""}]}]},
        {"id": "b", "name": "B", "slides": [{"id": "s", "elements": [{"id": "e", "type": "image", "imagePath": ""}]}]}
    ]}]})");
    payload["keynotes"][0]["items"][0]["slides"][0]["elements"][0]["imagePath"] = alone.toStdString();
    payload["keynotes"][0]["items"][1]["slides"][0]["elements"][0]["imagePath"] = shared.toStdString();
    Json config = Json::parse(R"({"artboardTheme": {"elements": [{"id": "t", "imagePath": ""}]}})");
    // The theme is stored in the config, not among the keynotes, so this use is found only if the
    // theme is searched too.
    config["artboardTheme"]["elements"][0]["imagePath"] = shared.toStdString();
    const QString document = path("Service.zps");
    test::writeDocument(document, payload, "service", config);

    auto session = open(document);
    // Opened, the pictures are copies extracted beside the document.
    const QString aloneCopy =
        QString::fromStdString(session->findItem("a")->slides[0].elements[0]["imagePath"].get<std::string>());
    const QString sharedCopy =
        QString::fromStdString(session->findItem("b")->slides[0].elements[0]["imagePath"].get<std::string>());
    // These are assertions because the deletion checks would prove nothing if the paths still
    // pointed at the originals or the copy had never been made.
    ASSERT_TRUE(aloneCopy.contains("/.zp_temp/")) << aloneCopy.toStdString();
    ASSERT_TRUE(exists(aloneCopy));
    // Item b and the theme must share one extracted copy. With two separate copies, the survival
    // of sharedCopy would say nothing about the theme's use.
    ASSERT_EQ(session->theme().artboardTheme.elements.value(0).imagePath, sharedCopy);

    session->controller<KeynotePanelController>().deleteItem("a");
    // After this the theme is the only remaining user of the shared picture.
    session->controller<KeynotePanelController>().deleteItem("b");
    // The disk is checked only once the session has settled, because cleaning up may still be
    // under way when deleteItem returns.
    ASSERT_TRUE(settle(*session));
    EXPECT_FALSE(exists(aloneCopy));
    EXPECT_TRUE(exists(sharedCopy));
    // The user's own files are never touched.
    EXPECT_TRUE(exists(alone));
    EXPECT_TRUE(exists(shared));
}

} // namespace
