// Stage layout text from the preference or a message: reading never fails, and what is written
// reads back to the same layout and the same text.
#include "orbek/models/stage_layout_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "stage_layout_fuzz: %s\n%s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // fromJsonString is documented never to throw: an exception here escapes and is reported.
    QStringList problems;
    const StageLayoutConfig first = StageLayoutConfig::fromJsonString(input, &problems);

    for (const StageBlockType type : kStageBlockTypes) {
        const QString name = stageBlockTypeName(type);
        if (std::none_of(first.blocks.cbegin(), first.blocks.cend(),
                         [&](const StageBlock& b) { return b.type == name; }))
            fail("a block type is missing after reading", input);
    }

    const QString written = first.toJsonString();
    QStringList again;
    const StageLayoutConfig second = StageLayoutConfig::fromJsonString(written, &again);
    if (!again.isEmpty())
        fail("written text reads with problems", written);
    if (!(second == first))
        fail("written text reads as another layout", written);
    if (second.toJsonString() != written)
        fail("written text is not stable", written);
    if (second.copy() != second)
        fail("copy differs", written);
    return 0;
}
