/*
 * Stands in for the tab around the artboard: the canvas and the Quick Text controller call back
 * into one object, which answers from public fields that a test may change at any time. An edit
 * leaves the canvas through editCompleted and is saved into its slide, which the canvas finds by
 * id through the locator set in the constructor. Snapshots, auto-saves and image copies are only
 * counted or listed, so a test can check how often they were asked for.
 */
#pragma once

// A presentation tab in miniature for the artboard's tests: a keynote tree with one open item, the
// canvas wired to it as the session wires it (every completed edit saves the canvas into its slide
// and restarts the auto-save), and counters for what the artboard asked of the tab.

#include "orbek/models/keynote_folder.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/artboard_host.h"
#include "orbek/services/presentation/quick_text_controller.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace orbek::test {

// Point text measured without fonts: half an em per character, 1.4 em per line.
inline QSizeF fakeTextSize(const CanvasElement& e)
{
    // An empty element is measured by its placeholder, so it still gets a size: nine characters at
    // font size 100 give 450 by 140.
    const QString text = e.content.isEmpty() ? QStringLiteral("Type here") : e.content;
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    return QSizeF(double(longest) * e.fontSize * 0.5, double(lines.size()) * e.fontSize * 1.4);
}

class ArtboardTestHost : public ArtboardHost
{
public:
    // quick receives the host while theme, scale, font and the other fields declared after it are
    // not built yet, so it must not read them during its own construction.
    explicit ArtboardTestHost(bool fakeMeasure = true) : quick(*this)
    {
        folders.push_back(KeynoteFolder(QStringLiteral("notes"), QStringLiteral("Notes")));
        folders[0].items.push_back(KeynoteItem(QStringLiteral("item1"), QStringLiteral("Item")));
        // Points into the vector. Adding another item to this folder, or another folder, may move
        // the storage and leave the pointer dangling.
        item = &folders[0].items[0];
        // Searches each folder and item, not just the open one, and then the pre-roll slides. The
        // pointer holds only until the slide's vector grows.
        board.setSlideLocator([this](const QString& id) -> SlideData* {
            for (KeynoteFolder& folder : folders)
                for (KeynoteItem& it : folder.items)
                    for (SlideData& slide : it.slides)
                        if (slide.id == id)
                            return &slide;
            for (SlideData& slide : preRoll)
                if (slide.id == id)
                    return &slide;
            return nullptr;
        });
        board.setQuickTextScaleSource([this] { return scale; });
        if (fakeMeasure)
            board.setTextMeasurer(&fakeTextSize);
        // The slide must be written before the auto-save is asked for, so that the save finds the
        // edit in it.
        QObject::connect(&board, &ArtboardCanvas::editCompleted, [this] {
            ++edits;
            board.saveCanvasToSlide();
            triggerAutoSave();
        });
    }

    // The open item's slide with that id.
    SlideData* slide(const QString& id)
    {
        for (SlideData& s : item->slides)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    // The reference is good until the next addSlide, which may move the slides.
    SlideData& addSlide(SlideData slide)
    {
        item->slides.push_back(std::move(slide));
        return item->slides.back();
    }

    ArtboardCanvas& canvas() override { return board; }
    QuickTextController& quickText() override { return quick; }
    // Clearing itemOpen hides the item from the artboard, while tests can still look into it
    // through the item field.
    KeynoteItem* currentItem() override { return itemOpen ? item : nullptr; }
    bool hasSelectedSlide() const override { return !selectedSlideId.isEmpty(); }
    void selectOnlySlide(const QString& id) override { selectedSlideId = id; }
    void saveSlideSnapshot() override { ++slideSnapshots; }
    void triggerAutoSave() override { ++autoSaves; }
    QString copyImageToLocal(const QString& path) override
    {
        copiedImages.push_back(path);
        return path;
    }
    const ArtboardTheme& artboardTheme() const override { return theme; }
    int quickTextScale() const override { return scale; }
    QString defaultFont() const override { return font; }
    bool isSpaceHeld() const override { return spaceHeld; }
    // An unknown id yields a default-built state, not an error.
    ArtboardMediaState mediaState(const QString& id) const override { return media.value(id); }
    // Records the request as "id=path" and marks the player as present, so the next mediaState
    // reports it. The two flags and the number are ignored.
    void ensureMediaPlayer(const QString& id, const QString& path, bool, bool, double) override
    {
        ensured.push_back(id + QLatin1Char('=') + path);
        media[id].hasPlayer = true;
    }

    std::vector<KeynoteFolder> folders;
    // Found by the canvas's locator but not by slide(), which looks in the open item only.
    std::vector<SlideData> preRoll;
    KeynoteItem* item = nullptr;
    bool itemOpen = true;
    ArtboardCanvas board;
    QuickTextController quick;
    ArtboardTheme theme;
    int scale = 160;
    QString font = QStringLiteral("Noto Sans");
    bool spaceHeld = false;
    QString selectedSlideId;
    QHash<QString, ArtboardMediaState> media;
    QStringList ensured;
    QStringList copiedImages;
    int slideSnapshots = 0;
    int autoSaves = 0;
    int edits = 0;
};

} // namespace orbek::test
