// Element maps from anywhere (documents, imports, live messages): the strict reader may reject a
// map, but never crash; the tolerant reader never throws; what is read writes back to a map that
// reads as the same element; and the span operations keep their promises on whatever spans were
// stored.

#include "common/json_parse.h"
#include "orbek/models/canvas_element.h"
#include "orbek/utils/rich_text_spans.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "element_map_fuzz: %s\n", what);
    std::abort();
}

// The format stores outline, shadow and media settings only while they are in use, so a read
// element whose outline is off forgets its outline colour on the way through a map: that is the
// format, not a fault. Everything else must come back as it was read.
CanvasElement withoutUnstoredSettings(CanvasElement e)
{
    const CanvasElement defaults(e.id, e.isAreaText, e.position, e.size);
    if (!e.strokeEnabled) {
        e.strokeColor = defaults.strokeColor;
        e.strokeWidth = defaults.strokeWidth;
    }
    if (!e.shadowEnabled) {
        e.shadowColor = defaults.shadowColor;
        e.shadowOpacity = defaults.shadowOpacity;
        e.shadowAngle = defaults.shadowAngle;
        e.shadowDistance = defaults.shadowDistance;
        e.shadowSpread = defaults.shadowSpread;
        e.shadowSize = defaults.shadowSize;
    }
    if (!e.isMedia()) {
        e.mediaLoop = defaults.mediaLoop;
        e.mediaVolume = defaults.mediaVolume;
    }
    return e;
}

void checkSpanOperations(const CanvasElement& read, std::size_t seed)
{
    const qint64 length = read.content.size();
    auto pick = [&](int shift) { return qint64((seed >> shift) % std::size_t(length + 3)) - 1; };
    const qint64 a = pick(0);
    const qint64 b = pick(11);

    CanvasElement e = read;
    const auto runs = richtext::buildTextSpans(e, e.computedStyle());
    QString joined;
    for (const auto& run : runs)
        joined += run.text;
    if (!e.content.isEmpty() && joined != e.content)
        fail("runs do not give back the text");

    richtext::isRangeBold(e, a, b);
    richtext::isRangeItalic(e, b, a);
    richtext::applyFormatToRange(e, a, b, {.bold = (seed & 1) != 0, .color = quint32(seed)});
    // An empty or negative range changes nothing, stored spans stay as they came.
    for (std::size_t i = 0; a >= 0 && a < b && i < e.richSpans.size(); ++i) {
        const RichSpan& s = e.richSpans[i];
        if (s.start >= s.end || s.overridesNothing())
            fail("formatting left an empty span or one that overrides nothing");
        if (i > 0 && e.richSpans[i - 1].start > s.start)
            fail("formatting left the spans unsorted");
    }

    // An edit that changes something keeps only spans that are not empty and not negative; no
    // edit (both counts 0, or negative arguments) leaves stored spans as they came.
    CanvasElement edited = read;
    const qint64 deleted = pick(22) % 4;
    const qint64 inserted = pick(33) % 4;
    richtext::adjustSpansForEdit(edited, a, deleted, inserted);
    const bool edit = a >= 0 && deleted >= 0 && inserted >= 0 && deleted + inserted > 0;
    for (const RichSpan& s : edited.richSpans) {
        if (edit && (s.start < 0 || s.start >= s.end))
            fail("an edit kept an empty or negative span");
    }

    CanvasElement typed = read;
    QString newText = read.content;
    newText.remove(std::max<qint64>(a, 0), (seed >> 40) % 3);
    newText.insert(std::max<qint64>(std::min(b, qint64(newText.size())), 0), QString((seed >> 50) % 3, QChar('x')));
    richtext::adjustSpansForEdit(typed, read.content, newText, b);
    for (const RichSpan& s : typed.richSpans) {
        if (newText.size() != read.content.size() && (s.start < 0 || s.start >= s.end))
            fail("a text change kept an empty or negative span");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Json map = json::parseOrDiscarded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (map.is_discarded())
        return 0; // not JSON: the documented parse error

    std::optional<CanvasElement> tolerant;
    QString error;
    try {
        tolerant = CanvasElement::tryFromMap(map, &error);
    } catch (...) {
        fail("the tolerant reader threw");
    }

    std::optional<CanvasElement> strict;
    try {
        strict = CanvasElement::fromMap(map);
    } catch (const JsonTypeError&) {
    }
    if (strict.has_value() != tolerant.has_value())
        fail("the two readers disagree");
    if (!strict) {
        if (error.isEmpty())
            fail("a refused map came without an error text");
        return 0;
    }
    if (!(*strict == *tolerant))
        fail("the two readers read different elements");

    const Json written = strict->toMap();
    CanvasElement again = CanvasElement::fromMap(written); // must not throw: we wrote it
    if (!(again == withoutUnstoredSettings(*strict)))
        fail("read -> write -> read changed the element");
    if (again.toMap() != written)
        fail("the second write differs from the first");

    const std::size_t seed = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
    checkSpanOperations(*strict, seed);
    return 0;
}
