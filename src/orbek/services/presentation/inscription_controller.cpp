/*
 * Keeps the note of the open item in step with the item's stored fields, with the slides linked to
 * it and with the co-pilot server. m_note is the working copy: loadOpenItem fills it from the
 * item, and the editing methods change it, copy the result back into the item and ask for an
 * auto-save. A highlight ties a range of the note to a slide id, so typing inside it rewrites that
 * slide through syncHighlightsToSlides. Several commands call loadOpenItem first, because m_note
 * may still hold the text of an item shown earlier. Spell checking, the sermon fields and file
 * import work on the same note and item.
 */
#include "orbek/services/presentation/inscription_controller.h"

#include "common/log_categories.h"
#include "orbek/models/canvas_element.h"
#include "orbek/services/companion/copilot_server.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/inscription_import.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_artboard_host.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/rich_text_editing_controller.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_ids.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/utils/sermon_keywords.h"
#include "orbek/utils/spell_checker.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace orbek {

namespace {

const QString scripturalType = QStringLiteral("scriptural");

// A text of 30 characters stays whole; one of 31 becomes its first 30 and three dots, so a label
// never exceeds 33 characters.
QString labelFor(const QString& text)
{
    return text.size() <= 30 ? text : text.left(30) + QStringLiteral("...");
}

bool isWordChar(QChar c)
{
    const ushort u = c.unicode();
    // Letters A to Z and the straight and curly (0x2019) apostrophes: "don't" is one word, while
    // digits, hyphens and accented letters end a word.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '\'' || u == 0x2019;
}

// Texts of the slides grouped `group`, in slide order: each slide's first choice, else its second;
// empty texts dropped; a repeated text kept once when `distinct`.
QString groupedText(const KeynoteItem& item, const QString& group, bool labelFirst, bool distinct, const QString& joint)
{
    QStringList texts;
    for (const SlideData& slide : item.slides) {
        if (slide.group != group)
            continue;
        const QString& first = labelFirst ? slide.label : slide.content;
        const QString& second = labelFirst ? slide.content : slide.label;
        const QString text = first.isEmpty() ? second : first;
        if (text.isEmpty() || (distinct && texts.contains(text)))
            continue;
        texts << text;
    }
    return texts.join(joint);
}

} // namespace

InscriptionController::InscriptionController(PresentationSession& session) : QObject(&session), m_session(session) {}

void InscriptionController::setPanelExpanded(bool expanded)
{
    // Here and in the setters below, an unchanged value emits nothing, so a view that writes a
    // value back on changed() starts no endless round.
    if (m_panelExpanded == expanded)
        return;
    m_panelExpanded = expanded;
    emit changed();
}

void InscriptionController::setPanelTab(const QString& tab)
{
    if (m_panelTab == tab)
        return;
    m_panelTab = tab;
    emit changed();
}

void InscriptionController::setNoteFontSize(double size)
{
    if (m_noteFontSize == size)
        return;
    m_noteFontSize = size;
    emit changed();
}

void InscriptionController::setNoteHasSelection(bool has)
{
    if (m_noteHasSelection == has)
        return;
    m_noteHasSelection = has;
    emit changed();
}

void InscriptionController::setHoveredHighlightId(const std::optional<QString>& id)
{
    if (m_hoveredHighlightId == id)
        return;
    m_hoveredHighlightId = id;
    emit changed();
}

// ---- loading and typing

void InscriptionController::loadOpenItem()
{
    // Emits no changed() itself, so it can run at the start of other commands; those emit once
    // their own work is done.
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    // Another item is always loaded afresh, also when its text equals the one shown: two items
    // never share formats, highlights or history.
    if (m_loadedItemId != item->id || m_note.text() != item->smartNote) {
        // Comparing the texts also catches a smartNote that was changed in the item without going
        // through m_note.
        m_loadedItemId = item->id;
        // A stored note wins. Without one, the note is built from the slides' non-empty contents
        // with a blank line between them, and written to the item, so that the next call finds
        // both texts equal and does not load again.
        if (!item->smartNote.isEmpty()) {
            m_note.load(item->smartNote, formatsFromMaps(item->smartNoteFormats),
                        highlightsFromMaps(item->smartNoteHighlights));
        } else {
            QStringList texts;
            for (const SlideData& slide : item->slides) {
                if (!slide.content.isEmpty())
                    texts << slide.content;
            }
            const QString joined = texts.join(QStringLiteral("\n\n"));
            if (!joined.isEmpty())
                item->smartNote = joined;
            m_note.load(joined, {}, {});
        }
        // The spelling offsets and the hover belong to the text just replaced and would point at
        // the wrong place in the new one.
        m_spellWord.reset();
        m_spellSuggestion.reset();
        m_spellWordStart = -1;
        m_spellWordEnd = -1;
        m_hoveredHighlightId.reset();
        m_noteHasSelection = false;
    }

    // Done on every call, even when the note itself was not reloaded. Stored scripture data wins;
    // otherwise it is gathered from the labelled slides whose id starts with "bible_" and kept in
    // the item.
    if (!item->scriptureData.empty()) {
        m_note.setScriptureData(item->scriptureData);
    } else {
        StringMap data;
        for (const SlideData& slide : item->slides) {
            if (!slide.id.startsWith(QLatin1String("bible_")) || slide.label.isEmpty())
                continue;
            // Looked up by hand, since emplace_back would add a repeated label again; the first
            // slide with a label supplies its content.
            const bool known =
                std::any_of(data.begin(), data.end(), [&](const auto& e) { return e.first == slide.label; });
            if (!known)
                data.emplace_back(slide.label, slide.content);
        }
        if (data.empty()) {
            m_note.setScriptureData({});
        } else {
            m_note.setScriptureData(data);
            item->scriptureData = data;
        }
    }

    if (item->type == QLatin1String("sermon"))
        autoFillSermonFields(*item);
}

