#pragma once

#include "common/json_read.h"
#include "orbek/models/artboard_theme.h"
#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orbek {

// The road from a selected slide to the live slide: moving through the open item's slides, turning a
// slide into the element maps every output draws (the artboard theme's images first, then copies of
// the slide's elements with the live text overrides, or one text element made from its text), and
// handing it to ProjectorState::showSlide.
//
// Navigation starts from the live slide while Auto Live is on, and from the selected slide while it
// is off. When the live output changes without this controller (Clear Projector, another sender),
// the session has no live slide any more, so no card keeps its live mark.
class LiveSlideController : public QObject
{
    Q_OBJECT
public:
    static inline const QString originalColor = QStringLiteral("original");
    static inline const QString whiteColor = QStringLiteral("white");
    static inline const QString blackColor = QStringLiteral("black");

    // The live text overrides of the controller panel; read at each send, never saved.
    struct Overrides
    {
        bool uppercase = false;
        QString textColor = originalColor; // "original", "white" or "black"
    };

    explicit LiveSlideController(PresentationSession& session);

    const Overrides& overrides() const { return m_overrides; }
    void setUppercaseOutput(bool on);
    void setTextColorOverride(const QString& mode);

    // The element maps that go live for a slide; the slide's own maps are not changed. fontFamily is
    // that of the text element made for a slide that has text but no elements.
    static std::vector<Json> liveElements(const SlideData& slide, const ArtboardTheme& theme,
                                          const Overrides& overrides, const QString& fontFamily);
    // The text element for a slide without elements ("proj_text").
    static Json slideTextElement(const QString& content, const Overrides& overrides, const QString& fontFamily);

    // Makes the slide live (_sendSlideToProjector) on the session environment's projector; the
    // session announces the live slide even without one. The slide open on the artboard is written
    // back first, so what the artboard shows is what goes live.
    void sendSlideToProjector(SlideData& slide);
    // The operator sends a slide (a grid click, navigation, F2): the pre-roll loop stops first.
    void takeLive(SlideData& slide);
    // Moves the selection delta slides on within the open item and, with Auto Live on, sends it.
    void navigateSlide(int delta);
    // F2: sends the slide open on the artboard, else the active slide, whatever Auto Live says.
    void showEditingSlideOnProjector();

    // Lookups by id within the open item.
    int slideIndex(const SlideData& slide) const;
    QString nextSlideContent(const SlideData& slide) const;
    QString nextSlideTitle(const SlideData& slide) const;

signals:
    // The pre-roll loop must stop (before a send by navigation, a grid click or F2).
    void preRollStopRequested();
    void overridesChanged();

private:
    int indexInItem(const std::optional<QString>& id) const;

    PresentationSession& m_session;
    Overrides m_overrides;
    bool m_sending = false; // this controller is handing a slide to the projector
};

} // namespace orbek
