// Reads arbitrary JSON text with each of the five keynotes readers. A documented read error is a
// normal outcome; a crash, a sanitizer report or a tree that changes when it is written and read
// again is a fault.
#include "common/json_parse.h"
#include "orbek/models/keynotes_json.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what, KeynoteSource source, const Json& written)
{
    std::fprintf(stderr, "keynotes_fuzz: %s (source %d)\nwritten: %s\n", what, int(source),
                 written.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::abort();
}

// What an import reader gives when it reads back a tree it made: the same tree, its ids made
// again from the import base (every written folder has items, so positions do not shift).
KeynotesReadResult reimported(const KeynotesReadResult& tree, const QString& base)
{
    KeynotesReadResult expected = tree;
    for (std::size_t i = 0; i < expected.folders.size(); ++i) {
        KeynoteFolder& folder = expected.folders[i];
        const QString prefix = base + "_" + QString::number(i);
        folder.id = prefix;
        for (KeynoteItem& item : folder.items) {
            item.id = prefix + "_" + item.id;
            for (SlideData& slide : item.slides)
                slide.id = prefix + "_" + slide.id;
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json input;
    try {
        input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Json::exception&) {
        return 0; // not JSON
    }

    const KeynoteSource sources[] = {KeynoteSource::cloudService, KeynoteSource::serviceDocument,
                                     KeynoteSource::notesDocument, KeynoteSource::notesImport,
                                     KeynoteSource::cloudNoteImport};
    for (KeynoteSource source : sources) {
        const QString base = KeynotesJson::importPrefix(source) + "1700000000000";
        KeynotesReadResult tree;
        try {
            tree = KeynotesJson::read(input, source, base);
        } catch (const JsonTypeError&) {
            continue;
        } catch (const JsonMissingKeyError&) {
            continue;
        }

        // Through text, as a document or the backend stores it.
        const Json written = KeynotesJson::build(tree.folders, tree.savedVerses);
        const Json stored = Json::parse(written.dump(2));
        if (stored != written)
            fail("written JSON does not survive its own text", source, written);

        KeynotesReadResult again;
        try {
            again = KeynotesJson::read(stored, source, base);
        } catch (const std::exception& e) {
            fail(e.what(), source, written);
        }
        const KeynotesReadResult expected = KeynotesJson::isImport(source) ? reimported(tree, base) : tree;
        if (!(again == expected))
            fail("read -> write -> read changed the tree", source, written);
        if (KeynotesJson::build(again.folders, again.savedVerses) !=
            KeynotesJson::build(expected.folders, expected.savedVerses))
            fail("equal trees wrote different JSON", source, written);
    }
    return 0;
}