// The path of typed text: m_note takes the text and selection first, afterTypedChange then stores
// them and passes them on to slides and co-pilot, and the spell check comes last because it reads
// the new text and caret.
void InscriptionController::userEdited(const QString& text, int selectionBase, int selectionExtent)
{
    m_note.setValue(text, selectionBase, selectionExtent);
    m_note.onTextChanged(text);
    afterTypedChange();
    updateSpellCheck();
}

void InscriptionController::afterTypedChange()
{
    // Without an open item the change stays in m_note alone.
    if (KeynoteItem* item = m_session.currentItem()) {
        item->smartNote = m_note.text();
        item->smartNoteFormats = formatsToMaps(m_note.formats());
        item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
        syncHighlightsToSlides();
        m_session.triggerAutoSave();
        broadcastInscriptionUpdate();
    }
}

// Stores the note as afterTypedChange does, but neither rewrites linked slides nor broadcasts; a
// caller that wants the co-pilot told, such as acceptSuggestion, does so itself.
void InscriptionController::storeNote()
{
    if (KeynoteItem* item = m_session.currentItem()) {
        item->smartNote = m_note.text();
        item->smartNoteFormats = formatsToMaps(m_note.formats());
        item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
        m_session.triggerAutoSave();
    }
}

// ---- header

QString InscriptionController::typeBadge(const QString& type)
{
    if (type == QLatin1String("song"))
        return QStringLiteral("Song");
    if (type == QLatin1String("sermon"))
        return QStringLiteral("Sermon");
    // Any other type, an unknown one included, is shown as a note.
    return QStringLiteral("Note");
}

// Switches between note and sermon and returns whether the type changed. A song keeps its type.
bool InscriptionController::toggleItemType()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || item->type == QLatin1String("song"))
        return false;
    if (item->type == QLatin1String("note")) {
        // A note does not become a sermon while another item anywhere in the tree is one. Turning
        // a sermon back into a note has no such condition.
        if (hasExistingSermon(*item))
            return false;
        item->type = QStringLiteral("sermon");
    } else {
        item->type = QStringLiteral("note");
    }
    m_session.triggerAutoSave();
    m_session.notifyChanged();
    emit changed();
    return true;
}

void InscriptionController::clearNote()
{
    // Loaded first, so the snapshot below records the open item's text and not that of an item
    // shown before.
    loadOpenItem();
    KeynoteItem* item = m_session.currentItem();
    // Recorded first, so the cleared note can be brought back.
    m_note.pushSnapshot();
    m_note.setText(QString());
    m_note.setFormats({});
    m_note.setHighlights({});
    if (item) {
        item->smartNote.clear();
        item->smartNoteFormats.clear();
        item->smartNoteHighlights.clear();
        m_session.triggerAutoSave();
    }
    emit changed();
}

int InscriptionController::wordCount(const QString& text)
{
    // A run of blanks counts as one break: "  two \n words " gives 2. The pattern is static, so it
    // is built only once.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    return int(trimmed.split(blanks, Qt::SkipEmptyParts).size());
}

QString InscriptionController::wordCountText(const QString& text)
{
    // Gives an empty text instead of "0 words".
    if (text.trimmed().isEmpty())
        return {};
    return QStringLiteral("%1 words").arg(wordCount(text));
}

QString InscriptionController::linkCountText(int highlights)
{
    // 1 gives "1 linked slide"; 0 and 2 give "0 linked slides" and "2 linked slides".
    return QStringLiteral("%1 linked slide%2").arg(highlights).arg(highlights == 1 ? QString() : QStringLiteral("s"));
}

// ---- slide links

QString InscriptionController::noteTextOf(const SlideData& slide)
{
    // A scriptural slide with a label stands in the note by that label. That is why
    // syncHighlightsToSlides leaves scriptural slides alone: it would otherwise write the label
    // over their content.
    if (slide.slideType == scripturalType && !slide.label.isEmpty())
        return slide.label.trimmed();
    return slide.content.trimmed();
}

