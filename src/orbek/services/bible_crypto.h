#pragma once

#include <QByteArray>

namespace orbek {

class Prefs;

// Bible files (.enc): a 16-byte initialisation vector followed by the export's UTF-8 text,
// AES-256-CBC with PKCS7 padding. The key is the setting kKeyPref (64 hex digits) and otherwise the
// program's built-in key; it is never logged.
class BibleCrypto
{
public:
    static constexpr const char* kKeyPref = "bible_decryption_key";
    static constexpr int kKeyBytes = 32;
    static constexpr int kIvBytes = 16;

    // key must be kKeyBytes long.
    explicit BibleCrypto(QByteArray key);

    // The key of this installation: the setting when it holds 32 bytes in hex, else the built-in key.
    static BibleCrypto fromPrefs(Prefs& prefs);
    static QByteArray builtInKey();

    // The export text of an .enc file, checked to be well-formed UTF-8. Throws BibleDataError for a
    // file shorter than the vector, a ciphertext that is not whole blocks, a wrong key or bad
    // padding, or malformed UTF-8.
    QByteArray decrypt(const QByteArray& file) const;

    // An .enc file of text with the given vector (kIvBytes long); for the tools that make Bible files.
    QByteArray encrypt(const QByteArray& text, const QByteArray& iv) const;

private:
    QByteArray m_key;
};

} // namespace orbek
