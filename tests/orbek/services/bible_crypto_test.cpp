/*
 * Checks how Bible files are encrypted: a file starts with its 16-byte IV, and whole 16-byte
 * blocks follow. Decrypting with the same key must return the exact bytes, while damage or another
 * key must end in BibleDataError and not in garbled text. The last test then shows which key the
 * preferences select.
 */
#include "orbek/services/bible_crypto.h"

#include "common/prefs.h"
#include "orbek/models/bible_model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {
const QByteArray kTestKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QByteArray kIv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
} // namespace

TEST(BibleCrypto, RoundTripAndTheLayoutOfAFile)
{
    const BibleCrypto crypto(kTestKey);
    const QByteArray text = QString::fromUtf16(u"{\"versions\": []} \u201Cok\u201D").toUtf8();
    const QByteArray file = crypto.encrypt(text, kIv);
    EXPECT_EQ(file.first(16), kIv);
    EXPECT_EQ((file.size() - 16) % 16, 0);
    EXPECT_EQ(crypto.decrypt(file), text);
    EXPECT_EQ(BibleCrypto::builtInKey().size(), 32);
    EXPECT_NE(BibleCrypto::builtInKey(), kTestKey);
}

TEST(BibleCrypto, DamagedFilesAndWrongKeysFail)
{
    const BibleCrypto crypto(kTestKey);
    const QByteArray file = crypto.encrypt("{\"versions\": []}", kIv);
    // These bytes encrypt and decrypt without trouble, but 0xC3 needs a continuation byte and 0x28
    // is none, so the UTF-8 check has to refuse them.
    const QByteArray notUtf8 = crypto.encrypt(QByteArray("\xC3\x28 broken", 9), kIv);
    QByteArray flipped = file;
    flipped[flipped.size() - 1] = char(flipped.at(flipped.size() - 1) ^ 0x5A);
    // In order: empty, shorter than the IV, an IV with no data, one byte missing, one too many, a
    // changed last byte, and text that is not UTF-8.
    const QByteArray bad[] = {
        QByteArray(), file.first(15), kIv, file.first(file.size() - 1), file + "x", flipped, notUtf8,
    };
    for (const QByteArray& bytes : bad)
        EXPECT_THROW(crypto.decrypt(bytes), BibleDataError) << bytes.size();
    EXPECT_THROW(BibleCrypto(BibleCrypto::builtInKey()).decrypt(file), BibleDataError) << "the wrong key";
    // A key of the wrong length is refused by the constructor, before any data is seen.
    EXPECT_THROW(BibleCrypto(QByteArray(31, 'k')), BibleDataError);
}

TEST(BibleCrypto, TheKeyIsASettingWithTheBuiltInKeyAsDefault)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    const QByteArray sample = "{\"versions\": []}";
    // Each sample opens only with its own key, so a successful decrypt tells which key fromPrefs
    // picked.
    const QByteArray builtIn = BibleCrypto(BibleCrypto::builtInKey()).encrypt(sample, kIv);
    const QByteArray custom = BibleCrypto(kTestKey).encrypt(sample, kIv);

    EXPECT_EQ(BibleCrypto::fromPrefs(prefs).decrypt(builtIn), sample);
    // The hex digits may be upper case.
    prefs.setString(BibleCrypto::kKeyPref, QString::fromLatin1(kTestKey.toHex().toUpper()));
    EXPECT_EQ(BibleCrypto::fromPrefs(prefs).decrypt(custom), sample);
    // A setting that is not 32 bytes of hex leaves the built-in key in force.
    for (const char* broken : {"abc", "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                               "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00"}) {
        // The values are too short, the right length with two characters that are not hex, and one
        // byte too long.
        prefs.setString(BibleCrypto::kKeyPref, broken);
        EXPECT_EQ(BibleCrypto::fromPrefs(prefs).decrypt(builtIn), sample) << broken;
    }
}
