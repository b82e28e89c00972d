// The note editor's per-keystroke work on a long sermon note: moving 300 ranges after one typed
// character (onTextChanged), and styling the whole note (the styled runs, and drawing them into the
// editor's document).
#include "orbek/utils/rich_note_controller.h"
#include "orbek/widgets/presentation/inscription/note_editor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

using namespace orbek;

namespace {

// Times a note controller on a synthetic note of fixed length and range count, so runs can be
// compared. longNote makes the text and loadRanges fills a controller with it; each benchmark then
// repeats one step on that controller: an edit, the building of runs, or the restyling of a
// document.
constexpr int kLength = 20000;
constexpr int kRanges = 300;

QString longNote()
{
    QString text;
    const QString line = QStringLiteral("Grace and peace to you from God our Father and the Lord Jesus Christ. ");
    // The sentence has 70 characters, so a line break comes before every tenth one. The loop
    // overshoots and the result is cut to the exact length.
    while (text.size() < kLength)
        text += text.size() % 700 < 70 ? QStringLiteral("\n") + line : line;
    return text.left(kLength);
}

// 150 formats and 150 highlights spread over the note, without overlaps.
void loadRanges(RichNoteController& c, const QString& text)
{
    std::vector<FormatRange> formats;
    std::vector<SlideHighlight> highlights;
    // The step is 20000 / 300 = 66 and a range covers 33, which leaves gaps of 33. The last range
    // ends at 19767, inside the note.
    const int step = kLength / kRanges;
    static const QString types[] = {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("strikethrough"),
                                    QStringLiteral("scripture")};
    for (int i = 0; i < kRanges; ++i) {
        const int start = i * step;
        // Only even i get here; without the halving, i % 4 would give just 0 and 2 and leave two
        // types unused.
        if (i % 2 == 0)
            formats.push_back({start, start + step / 2, types[(i / 2) % 4]});
        else
            highlights.push_back({QStringLiteral("slide_%1").arg(i), start, start + step / 2, 0xFF0D47A1u, QString()});
    }
    c.load(text, std::move(formats), std::move(highlights));
}

void BM_OnTextChanged(benchmark::State& state)
{
    const QString text = longNote();
    RichNoteController c;
    loadRanges(c, text);
    QString typed = text;
    // Position 10000 lies in the gap between the ranges 9966 to 9999 and 10032 to 10065, so the
    // 148 ranges after it have to move.
    typed.insert(kLength / 2, QLatin1Char('x'));
    bool forward = true;
    for (auto _ : state) {
        // Alternately type and delete one character in the middle of the note.
        const QString& next = forward ? typed : text;
        c.setValue(next, kLength / 2 + 1, kLength / 2 + 1);
        c.onTextChanged(next);
        forward = !forward;
    }
    // Reads 300 as long as no range was lost during the edits.
    state.counters["ranges"] = double(c.formats().size() + c.highlights().size());
}
BENCHMARK(BM_OnTextChanged)->Unit(benchmark::kMicrosecond);

void BM_BuildTextSpan(benchmark::State& state)
{
    RichNoteController c;
    loadRanges(c, longNote());
    for (auto _ : state)
        benchmark::DoNotOptimize(c.buildTextSpan());
}
BENCHMARK(BM_BuildTextSpan)->Unit(benchmark::kMicrosecond);

void BM_StyleWholeDocument(benchmark::State& state)
{
    RichNoteController c;
    const QString text = longNote();
    loadRanges(c, text);
    QTextDocument document;
    document.setPlainText(text);
    // Declared last, so it is destroyed before the document and controller it was given.
    NoteRunHighlighter highlighter(&document, c);
    for (auto _ : state)
        highlighter.refresh();
}
BENCHMARK(BM_StyleWholeDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