quint32 InscriptionController::highlightColorOf(const SlideData& slide) const
{
    // The first match decides: the theme's scripture colour, the slide's own tag colour (0 means
    // none), the colour of a labelled song slide, and last the theme's slide colour.
    if (slide.slideType == scripturalType)
        return m_session.theme().scriptureColor;
    if (slide.tagColor != 0)
        return slide.tagColor;
    if (!slide.label.isEmpty() && slide.slideType == QLatin1String("song"))
        return slide.color;
    return m_session.theme().slideColor;
}

// Makes a slide of the selected text and links the two by a highlight over the same characters. A
// selection of nothing but blanks makes no slide.
void InscriptionController::createSlideFromSelection()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || !m_note.hasSelectedText())
        return;
    const int s = m_note.selectionStart();
    const int e = m_note.selectionEnd();
    const QString selected = m_note.text().mid(s, e - s);
    const QString trimmed = selected.trimmed();
    if (trimmed.isEmpty())
        return;
    // The slide gets the trimmed text, so the highlight must leave out the same blanks: for " Hope
    // " selected from 10 to 16, lead and trail are 1 and the highlight covers 11 to 15. The loops
    // end because the trimmed text is not empty.
    int lead = 0;
    while (lead < selected.size() && selected[lead].isSpace())
        ++lead;
    int trail = 0;
    while (trail < selected.size() && selected[selected.size() - 1 - trail].isSpace())
        ++trail;

    const QString id = slide_ids::make(m_session, QStringLiteral("slide_"));
    const QString label = labelFor(trimmed);
    const PresentationArtboardHost& host = m_session.controller<PresentationArtboardHost>();
    // The slide's only element. syncHighlightsToSlides later finds it by its "type" and replaces
    // its "content", so both keys must keep these names.
    Json element = Json::object();
    element["id"] = "elem_1";
    element["px"] = 0.0;
    element["py"] = 0.0;
    element["sw"] = 1920.0;
    element["sh"] = 1080.0;
    element["content"] = json::toStd(trimmed);
    element["type"] = "text";
    element["isAreaText"] = true;
    element["isVisible"] = true;
    element["fitToBox"] = true;
    element["fontSize"] = double(host.quickTextScale());
    element["textColor"] = 0xFFFFFFFFu;
    element["fontFamily"] = json::toStd(host.defaultFont());
    element["isBold"] = true;
    element["isItalic"] = false;
    element["isUnderline"] = false;
    element["textAlign"] = "center";
    SlideData slide(id, trimmed, label, 0xFF333333, QStringLiteral("slide"), 0, QString(), {element});

    // Added before it is selected, so the selection names a slide that is already in the item.
    item->slides.push_back(slide);
    m_session.setSlideSelection({id}, id);
    m_noteHasSelection = false;
    m_note.addHighlight(SlideHighlight{id, s + lead, e - trail, m_session.theme().slideColor, label});
    m_session.controller<SlideArtboardLink>().open(slide);

    // Looked up again, because the calls above go into the session and another controller, after
    // which the earlier pointer may no longer be the open item.
    if ((item = m_session.currentItem()))
        item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
    m_session.triggerAutoSave();
    broadcastInscriptionUpdate();
    m_session.notifySlidesAndSelectionChanged();
    emit changed();
}

void InscriptionController::syncHighlightsToSlides()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    // Highlights outside this set are passed over, so slides whose text was not touched keep their
    // content.
    const QSet<QString> ids = m_note.takeChangedHighlightIds();
    const QString& text = m_note.text();
    bool anyChanged = false;
    for (const SlideHighlight& h : m_note.highlights()) {
        if (!ids.contains(h.slideId))
            continue;
        // start is inside the range and end just behind it. A range that is empty or reaches past
        // the text is skipped.
        if (h.start < 0 || h.end > text.size() || h.start >= h.end)
            continue;
        // When only blanks are left in a highlight, the slide keeps its last content instead of
        // becoming empty.
        const QString next = text.mid(h.start, h.end - h.start).trimmed();
        if (next.isEmpty())
            continue;
        auto it = std::find_if(item->slides.begin(), item->slides.end(),
                               [&](const SlideData& slide) { return slide.id == h.slideId; });
        // Equal content is skipped as well, so a change that leaves the trimmed text the same
        // sends no notification.
        if (it == item->slides.end() || it->slideType == scripturalType || it->content == next)
            continue;
        it->content = next;
        it->label = labelFor(next);
        // Only the first text element follows the note; further ones on the slide stay as they
        // are.
        for (Json& map : it->elements) {
            if (map.is_object() && map.value("type", std::string()) == "text") {
                map["content"] = json::toStd(next);
                break;
            }
        }
        ArtboardCanvas& canvas = m_session.canvas();
        // The slide being edited also has its elements in the canvas; without this step the canvas
        // would go on showing the old text.
        if (canvas.editingSlideId() == h.slideId) {
            for (CanvasElement* element : canvas.elements()) {
                if (element->type != QLatin1String("text"))
                    continue;
                element->content = next;
                if (RichTextEditingController* controller = canvas.textController(element->id)) {
                    // An equal text is not set again, which leaves the caret alone. After a real
                    // change the selection is dropped, as its offsets belonged to the old text.
                    if (controller->text() != next) {
                        controller->setText(next);
                        controller->setSelection(-1, -1);
                    }
                }
                break;
            }
            canvas.notifyChanged();
        }
        anyChanged = true;
    }
    // One notification after the loop, however many slides were changed.
    if (anyChanged) {
        m_session.notifySlidesChanged();
        emit changed();
    }
}

