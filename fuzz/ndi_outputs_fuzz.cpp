// The stored NDI output lists ("ndi_outputs", "stage_ndi_outputs"): reading never throws, every
// output read is within the sender limits with an id of its own, and what is written reads back to
// the same outputs and the same text.
#include "orbek/models/ndi_output_config.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "ndi_outputs_fuzz: %s\n%s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QStringList problems;
    const QList<NdiOutputConfig> first = NdiOutputConfig::listFromJsonString(input, &problems);
    QSet<QString> ids;
    for (const NdiOutputConfig& o : first) {
        if (o.width < NdiOutputConfig::minSide || o.width > NdiOutputConfig::maxWidth ||
            o.height < NdiOutputConfig::minSide || o.height > NdiOutputConfig::maxHeight || o.fps < 1 ||
            o.fps > NdiOutputConfig::maxFps)
            fail("an output outside the sender limits was read", input);
        if (o.handle != 0)
            fail("an output was read running", input);
        if (ids.contains(o.id))
            fail("two outputs share an id", input);
        ids.insert(o.id);
    }

    const QString written = NdiOutputConfig::listToJsonString(first);
    QStringList again;
    const QList<NdiOutputConfig> second = NdiOutputConfig::listFromJsonString(written, &again);
    if (!again.isEmpty())
        fail("written text reads with problems", written);
    if (second != first)
        fail("written text reads as other outputs", written);
    if (NdiOutputConfig::listToJsonString(second) != written)
        fail("written text is not stable", written);
    return 0;
}
