/*
 * Converts between plain text and a file made of a 16-byte vector followed by AES-256-CBC blocks,
 * with one OpenSSL routine serving both directions. The constructor checks the key length and the
 * two public operations see to the vector's, because the routine hands OpenSSL bare pointers that
 * carry no length. Failures surface as BibleDataError, and the context is freed on those paths
 * too.
 */
#include "orbek/services/bible_crypto.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/models/bible_model.h"
#include "orbek/utils/bible_text.h"

#include <openssl/evp.h>

#include <QDebug>

#include <array>
#include <memory>

namespace orbek {

namespace {

// The built-in key, kept in four pieces and put together only when needed.
using KeyPart = std::array<unsigned char, 8>;
const KeyPart& k1()
{
    static const KeyPart part{0x4f, 0x72, 0x62, 0x8e, 0x1d, 0xc3, 0x57, 0x20};
    return part;
}
const KeyPart& k2()
{
    static const KeyPart part{0x9a, 0x36, 0xe1, 0x0b, 0x74, 0xd8, 0x2c, 0xb5};
    return part;
}
const KeyPart& k3()
{
    static const KeyPart part{0x63, 0xf0, 0x18, 0xa7, 0x5e, 0x49, 0xcd, 0x92};
    return part;
}
const KeyPart& k4()
{
    static const KeyPart part{0x07, 0xbb, 0x6a, 0x31, 0xe4, 0x85, 0xf9, 0x5c};
    return part;
}

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray run(bool encrypt, const QByteArray& key, const QByteArray& iv, const char* data, qsizetype size)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw BibleDataError("no cipher context");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw BibleDataError("the cipher could not be set up");
    // Padding adds 1 to 16 bytes when encrypting: 30 bytes become 32, and 32 become 48. The spare
    // block covers the largest case.
    QByteArray out(size + 16, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(data), int(size)) != 1)
        throw BibleDataError("the Bible file could not be decrypted");
    int last = 0;
    // The padding is checked here. A wrong key can still pass by chance, which leaves the UTF-8
    // check in decrypt to catch it.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        throw BibleDataError("the Bible file could not be decrypted (wrong key or damaged file)");
    out.truncate(written + last);
    return out;
}

} // namespace

BibleCrypto::BibleCrypto(QByteArray key) : m_key(std::move(key))
{
    if (m_key.size() != kKeyBytes)
        throw BibleDataError("a Bible key is 32 bytes");
}

QByteArray BibleCrypto::builtInKey()
{
    QByteArray key;
    key.reserve(kKeyBytes);
    // The order of the pieces is part of the key; four times 8 bytes give the 32 the constructor
    // demands.
    for (const KeyPart* part : {&k1(), &k2(), &k3(), &k4()})
        key.append(reinterpret_cast<const char*>(part->data()), qsizetype(part->size()));
    return key;
}

BibleCrypto BibleCrypto::fromPrefs(Prefs& prefs)
{
    const QString text = prefs.getString(QLatin1String(kKeyPref)).trimmed();
    if (!text.isEmpty()) {
        const QByteArray hex = text.toLatin1();
        const QByteArray key = QByteArray::fromHex(hex);
        // fromHex skips what is not hex; only a clean 64-digit value counts.
        if (hex.size() == 2 * kKeyBytes && key.size() == kKeyBytes && key.toHex() == hex.toLower())
            return BibleCrypto(key);
        qCWarning(lcBible).noquote() << QStringLiteral("The setting %1 is not 64 hex digits; the built-in key is used")
                                            .arg(QLatin1String(kKeyPref));
    }
    return BibleCrypto(builtInKey());
}

QByteArray BibleCrypto::decrypt(const QByteArray& file) const
{
    if (file.size() < kIvBytes)
        throw BibleDataError("the Bible file is shorter than its 16-byte header");
    const qsizetype cipherSize = file.size() - kIvBytes;
    // Padding makes even an empty text one block long, so a file of the vector alone is refused. A
    // 48-byte file holds two blocks; a 40-byte one leaves 24 bytes and fails.
    if (cipherSize == 0 || cipherSize % 16 != 0)
        throw BibleDataError("the Bible file's ciphertext is not a whole number of blocks");
    QByteArray text = run(false, m_key, file.first(kIvBytes), file.constData() + kIvBytes, cipherSize);
    if (!isStrictUtf8(text))
        throw BibleDataError("the Bible text is not valid UTF-8");
    return text;
}

QByteArray BibleCrypto::encrypt(const QByteArray& text, const QByteArray& iv) const
{
    if (iv.size() != kIvBytes)
        throw BibleDataError("the initialisation vector is 16 bytes");
    // The vector goes in front unencrypted, where decrypt reads it back.
    return iv + run(true, m_key, iv, text.constData(), text.size());
}

} // namespace orbek