// Cuts the line breaks off the end of the highlight at the caret and puts the caret there. Without
// a caret or a highlight at it, nothing happens.
void InscriptionController::detachHighlightAtCursor()
{
    const int caret = m_note.selectionBase();
    if (caret < 0)
        return;
    std::vector<SlideHighlight> highlights = m_note.highlights();
    // Both ends count, so a caret just behind the last character still finds its highlight.
    auto it = std::find_if(highlights.begin(), highlights.end(),
                           [&](const SlideHighlight& h) { return h.start <= caret && caret <= h.end; });
    if (it == highlights.end())
        return;
    const QString& text = m_note.text();
    // A highlight from 0 to 7 over "Grace" and two line breaks shrinks to 0 to 5, and the caret
    // goes to 5. The minimum keeps the index valid if the range reaches past the text.
    int end = std::min(it->end, int(text.size()));
    while (end > it->start && text[end - 1] == QLatin1Char('\n'))
        --end;
    it->end = end;
    // A highlight made of line breaks alone disappears. The iterator is invalid after the erase,
    // so the code below uses the local end.
    if (it->start >= it->end)
        highlights.erase(it);
    m_note.collapseSelection(end);
    m_note.setSkipEndExpand(true);
    m_note.setHighlights(std::move(highlights));
    syncHighlightsToSlides();
    if (KeynoteItem* item = m_session.currentItem())
        item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
    emit changed();
}

void InscriptionController::insertSlideIntoInscription(const SlideData& slide)
{
    // The note may still be another item's when the inscription has not been shown since.
    loadOpenItem();
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    const QString text = noteTextOf(slide);
    if (text.isEmpty())
        return;
    const auto& slides = item->slides;
    // Matched by id, because the caller may pass a copy; a slide that is not in the open item is
    // not inserted.
    const auto found = std::find_if(slides.begin(), slides.end(), [&](const SlideData& s) { return s.id == slide.id; });
    if (found == slides.end())
        return;
    const int i = int(found - slides.begin());

    const auto& highlights = m_note.highlights();
    // Returns pointers into m_note's own highlights. They are good only until the insertion below
    // changes those, so the offsets are worked out first.
    const auto anchorOf = [&](int j) -> const SlideHighlight* {
        for (const SlideHighlight& h : highlights) {
            if (h.slideId == slides[j].id)
                return &h;
        }
        return nullptr;
    };
    // The nearest earlier slide with a highlight decides the place, and only without one the
    // nearest later slide. With slides A, B, C and D, of which A and D are linked, C goes right
    // behind A.
    const SlideHighlight* previous = nullptr;
    for (int j = i - 1; j >= 0 && !previous; --j)
        previous = anchorOf(j);
    const SlideHighlight* next = nullptr;
    for (int j = i + 1; j < int(slides.size()) && !previous && !next; ++j)
        next = anchorOf(j);

    const int length = int(m_note.text().size());
    int offset = length;
    QString inserted;
    int lead = 0;
    if (previous) {
        // Clamped, so a range reaching past the text cannot put the insertion outside it.
        offset = std::clamp(previous->end, 0, length);
        inserted = QStringLiteral("\n\n") + text;
        // The two line breaks stay outside the highlight: a text of 5 characters inserted at
        // offset 20 is highlighted from 22 to 27.
        lead = 2;
    } else if (next) {
        offset = std::clamp(next->start, 0, length);
        inserted = text + QStringLiteral("\n\n");
    } else if (length > 0) {
        inserted = QStringLiteral("\n\n") + text;
        lead = 2;
    } else {
        inserted = text;
    }

    // Recorded before the insertion, so undo brings back the note without the slide.
    m_note.pushSnapshot();
    // Formats and highlights move with the text after the insertion point, as typing would move them.
    m_note.insertMovingRanges(offset, inserted);
    // Copied only now, after the insertion, so the ranges in it have already moved.
    std::vector<SlideHighlight> updated = m_note.highlights();
    updated.push_back(SlideHighlight{slide.id, offset + lead, offset + lead + int(text.size()), highlightColorOf(slide),
                                     slide.label});
    // Keeps the list in text order; highlights with the same start keep their order to each other.
    std::stable_sort(updated.begin(), updated.end(),
                     [](const SlideHighlight& a, const SlideHighlight& b) { return a.start < b.start; });
    m_note.setHighlights(std::move(updated));
    item->smartNote = m_note.text();
    item->smartNoteFormats = formatsToMaps(m_note.formats());
    item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
    m_session.triggerAutoSave();
    emit changed();
}

void InscriptionController::linkSlideById(const QString& slideId)
{
    const KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    for (const SlideData& slide : item->slides) {
        if (slide.id == slideId) {
            // A copy, so the insertion, which loads and changes the item, does not depend on a
            // reference into its slide list.
            const SlideData copy = slide;
            insertSlideIntoInscription(copy);
            return;
        }
    }
}

