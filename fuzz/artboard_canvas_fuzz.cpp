// libFuzzer entry point for the artboard canvas: stored element maps from the input are loaded onto a
// canvas, then the input drives a run of canvas operations (commands, layers, typing, history,
// saving and reloading). After each step the canvas must hold: unique ids, one controller per
// element bound to it, at most 20 undo steps; and a save followed by a load gives back the same maps
// (the unreadable ones untouched at their places).
//
// Run it with scripts/fuzz.sh 300 artboard_canvas_fuzz.

#include "common/json_parse.h"
#include "orbek/services/presentation/artboard_canvas.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orbek;

namespace {

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int number(int below) { return below <= 0 ? 0 : int(byte()) % below; }
    double real() { return (int(byte()) - 128) * 7.5; }
    QString text()
    {
        const int n = number(12);
        QString s;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = byte();
            s += b < 16 ? QChar(0xD83D) : b < 24 ? QChar(u'\n') : QChar(u'a' + b % 26); // lone surrogates too
        }
        return s;
    }
};

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "canvas invariant broken: %s\n", what);
        std::abort();
    }
}

void checkCanvas(const ArtboardCanvas& canvas)
{
    QSet<QString> ids;
    for (const CanvasElement* e : canvas.elements()) {
        check(!ids.contains(e->id), "ids are unique");
        ids.insert(e->id);
        const RichTextEditingController* controller = canvas.textController(e->id);
        check(controller && controller->element() == e, "each element has its own controller");
    }
    check(canvas.textControllerCount() == canvas.elementCount(), "no controller without an element");
    check(canvas.undoDepth() <= ArtboardCanvas::kHistoryDepth, "history depth");
    if (canvas.editingElementId())
        check(canvas.element(*canvas.editingElementId()) != nullptr, "the element in editing is on the canvas");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "artboard_canvas_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    // The input up to the first zero byte is the slide's element list; the rest drives the operations.
    size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    Json maps;
    try {
        maps = json::parse(std::string_view(reinterpret_cast<const char*>(data), split));
    } catch (const std::exception&) {
        return 0;
    }
    if (!maps.is_array())
        return 0;
    SlideData slide(QStringLiteral("s"), QStringLiteral("text"), QStringLiteral("label"));
    for (const Json& map : maps)
        slide.elements.push_back(map);
    SlideData other(QStringLiteral("t"), QStringLiteral("Other"), QString());

    ArtboardCanvas canvas;
    canvas.setSlideLocator([&](const QString& id) {
        return id == slide.id ? &slide : id == other.id ? &other : nullptr;
    });
    canvas.loadSlideToCanvas(slide);
    checkCanvas(canvas);

    Input in{data, size, split + 1};
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const int n = canvas.elementCount();
        auto someId = [&] { return n == 0 ? QStringLiteral("none") : canvas.elementAt(in.number(n))->id; };
        switch (in.number(22)) {
        case 0:
            canvas.selectOnly(someId());
            break;
        case 1:
            canvas.setSelection({someId(), someId(), someId()});
            break;
        case 2:
            canvas.align(ArtboardCanvas::Align(in.number(6)));
            break;
        case 3:
            canvas.alignToArtboard(ArtboardCanvas::Align(in.number(6)));
            break;
        case 4:
            canvas.distribute(in.number(2) ? Qt::Horizontal : Qt::Vertical);
            break;
        case 5:
            canvas.restack(ArtboardCanvas::Restack(in.number(4)));
            break;
        case 6:
            canvas.copyElement();
            break;
        case 7:
            canvas.cutElement();
            break;
        case 8:
            canvas.pasteElement();
            break;
        case 9:
            canvas.duplicateSelectedOnCanvas();
            break;
        case 10:
            canvas.deleteSelectedElement();
            break;
        case 11:
            canvas.createTextElement(QPointF(in.real(), in.real()), QSizeF(in.real(), in.real()));
            break;
        case 12:
            canvas.moveLayer(in.number(n + 2) - 1, in.number(n + 2) - 1);
            break;
        case 13:
            canvas.toggleVisibility(someId());
            break;
        case 14:
            canvas.deleteElement(someId());
            break;
        case 15:
            canvas.beginEditing(someId());
            break;
        case 16:
            if (const auto& editing = canvas.editingElementId())
                canvas.applyTextChange(*editing, in.text(), in.number(16) - 2);
            break;
        case 17:
            canvas.undo();
            break;
        case 18:
            canvas.redo();
            break;
        case 19:
            canvas.deselectAll();
            break;
        case 20:
            canvas.loadSlideToCanvas(in.number(2) ? slide : other);
            break;
        case 21: {
            // A save and a load give back the same canvas.
            canvas.saveCanvasToSlide();
            if (canvas.editingSlideId() == slide.id) {
                const ArtboardCanvas::Snapshot before = canvas.snapshot();
                const std::vector<Json> saved = slide.elements;
                canvas.loadSlideToCanvas(slide);
                check(canvas.snapshot() == before, "a saved canvas loads back the same");
                canvas.saveCanvasToSlide();
                check(slide.elements == saved, "saving again writes the same maps");
            }
            break;
        }
        }
        checkCanvas(canvas);
    }
    // Every unreadable map of the input is still in the slide after a final save.
    canvas.saveCanvasToSlide();
    for (const Json& map : maps)
        if (!CanvasElement::tryFromMap(map) && canvas.editingSlideId() == slide.id)
            check(std::find(slide.elements.begin(), slide.elements.end(), map) != slide.elements.end(),
                  "an unreadable map is kept");
    return 0;
}
