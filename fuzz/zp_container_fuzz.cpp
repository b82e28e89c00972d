// Reads arbitrary bytes as a document file: a ZIP container, or a legacy JSON document. A
// documented read error is a normal outcome; a crash, a sanitizer report, memory beyond the reader's
// bounds, or a document that changes when it is written and read again is a fault.
#include "orbek/services/zp_container_reader.h"
#include "orbek/services/zp_file_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "zp_container_fuzz: %s\n", what);
    std::abort();
}

const QTemporaryDir& folder()
{
    static const QTemporaryDir dir;
    return dir;
}

bool sameDocument(const ZpFileData& a, const ZpFileData& b)
{
    return a.type == b.type && a.payload == b.payload && a.config == b.config && a.images == b.images &&
           a.media == b.media && a.otherEntries == b.otherEntries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Tighter bounds than the program's keep each run small; the logic is the same.
    ZpContainerReader::Limits limits;
    limits.maxJsonBytes = 8 * 1024 * 1024;
    limits.ratioAllowance = 16 * 1024 * 1024;
    limits.holdBytes = 4096;
    limits.spillFolder = folder().path();

    // Both kinds of document: the extension chooses the legacy type.
    const QString input = folder().filePath(size % 2 ? QStringLiteral("input.zps") : QStringLiteral("input.zpn"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write the input file");
    }
    std::optional<ZpFileData> read;
    try {
        read = ZpContainerReader::read(input, limits);
    } catch (const DocumentError&) {
        return 0;
    }

    const QString output = folder().filePath(QStringLiteral("output.zps"));
    try {
        ZpFileService::writeSync(output, *read);
    } catch (const DocumentError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a document that reads does not write");
    }
    // Written with indentation, a payload may grow past the tight bounds: read it back as the program would.
    ZpContainerReader::Limits ownFile;
    ownFile.spillFolder = folder().path();
    ZpFileData again = [&] {
        try {
            return ZpContainerReader::read(output, ownFile);
        } catch (const DocumentError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            fail("a written document does not read");
        }
    }();
    if (!sameDocument(*read, again))
        fail("read -> write -> read changed the document");
    return 0;
}