// Rebuilds the note from all the slides in order, each with a highlight. Text that belonged to no
// highlight is kept and moves to the top.
void InscriptionController::generateScriptFromSlides()
{
    loadOpenItem();
    KeynoteItem* item = m_session.currentItem();
    if (!item || item->slides.empty())
        return;
    // Refers to m_note's own text, so everything needed from it is read before setText replaces
    // it.
    const QString& note = m_note.text();
    const int length = int(note.size());
    // One flag a character, so overlapping highlights do no harm. In "Intro Grace end" with 6 to
    // 11 highlighted, the free runs are "Intro" and "end".
    std::vector<bool> marked(size_t(length), false);
    for (const SlideHighlight& h : m_note.highlights()) {
        for (int k = std::max(0, h.start); k < std::min(h.end, length); ++k)
            marked[size_t(k)] = true;
    }
    QStringList free;
    int k = 0;
    while (k < length) {
        if (marked[size_t(k)]) {
            ++k;
            continue;
        }
        const int from = k;
        while (k < length && !marked[size_t(k)])
            ++k;
        const QString run = note.mid(from, k - from).trimmed();
        if (!run.isEmpty())
            free << run;
    }

    QString script;
    if (!free.isEmpty())
        script = free.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    std::vector<SlideHighlight> highlights;
    for (size_t i = 0; i < item->slides.size(); ++i) {
        const SlideData& slide = item->slides[i];
        const QString text = noteTextOf(slide);
        if (text.isEmpty())
            continue;
        // Taken before the text is added, and the end before the separator, so the highlight
        // covers the slide's text and no line breaks.
        const int start = int(script.size());
        script += text;
        highlights.push_back(SlideHighlight{slide.id, start, int(script.size()), highlightColorOf(slide), slide.label});
        if (i + 1 < item->slides.size())
            script += QStringLiteral("\n\n");
    }

    // Recorded first, so "Script" can be undone.
    m_note.pushSnapshot();
    m_note.setText(script);
    m_note.setPreviousText(script);
    // The old formats held offsets into the replaced text, so they are dropped here and in the
    // item.
    m_note.setFormats({});
    m_note.setHighlights(std::move(highlights));
    item->smartNote = script;
    item->smartNoteFormats.clear();
    item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
    m_session.triggerAutoSave();
    emit changed();
}

std::optional<QString> InscriptionController::highlightAt(int offset) const
{
    for (const SlideHighlight& h : m_note.highlights()) {
        // Both ends count. Where 0 to 5 meets 5 to 9, offset 5 gives the slide of whichever comes
        // first in the list.
        if (h.start <= offset && offset <= h.end)
            return h.slideId;
    }
    return std::nullopt;
}

QString InscriptionController::slideBadgeText(const QString& slideId) const
{
    const KeynoteItem* item = m_session.currentItem();
    if (!item)
        return {};
    for (size_t i = 0; i < item->slides.size(); ++i) {
        // Numbered from 1, by the slide's present place in the item; an id not found gives an
        // empty text.
        if (item->slides[i].id == slideId)
            return QStringLiteral("Slide %1").arg(i + 1);
    }
    return {};
}

void InscriptionController::broadcastInscriptionUpdate()
{
    CoPilotServer* server = coPilot();
    const KeynoteItem* item = m_session.currentItem();
    // Without a running server or an open item nothing is sent, so callers need not check first.
    if (!server || !server->isRunning() || !item)
        return;
    CoPilotInscription inscription;
    // The whole note with its highlights is sent each time, not just what changed.
    inscription.text = m_note.text();
    for (const SlideHighlight& h : m_note.highlights())
        inscription.highlights.append(CoPilotHighlight{h.slideId, h.start, h.end, h.color, h.label});
    inscription.itemName = item->name;
    inscription.itemType = item->type;
    server->broadcastInscription(inscription);
}

void InscriptionController::recolorHighlights(const QHash<QString, quint32>& colorBySlideId)
{
    // Works on a copy and sets it only if a colour really differs, so a call that changes nothing
    // emits nothing and does not touch the item.
    std::vector<SlideHighlight> highlights = m_note.highlights();
    bool any = false;
    for (SlideHighlight& h : highlights) {
        const auto it = colorBySlideId.constFind(h.slideId);
        if (it != colorBySlideId.constEnd() && h.color != *it) {
            h.color = *it;
            any = true;
        }
    }
    if (!any)
        return;
    m_note.setHighlights(std::move(highlights));
    // m_note may still belong to an item shown earlier; storing without this test would write that
    // item's highlights into the open one.
    if (KeynoteItem* item = m_session.currentItem(); item && m_loadedItemId == item->id)
        item->smartNoteHighlights = highlightsToMaps(m_note.highlights());
    emit changed();
}

// ---- co-pilot

CoPilotServer* InscriptionController::coPilot() const
{
    // May be null, so each method using it tests the pointer.
    return m_session.environment().coPilot;
}

