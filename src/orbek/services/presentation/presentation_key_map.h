#pragma once

#include <QString>
#include <Qt>

namespace orbek {

// What the presentation tab does with a key press that no focused control took.
enum class PresentationKeyAction
{
    none,
    undo,
    redo,
    toggleQuickText,
    hideQuickText,
    addEmptySlide,
    duplicateSlides,
    cutSlides,
    copySlides,
    pasteSlides,
    deleteSlides,
};

// The tab's state as far as its key map looks at it.
struct PresentationKeyContext
{
    bool textFieldFocused = false;
    bool quickTextShown = false;
    bool itemOpen = false;
    bool elementSelected = false;
    bool elementEditing = false;
    bool slidesSelected = false;
    bool slideClipboardEmpty = true;
    bool autoRepeat = false; // the key is held and the system repeats it
};

// The tab key map: the first matching row wins. Ctrl means a Control key is held; Shift is
// looked at only for Z; other modifiers are ignored. A held key never repeats deleting, cutting,
// pasting or duplicating slides.
PresentationKeyAction mapPresentationKey(int key, Qt::KeyboardModifiers modifiers,
                                         const PresentationKeyContext& context);

// Keys passed on to the companion tab's handler when no row matched: arrows up and down, page up
// and down, Home, End.
bool isCompanionNavigationKey(int key);

// Whether the keynote column takes a dropped text: a notes document other than the tab's own, or
// a "cloudnote:" payload.
bool acceptsNotesDrop(const QString& payload, const QString& ownFilePath);

// "Off" at 0 ms, else seconds with one decimal and "s" (500 gives "0.5s").
QString fadeLabel(int milliseconds);

} // namespace orbek
