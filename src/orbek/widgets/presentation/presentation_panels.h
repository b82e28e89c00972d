#pragma once

#include "orbek/services/presentation/presentation_key_map.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace orbek {

class PresentationSession;

// The panels of the presentation tab, each built by the part of the program that owns it. The tab
// asks for a panel on every build of its area; a panel that no part has registered is left empty.
class PresentationPanels
{
public:
    using Builder = std::function<QWidget*(PresentationSession& session, QWidget* parent)>;

    enum class Slot
    {
        keynotePanel, // keynote column, open
        keynotePanelCollapsed,
        slideGrid,
        savedVerseStrip, // shown only while the open item has saved verses
        preRollStrip,
        artboard,    // bottom tab "Artboard"
        inscription, // bottom tab "Inscription"
        tunora,      // bottom tab "Tunora"
        bibleColumn, // Bible column, open
        bibleColumnCollapsed,
        controllerPanel,     // body of the "Visualizer" floating panel
        controllerStreaming, // the controller panel's "Streaming" mode
        mediaLibrary,        // body of the "Media" floating panel
    };

    static PresentationPanels& instance();

    void set(Slot slot, Builder builder);
    bool has(Slot slot) const;
    // The registered panel, or nullptr when none is registered.
    QWidget* build(Slot slot, PresentationSession& session, QWidget* parent) const;
    // The registered panel, or an empty dark box where none is.
    QWidget* buildOrEmpty(Slot slot, PresentationSession& session, QWidget* parent) const;

    // Whether the saved-verse strip takes room: set by the Bible column's owner.
    std::function<bool(PresentationSession&)> savedVersesShown;
    // Operations of other parts of the tab that the frame's keys, toolbar and drop target call.
    std::function<void(PresentationSession&, int delta)> navigateSlide;
    // Key-map actions go to each handler in turn until one takes it (slide operations, element undo,
    // Quick Text each belong to their own part).
    std::vector<std::function<bool(PresentationSession&, PresentationKeyAction action)>> keyActionHandlers;
    std::function<void(PresentationSession&, const QString& payload)> importNotes;
    // The configuration file export and import (the canvas settings' buttons).
    std::function<void(PresentationSession&)> exportConfig;
    std::function<void(PresentationSession&)> importConfig;
    // The companion tab's key handler while it is shown; returns whether it took the key.
    std::function<bool(PresentationSession&, int key)> companionKey;
    // Fill in the key-map conditions they know (clipboard, element selection, in-place editing,
    // Quick Text shown); each part adds its own.
    std::vector<std::function<void(PresentationSession&, PresentationKeyContext& context)>> keyContextFillers;
    void fillKeyContext(PresentationSession& session, PresentationKeyContext& context) const;
    bool runKeyAction(PresentationSession& session, PresentationKeyAction action) const;

private:
    PresentationPanels() = default;
    std::map<Slot, Builder> m_builders;
};

} // namespace orbek