void InscriptionController::startCoPilot(const QString& password)
{
    CoPilotServer* server = coPilot();
    if (!server)
        return;
    // A running server is left as it is, so a password given now has no effect on it.
    if (!server->isRunning())
        server->start(password.trimmed());
    broadcastInscriptionUpdate();
    emit changed();
}

void InscriptionController::stopCoPilot()
{
    if (CoPilotServer* server = coPilot())
        server->stop();
    emit changed();
}

void InscriptionController::acceptSuggestion(const std::shared_ptr<const CoPilotSuggestion>& suggestion)
{
    loadOpenItem();
    CoPilotServer* server = coPilot();
    if (!suggestion || !server)
        return;
    // Inserts at the end of the selection without replacing it, or at the end of the note when
    // there is no valid selection.
    const int at = m_note.hasValidSelection() ? m_note.selectionEnd() : int(m_note.text().size());
    m_note.replaceText(at, at, suggestion->text);
    m_note.setSelection(-1, -1);
    storeNote();
    server->broadcastSuggestionAccepted(suggestion);
    broadcastInscriptionUpdate();
    emit changed();
}

void InscriptionController::dismissSuggestion(const std::shared_ptr<const CoPilotSuggestion>& suggestion)
{
    if (CoPilotServer* server = coPilot(); server && suggestion)
        server->dismissSuggestion(suggestion);
    emit changed();
}

// ---- keys and spell checking

bool InscriptionController::handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    // Returns true when the key is dealt with here and false when it is left to the caller.
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool undoKey = ctrl && !shift && key == Qt::Key_Z;
    // Redo is Ctrl+Y or Ctrl+Shift+Z. Undo asks for Ctrl+Z without Shift, so the two cannot both
    // match.
    const bool redoKey = ctrl && (key == Qt::Key_Y || (shift && key == Qt::Key_Z));
    if (isAutoRepeat) {
        // A held key repeats none of these (and never types what they stand for).
        return undoKey || redoKey || (ctrl && enter) || key == Qt::Key_F1 || key == Qt::Key_F2;
    }
    // Counts as handled even when there is nothing to undo; redo below does the same.
    if (undoKey) {
        if (m_note.canUndo())
            undoNote();
        return true;
    }
    if (redoKey) {
        if (m_note.canRedo())
            redoNote();
        return true;
    }
    if (ctrl && enter) {
        detachHighlightAtCursor();
        return true;
    }
    // Without selected text F1 is not taken here and falls through to the tests below.
    if (key == Qt::Key_F1 && m_note.hasSelectedText()) {
        createSlideFromSelection();
        return true;
    }
    if (key == Qt::Key_F2) {
        m_session.controller<LiveSlideController>().showEditingSlideOnProjector();
        return true;
    }
    // Right accepts a suggestion only when pressed without Ctrl or Shift, which leaves selecting
    // and moving by words to the editor.
    if (ctrl || shift)
        return false;
    // Without a suggestion the key is not taken, so it can move the caret as usual.
    if (key == Qt::Key_Right && m_spellCheckEnabled && m_spellSuggestion && m_spellWordStart >= 0) {
        acceptSpellSuggestion();
        return true;
    }
    return false;
}

void InscriptionController::undoNote()
{
    m_note.undo();
    storeNote();
    emit changed();
}

void InscriptionController::redoNote()
{
    m_note.redo();
    storeNote();
    emit changed();
}

SpellChecker& InscriptionController::spellChecker() const
{
    // A checker set on this controller is used before the shared instance.
    return m_spellChecker ? *m_spellChecker : SpellChecker::instance();
}

void InscriptionController::setSpellCheckEnabled(bool enabled)
{
    if (m_spellCheckEnabled == enabled)
        return;
    m_spellCheckEnabled = enabled;
    // Checks the word at the caret at once, without waiting for the next typed character.
    if (enabled)
        updateSpellCheck();
    else
        clearSpellSuggestion();
    emit changed();
}

void InscriptionController::updateSpellCheck()
{
    if (!m_spellCheckEnabled)
        return;
    const QString& text = m_note.text();
    const int caret = m_note.selectionBase();
    // Needs a plain caret inside the text. A selection or a caret at 0 offers nothing, and a caret
    // past the end would make the indexing below invalid.
    if (!m_note.hasValidSelection() || !m_note.isSelectionCollapsed() || caret == 0 || caret > text.size()) {
        clearSpellSuggestion();
        return;
    }
    // Grows in both directions from the caret: in "teh cat" with the caret at 2, the word is 0 to
    // 3.
    int start = caret;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    int end = caret;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    // Neither a caret between blanks nor a single letter is looked up.
    if (end - start < 2) {
        clearSpellSuggestion();
        return;
    }
    const QString word = text.mid(start, end - start);
    const std::optional<QString> suggestion = spellChecker().suggest(word);
    // A suggestion that differs from the word only in upper and lower case counts as none.
    if (!suggestion || suggestion->compare(word, Qt::CaseInsensitive) == 0) {
        clearSpellSuggestion();
        return;
    }
    // The same word at the same place: nothing to redraw. A word that grew or shrank around the
    // same start (typing on at its end) is taken anew, so that accepting replaces all of it.
    if (m_spellSuggestion == suggestion && m_spellWordStart == start && m_spellWordEnd == end && m_spellWord == word)
        return;
    m_spellWord = word;
    m_spellSuggestion = suggestion;
    m_spellWordStart = start;
    m_spellWordEnd = end;
    emit changed();
}

