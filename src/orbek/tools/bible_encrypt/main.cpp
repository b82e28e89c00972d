// Makes an encrypted Bible file: bible_encrypt EXPORT.json OUT.enc. The export must be UTF-8 JSON; it
// is encrypted with the program's built-in Bible key and a random initialisation vector, written
// beside OUT and renamed over it.

#include "common/atomic_file.h"
#include "orbek/services/bible_crypto.h"
#include "orbek/utils/bible_text.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bible_encrypt EXPORT.json OUT.enc\n");
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QByteArray text = in.readAll();
    if (!orbek::isStrictUtf8(text)) {
        std::fprintf(stderr, "%s is not valid UTF-8\n", qPrintable(args.at(1)));
        return 1;
    }
    QByteArray iv(orbek::BibleCrypto::kIvBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(iv.data()), iv.size() / int(sizeof(quint32)));
    try {
        const QByteArray file = orbek::BibleCrypto(orbek::BibleCrypto::builtInKey()).encrypt(text, iv);
        QString reason;
        if (!orbek::AtomicFile::writeWhole(args.at(2), file, &reason)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.at(2)), qPrintable(reason));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
