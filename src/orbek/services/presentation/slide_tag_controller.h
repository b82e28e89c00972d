#pragma once

#include "orbek/models/keynote_item.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orbek {

// The tag bar of notes and sermons: tag colours (slide colour or scripture colour mode, ten
// swatches), the item's tags (add, delete, reorder) and giving or taking a tag on the selected
// slides. Colours go into the slides' tagColor and the document theme; the scripture colour is also
// the preference "scripture_tag_color".
class SlideTagController : public QObject
{
    Q_OBJECT
public:
    enum class ColorMode
    {
        slide,
        scripture,
    };

    static constexpr std::array<quint32, 10> swatches{0xFF0D47A1, 0xFF9C27B0, 0xFFC2185B, 0xFFD32F2F, 0xFFE65100,
                                                      0xFFF9A825, 0xFF2E7D32, 0xFF00838F, 0xFF0097A7, 0xFF424242};

    explicit SlideTagController(PresentationSession& session);

    // "song" items have no tag bar.
    bool isShown() const;
    // The open item's tag names, in order.
    QStringList itemTags() const;

    ColorMode colorMode() const { return m_colorMode; }
    void setColorMode(ColorMode mode);
    bool colorStackHovered() const { return m_colorStackHovered; }
    void setColorStackHovered(bool hovered);
    bool isAddingTag() const { return m_isAddingTag; }
    // "Tag +": shows the input (the widget focuses it a moment later).
    void beginAddingTag();
    // The input lost its focus: closed without adding.
    void cancelAddingTag();

    // The selected slides of the open item in item order, hidden ones included (indices).
    std::vector<int> selectedIndices() const;
    // The marked swatch's colour: the first selected slide's tag colour (slide mode, none when
    // nothing is selected or it has none), or the scripture colour.
    std::optional<quint32> currentColor() const;
    // A swatch tap.
    void handleColorTap(quint32 color);

    // The chip is active: a slide is selected and every selected slide has this tag.
    bool isTagActive(const QString& tag) const;
    // A chip tap: every selected slide gets the tag, or loses it when all had it.
    void tapTag(const QString& tag);
    // "Delete Tag": out of the item's tags and off every slide of the item.
    void deleteTag(const QString& tag);
    // A chip dragged from oldIndex to newIndex, newIndex counting the chip's old place too.
    void moveTag(int oldIndex, int newIndex);
    // Enter in the new-tag input: the trimmed text, or "Tag N" for a blank one, appended when the
    // item does not have it yet. Closes the input. The name added, or none.
    std::optional<QString> submitNewTag(const QString& text);
    // "Tag " and the smallest N >= 1 not among the tags.
    static QString nextFreeTagName(const QStringList& tags);

    // The slides' tags changed by someone else (the slide menu): sermon details follow.
    void tagsOfSlidesChanged();

signals:
    void changed();
    // A sermon item's tags changed: its topic, scripture and preacher are refilled from the tagged
    // slides (_refreshSermonAutoFill, the inscription's part).
    void sermonAutoFillRequested(const QString& itemId);
    // Slide highlights of the inscription note linked to these slides take these colours.
    void slideHighlightsRecolored(const QHash<QString, quint32>& colorBySlideId);

private:
    void recolorHighlights(KeynoteItem& item, const QHash<QString, quint32>& colorBySlideId);

    PresentationSession& m_session;
    ColorMode m_colorMode = ColorMode::slide;
    bool m_colorStackHovered = false;
    bool m_isAddingTag = false;
};

} // namespace orbek