void InscriptionController::clearSpellSuggestion()
{
    // Returns early so that typing without a suggestion emits no needless changed().
    if (!m_spellSuggestion)
        return;
    m_spellWord.reset();
    m_spellSuggestion.reset();
    m_spellWordStart = -1;
    m_spellWordEnd = -1;
    emit changed();
}

void InscriptionController::acceptSpellSuggestion()
{
    const QString& text = m_note.text();
    if (!m_spellSuggestion || m_spellWordStart < 0 || m_spellWordStart >= text.size())
        return;
    // Kept within the text, which may have become shorter since the word was found.
    const int end = std::clamp(m_spellWordEnd, m_spellWordStart, int(text.size()));
    // The note may have changed since the word was found: replace it only where it still stands.
    if (!m_spellWord || text.mid(m_spellWordStart, end - m_spellWordStart) != *m_spellWord) {
        clearSpellSuggestion();
        return;
    }
    // A copy that does not depend on m_spellSuggestion, which is reset further down.
    const QString suggestion = *m_spellSuggestion;
    m_note.replaceText(m_spellWordStart, end, suggestion);
    // Treated like typing, so a correction inside a highlight also reaches the linked slide and
    // the co-pilot.
    afterTypedChange();
    clearSpellSuggestion();
    emit changed();
}

void InscriptionController::addSpellWordToDictionary()
{
    // The word is read before the call below resets it.
    if (m_spellWord)
        spellChecker().addWord(*m_spellWord);
    clearSpellSuggestion();
}

// ---- toolbar commands

void InscriptionController::toggleNoteFormat(const QString& type)
{
    // Formatting leaves the text and highlights as they are, so only the formats are stored.
    m_note.toggleFormat(type);
    if (KeynoteItem* item = m_session.currentItem()) {
        item->smartNoteFormats = formatsToMaps(m_note.formats());
        m_session.triggerAutoSave();
    }
    emit changed();
}

void InscriptionController::insertLinePrefix(const QString& prefix)
{
    if (!m_note.hasValidSelection())
        return;
    const QString text = m_note.text();
    const int s = m_note.selectionStart();
    const int e = m_note.selectionEnd();
    // Start of the line holding the selection's start. 0 is handled apart because lastIndexOf
    // takes -1 as "from the last character"; when no line break is found, its -1 plus 1 gives 0.
    const int blockStart = s == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), s - 1)) + 1;
    std::vector<int> lineStarts{blockStart};
    // Collects the start of each further line up to the selection's end: in "a\nb", selected from
    // 0 to 3, the starts are 0 and 2.
    for (int k = blockStart; k < e; ++k) {
        if (text[k] == QLatin1Char('\n'))
            lineStarts.push_back(k + 1);
    }
    m_note.pushSnapshot();
    // Each line gets its own insertion, last line first, so the ranges of every line move by what
    // was put in front of that line only.
    int added = 0;
    for (int line = int(lineStarts.size()) - 1; line >= 0; --line) {
        // The prefix "1. " stands for numbering and counts up by line; any other prefix is put in
        // unchanged.
        const QString piece = prefix == QLatin1String("1. ") ? QStringLiteral("%1. ").arg(line + 1) : prefix;
        m_note.insertMovingRanges(lineStarts[size_t(line)], piece);
        added += int(piece.size());
    }
    // Selects from the first line's start to the old end moved by all the prefixes: numbering
    // "a\nb" adds 6 characters, so 0 to 3 becomes 0 to 9.
    m_note.setSelection(blockStart, e + added);
    storeNote();
    emit changed();
}

void InscriptionController::insertAtCursor(const QString& text)
{
    if (!m_note.hasValidSelection())
        return;
    // Replaces the selected text; with a plain caret both offsets are equal and it only inserts.
    m_note.replaceText(m_note.selectionStart(), m_note.selectionEnd(), text);
    storeNote();
    emit changed();
}

// ---- sermon details

bool InscriptionController::hasExistingSermon(const KeynoteItem& item) const
{
    // The item is told apart by its address, so it must be the object in the tree: a copy of a
    // sermon would be taken for another one.
    for (const KeynoteFolder& folder : m_session.folders()) {
        for (const KeynoteItem& other : folder.items) {
            if (other.type == QLatin1String("sermon") && &other != &item)
                return true;
        }
    }
    return false;
}

QString InscriptionController::topicText(const KeynoteItem& item)
{
    // A slide's content comes before its label here, and repeated texts are kept.
    return groupedText(item, QStringLiteral("Topic"), false, false, QStringLiteral(", "));
}

