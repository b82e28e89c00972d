/*
 * Holds the text of a quick-entry field and, on submit, turns it into slide text. With no slide
 * open on the canvas, submit() appends a new slide to the host's current item and loads it;
 * otherwise it adds the text to the open slide. Both paths clear and hide the field before
 * emitting changed(), then queue an auto-save.
 */
#include "orbek/services/presentation/quick_text_controller.h"

#include "common/unique_id.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/artboard_host.h"

namespace orbek {

QuickTextController::QuickTextController(ArtboardHost& host, QObject* parent) : QObject(parent), m_host(host) {}

void QuickTextController::setShown(bool shown)
{
    // A repeated call does nothing, so showing an already shown field keeps its half-typed text.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        m_text.clear();
    emit changed();
    // Comes after changed(), so directly connected views have already updated when focus is
    // requested.
    if (shown)
        emit focusRequested();
}

void QuickTextController::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QString QuickTextController::labelFor(const QString& text)
{
    if (text.size() <= kLabelLength)
        return text;
    // QString counts UTF-16 units, so an emoji takes two; if the cut falls between them, the label
    // keeps one unit fewer before the dots.
    qsizetype n = kLabelLength;
    if (text.at(n - 1).isHighSurrogate()) // never half a character
        --n;
    return text.left(n) + QStringLiteral("...");
}

// Returns false for blank text or when there is no item to hold a new slide; the typed text and
// the field then stay as they were.
bool QuickTextController::submit()
{
    const QString text = m_text.trimmed();
    if (text.isEmpty())
        return false;
    ArtboardCanvas& canvas = m_host.canvas();
    if (!canvas.editingSlideId()) {
        KeynoteItem* item = m_host.currentItem();
        if (!item)
            return false;
        // Must run before the append, so the snapshot is taken without the new slide.
        m_host.saveSlideSnapshot();
        Json element = Json::object();
        element["id"] = "elem_1";
        element["px"] = 0.0;
        element["py"] = 0.0;
        element["sw"] = 1920.0;
        element["sh"] = 1080.0;
        element["content"] = json::toStd(text);
        element["type"] = "text";
        element["isAreaText"] = true;
        element["isVisible"] = true;
        element["fitToBox"] = true;
        element["fontSize"] = double(m_host.quickTextScale());
        element["textColor"] = 0xFFFFFFFFu;
        element["fontFamily"] = json::toStd(m_host.defaultFont());
        element["isBold"] = true;
        element["isItalic"] = false;
        element["isUnderline"] = false;
        element["textAlign"] = "center";
        SlideData slide(UniqueId::make(QStringLiteral("slide_")), text, labelFor(text), SlideData::defaultColor,
                        SlideData::defaultSlideType, 0, QString(), {element});
        // Copied first, because the move below empties the local slide.
        const QString slideId = slide.id;
        item->slides.push_back(std::move(slide));
        m_host.selectOnlySlide(slideId);
        m_text.clear();
        m_shown = false;
        emit changed();
        canvas.loadSlideToCanvas(item->slides.back());
    } else {
        canvas.addFullArtboardText(text, m_host.quickTextScale(), m_host.defaultFont());
        m_text.clear();
        m_shown = false;
        emit changed();
    }
    m_host.triggerAutoSave();
    return true;
}

} // namespace orbek
