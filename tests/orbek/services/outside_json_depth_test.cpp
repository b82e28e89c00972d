/*
 * Builds JSON texts of an exact nesting depth and hands them to the places that take JSON from
 * outside: document files, local records, stored preferences, window messages and dropped verses.
 * A table pairs a text maker with a check that turns each reader's own way of refusing (an
 * exception, a problem entry, an empty optional) into a bool. The test then expects depth 256 to
 * be taken and depths 257 and 100000 to be refused.
 */
#include "orbek/models/local_record.h"
#include "orbek/models/message_argument.h"
#include "orbek/models/stage_layout_config.h"
#include "orbek/models/stored_list.h"
#include "orbek/models/window_message_error.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/zp_file_service.h"

#include "support/temp_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

namespace orbek {
namespace {

// Text nested `depth` levels deep: `depth - inner` brackets around `core`, inside `prefix` and
// `suffix` that add `inner` levels of their own.
QByteArray nested(int depth, const QByteArray& prefix = {}, const QByteArray& suffix = {}, int inner = 0)
{
    // The wrapper's own levels count towards the depth. For depth 256 an object around the text
    // has inner 1 and leaves 255 brackets; the verse row has an array and an object, inner 2, and
    // leaves 254.
    const int brackets = depth - inner;
    return prefix + QByteArray(brackets, '[') + QByteArray(brackets, ']') + suffix;
}

QByteArray inObject(int depth)
{
    return nested(depth, "{\"a\":", "}", 1);
}

QByteArray zipWith(const char* name, const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close releases the archive's hold on the source. This extra reference keeps the buffer
    // alive so the finished bytes can be read out, and zip_source_free below gives it up.
    zip_source_keep(buffer);
    if (QByteArray(name) != "service.json")
        zip_file_add(za, "service.json", zip_source_buffer(za, "{}", 2, 0), 0);
    // The last argument 0 leaves the bytes with the caller and libzip reads them only in
    // zip_close, so `bytes` must stay alive until then.
    zip_file_add(za, name, zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
    zip_close(za);
    zip_source_open(buffer);
    QByteArray out;
    char chunk[4096];
    zip_int64_t n = 0;
    // zip_source_read gives 0 at the end and a negative number on failure; both end the loop.
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        out.append(chunk, n);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

// Each reader of outside JSON, given a text of a depth: whether it took the text as JSON.
struct Reader
{
    const char* name;
    std::function<QByteArray(int depth)> text;
    std::function<bool(const QByteArray& text)> accepts;
};

bool readsDocument(const QString& fileName, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(fileName);
    test::writeFile(file, bytes);
    try {
        // The result is dropped: coming back without an exception is what counts as accepted.
        ZpFileService::readSync(file);
        return true;
    } catch (const DocumentError& e) {
        // A refusal for another reason, such as a damaged archive, also returns false, but this
        // expectation then fails the test.
        EXPECT_TRUE(e.message().contains("nested deeper than 256 levels")) << e.message().toStdString();
        return false;
    }
}

bool noProblemSays(const QStringList& problems, const QString& text)
{
    for (const QString& problem : problems) {
        if (problem.contains(text))
            return false;
    }
    return true;
}

TEST(OutsideJsonDepthTest, EveryReaderRefusesNestingPastTheLimit)
{
    const Reader readers[] = {
        {"document payload", [](int d) { return zipWith("service.json", inObject(d)); },
         [](const QByteArray& t) { return readsDocument("a.zps", t); }},
        {"document manifest", [](int d) { return zipWith("manifest.json", inObject(d)); },
         [](const QByteArray& t) { return readsDocument("a.zps", t); }},
        {"document configuration", [](int d) { return zipWith("config.json", inObject(d)); },
         [](const QByteArray& t) { return readsDocument("a.zps", t); }},
        {"legacy document", inObject, [](const QByteArray& t) { return readsDocument("a.zp_service", t); }},
        {"local record", inObject,
         [](const QByteArray& t) {
             try {
                 local_record::decode(t);
                 return true;
             } catch (const Json::parse_error&) {
                 return false;
             }
         }},
        {"stage layout preference", [](int d) { return nested(d); },
         [](const QByteArray& t) {
             QStringList problems;
             StageLayoutConfig::fromJsonString(QString::fromUtf8(t), &problems);
             // Brackets alone are JSON but no stage layout, so other problems may be listed; just
             // the "not JSON" one counts as a refusal.
             return noProblemSays(problems, "not JSON");
         }},
        {"stored list preference", [](int d) { return nested(d); },
         [](const QByteArray& t) {
             QStringList problems;
             return stored_list::parseArray(QString::fromUtf8(t), &problems).has_value();
         }},
        {"window message argument", inObject,
         [](const QByteArray& t) {
             try {
                 // Json built from a std::string is a JSON string value, not a parsed tree, so the
                 // nested text arrives unparsed.
                 messageArgument(Json(t.toStdString()));
                 return true;
             } catch (const WindowMessageError&) {
                 return false;
             }
         }},
        {"dropped Bible verses", [](int d) { return nested(d, "[{\"reference\":\"John 3:16\",\"more\":", "}]", 2); },
         [](const QByteArray& t) { return SlideGridController::parseVerses(t).has_value(); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        // 256 and 257 pin the limit from both sides. The very deep text checks that a reader still
        // refuses in its normal way and does not run out of stack.
        EXPECT_TRUE(reader.accepts(reader.text(256)));
        EXPECT_FALSE(reader.accepts(reader.text(257)));
        EXPECT_FALSE(reader.accepts(reader.text(100000)));
    }
}

} // namespace
} // namespace orbek