QString InscriptionController::scriptureText(const KeynoteItem& item)
{
    // The label comes before the content here, and a repeated text appears once.
    return groupedText(item, QStringLiteral("Scripture"), true, true, QStringLiteral("; "));
}

QString InscriptionController::preacherText(const KeynoteItem& item)
{
    return groupedText(item, QStringLiteral("Preacher"), false, false, QStringLiteral(", "));
}

void InscriptionController::autoFillSermonFields(KeynoteItem& item) const
{
    // Fills only fields that are still empty, so entered values survive each loading. It does not
    // ask for a save itself.
    const QString topic = topicText(item);
    if (!topic.isEmpty() && item.sermonTopic.isEmpty())
        item.sermonTopic = topic;
    const QString scripture = scriptureText(item);
    if (!scripture.isEmpty() && item.sermonText.isEmpty())
        item.sermonText = scripture;
    const QString preacher = preacherText(item);
    if (!preacher.isEmpty() && item.sermonPreacher.isEmpty())
        item.sermonPreacher = preacher;
    if (item.sermonKeywords.isEmpty())
        item.sermonKeywords = extractKeywordsFromScriptures(item);
}

void InscriptionController::refreshSermonAutoFill(KeynoteItem& item)
{
    // Overwrites all three fields, also with an empty text when no slide has that group, unlike
    // autoFillSermonFields.
    item.sermonTopic = topicText(item);
    item.sermonText = scriptureText(item);
    item.sermonPreacher = preacherText(item);
    m_session.triggerAutoSave();
    emit changed();
}

void InscriptionController::setSermonField(SermonField field, const QString& value)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    switch (field) {
    case SermonField::topic:
        item->sermonTopic = value;
        break;
    case SermonField::text:
        item->sermonText = value;
        break;
    case SermonField::preacher:
        item->sermonPreacher = value;
        break;
    case SermonField::description:
        item->sermonDescription = value;
        break;
    }
    // Asks for a save but emits no changed(), unlike the other commands on sermon details.
    m_session.triggerAutoSave();
}

void InscriptionController::refreshKeywords()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    // Replaces the whole list, so keywords added by hand that are not found again are lost.
    item->sermonKeywords = extractKeywordsFromScriptures(*item);
    m_session.triggerAutoSave();
    emit changed();
}

void InscriptionController::removeKeyword(const QString& keyword)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    const qsizetype at = item->sermonKeywords.indexOf(keyword);
    if (at < 0)
        return;
    item->sermonKeywords.removeAt(at);
    m_session.triggerAutoSave();
    emit changed();
}

bool InscriptionController::addKeyword(const QString& keyword)
{
    KeynoteItem* item = m_session.currentItem();
    const QString trimmed = keyword.trimmed();
    // Compared after trimming and with regard to case: " Hope " is refused when "Hope" is there,
    // while "hope" is added.
    if (!item || trimmed.isEmpty() || item->sermonKeywords.contains(trimmed))
        return false;
    item->sermonKeywords << trimmed;
    m_session.triggerAutoSave();
    emit changed();
    return true;
}

// ---- import

QFuture<void> InscriptionController::importFile(const QString& path)
{
    // Without an open item no job is started and the returned future belongs to no work.
    if (!m_session.currentItem())
        return {};
    QPointer<InscriptionController> self(this);
    // The job captures only the path, so it shares no state with the controller; the callbacks
    // test self, which may be gone by then.
    return runOnWorker<QString>([path] { return inscription_import::readText(path); },
                                [self, path](QString text) {
                                    if (self)
                                        self->applyImportedText(path, text);
                                },
                                [self](const WorkerFailure& failure) {
                                    qCWarning(lcImport).noquote() << "[Import] Error reading file: " + failure.detail;
                                    if (self)
                                        emit self->notice(NoticeKind::failure,
                                                          QStringLiteral("Failed to import: ") + failure.detail, 4000);
                                });
}

void InscriptionController::applyImportedText(const QString& path, const QString& imported)
{
    // Time has passed since the import began, so m_note is first brought in line with the item
    // open now.
    loadOpenItem();
    const QString text = imported.trimmed();
    if (text.isEmpty()) {
        emit notice(NoticeKind::warning, QStringLiteral("No text content found in file"), 4000);
        return;
    }
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    m_note.pushSnapshot();
    // Only the imported text is trimmed: the note keeps its own leading and trailing blanks, so
    // the offsets of its formats and highlights stay right.
    const QString current = m_note.text();
    // An empty note takes the text alone; otherwise a blank line separates it from what was there.
    const QString next = current.isEmpty() ? text : current + QStringLiteral("\n\n") + text;
    m_note.setText(next);
    m_note.setPreviousText(next);
    // Only the text needs storing: it was added at the end, so the item's formats and highlights
    // keep their offsets.
    item->smartNote = next;
    m_session.triggerAutoSave();
    emit changed();
    emit notice(NoticeKind::success, QStringLiteral("Imported \"%1\"").arg(QFileInfo(path).fileName()), 2000);
}

} // namespace orbek
