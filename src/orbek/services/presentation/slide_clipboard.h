#pragma once

#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orbek {

// One entry of the slide context menu (or a divider).
struct SlideMenuEntry
{
    QString label; // empty for a divider
    QString hint;  // shortcut text shown on the right
    QString value;
    bool enabled = true;
    bool isDivider() const { return label.isEmpty(); }

    bool operator==(const SlideMenuEntry&) const = default;
};

// The slide clipboard of the tab: copy, cut, paste and duplicate of whole slides by the keys and by
// the slide and background context menus. Held by the tab, so slides copied in one item can be
// pasted into another. Not saved.
//
// Ids: clipboard copies "copy_<ms>_<source id>"; pastes "paste_<ms>_<clipboard position>" (keys and
// background menu) or "paste_<ms>_<clipboard slide id>" (slide menu); duplicates
// "dup_<ms>_<source index>" (keys) or "dup_<ms>" (slide menu). None ever repeats an id of the
// document.
class SlideClipboard : public QObject
{
    Q_OBJECT
public:
    static inline const QString cutValue = QStringLiteral("cut_slide");
    static inline const QString copyValue = QStringLiteral("copy_slide");
    static inline const QString pasteValue = QStringLiteral("paste_slide");
    static inline const QString duplicateValue = QStringLiteral("duplicate_slide");
    static inline const QString removeTagValue = QStringLiteral("group_remove");
    static inline const QString deleteValue = QStringLiteral("delete_slide");
    static inline const QString addBlankValue = QStringLiteral("add_blank");

    explicit SlideClipboard(PresentationSession& session);

    const std::vector<SlideData>& slides() const { return m_slides; }
    bool isEmpty() const { return m_slides.empty(); }

    // A copy of source under another id: text, label, colours, type, tag, elements (and the keys
    // this program does not know), sharing nothing with it.
    static SlideData copyOf(const SlideData& source, const QString& id);
    // The duplicate the keys make: the same, but without tag and tag colour.
    static SlideData untaggedCopyOf(const SlideData& source, const QString& id);

    // ---- keys (and the tab's key map); each works on the open item's slides
    void copySelectedSlides();
    void cutSelectedSlides();
    void pasteSlideAfterSelection();
    void duplicateSelectedSlides();

    // ---- menus
    // The slide context menu for the slide at this index of the open item.
    std::vector<SlideMenuEntry> slideMenuEntries(int slideIndex) const;
    // The background menu of the empty slide area: paste (pasteSlideAfterSelection) and add a blank
    // slide (the grid's addEmptySlide).
    std::vector<SlideMenuEntry> backgroundMenuEntries() const;
    // Runs a chosen value of the slide menu for the slide at this index; an empty value (the menu
    // closed without a choice) or a disabled entry does nothing.
    void runSlideMenu(const QString& value, int slideIndex);

signals:
    void changed();

private:
    // The selected slides, else the clicked one, in item order (indices).
    std::vector<int> menuTargets(int slideIndex) const;
    std::vector<SlideData> copiesOf(const std::vector<int>& indices);
    std::vector<int> selectedIndices() const;
    void setClipboard(std::vector<SlideData> slides);

    PresentationSession& m_session;
    std::vector<SlideData> m_slides;
};

} // namespace orbek
