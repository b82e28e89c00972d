/*
 * Writes small files into a temporary folder and checks that LibraryPicture::load judges them by
 * their bytes, whatever their names say. A table pairs a file name and its contents with either
 * the expected extension or a part of the refusal message. Accepted pictures go on to both object
 * name builders, which must carry the detected extension. Refusals, and a path with no file, must
 * surface as LibraryPicture::Error.
 */
#include "orbek/services/library_picture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

QByteArray encoded(const char* format)
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(LibraryPicture, TheContentDecidesTheKindAndTheNameComesFromNothingLocal)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* file;
        QByteArray bytes;
        const char* extension; // nullptr: refused
        const char* message;
    };
    // The huge row begins with a valid PNG and adds maxBytes zeros, so it passes the limit by
    // exactly the length of that PNG, and its size is what must refuse it.
    const QList<Case> cases{
        {"photo.png", encoded("PNG"), "png", nullptr},
        {"photo.png", encoded("JPG"), "jpg", nullptr}, // a JPEG behind a PNG name
        {"noext", encoded("BMP"), "bmp", nullptr},
        {"script.png", "#!/bin/sh\necho hi\n", nullptr, "not a PNG, JPEG"},
        {"page.jpg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr, "not a PNG, JPEG"},
        {"empty.png", "", nullptr, "empty"},
        {"huge.png", encoded("PNG") + QByteArray(LibraryPicture::maxBytes, '\0'), nullptr, "larger than 5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile file(path);
        // Two rows use photo.png, so the second one empties the file before its JPEG bytes replace
        // the PNG.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        if (!c.extension) {
            try {
                LibraryPicture::load(path);
                // Reached when load returns without throwing; otherwise an accepted file would
                // pass unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const LibraryPicture::Error& error) {
                EXPECT_TRUE(error.message().contains(QLatin1String(c.message))) << error.message().toStdString();
            }
            continue;
        }
        const LibraryPicture picture = LibraryPicture::load(path);
        EXPECT_EQ(picture.extension(), QLatin1String(c.extension));
        EXPECT_EQ(picture.bytes(), c.bytes);
        const QString unique = picture.uniqueObjectName(1700000000123);
        EXPECT_TRUE(
            QRegularExpression("^1700000000123_[0-9a-f-]{36}\\." + picture.extension() + "$").match(unique).hasMatch())
            << unique.toStdString();
        EXPECT_NE(unique, picture.uniqueObjectName(1700000000123)) << "two uploads in one millisecond differ";
        EXPECT_EQ(picture.prefixedObjectName("avatar_", 42), "avatar_42." + picture.extension());
    }
    EXPECT_THROW(LibraryPicture::load(dir.filePath("missing.png")), LibraryPicture::Error);
}
