/*
 * Sends slides of the session's current item to the projector and steps through them.
 * navigateSlide and showEditingSlideOnProjector choose and select a slide, then go through
 * takeLive, which asks for the pre-roll to stop before sendSlideToProjector builds and shows the
 * elements. The session holds the live and selected ids; this class adds the output overrides and
 * m_sending, which tells its own projector changes from those of others. Overrides are applied to
 * copies, so stored slides keep their case and colours.
 */
#include "orbek/services/presentation/live_slide_controller.h"

#include "orbek/models/canvas_element.h"
#include "orbek/models/default_font.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QScopeGuard>

#include <algorithm>

namespace orbek {

namespace {

constexpr quint32 kOldDefaultTextColor = 0xFF222222;
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

// Slides of other types go out with an empty title, whatever their label says.
bool titled(const SlideData& slide)
{
    return slide.slideType == QLatin1String("song") || slide.slideType == QLatin1String("scriptural");
}

void applyElementRules(Json& map, const LiveSlideController::Overrides& overrides)
{
    if (!map.is_object())
        return; // not an element map: the renderers skip it
    const CanvasElement element = CanvasElement::readLenient(map);
    // Comes before the colour override so that the override has the last word: a stored 0xFF222222
    // ends up white by default, but black when the override is black.
    if (element.textColor == kOldDefaultTextColor)
        map["textColor"] = kWhite;
    if (overrides.uppercase && !element.content.isEmpty())
        map["content"] = json::toStd(element.content.toUpper());
    if (element.isImage())
        return;
    if (overrides.textColor != LiveSlideController::originalColor)
        map["textColor"] = overrides.textColor == LiveSlideController::whiteColor ? kWhite : kBlack;
}

} // namespace

LiveSlideController::LiveSlideController(PresentationSession& session) : QObject(&session), m_session(session)
{
    if (ProjectorState* projector = session.environment().projector) {
        // A slide change that did not come from sendSlideToProjector means the session's slide is
        // no longer what is shown, so its live mark is cleared. The m_sending test covers only
        // signals raised during the showSlide call.
        connect(projector, &ProjectorState::liveSlideChanged, this, [this] {
            if (!m_sending && m_session.liveSlideId())
                m_session.setLiveSlideId(std::nullopt);
        });
    }
}

void LiveSlideController::setUppercaseOutput(bool on)
{
    if (m_overrides.uppercase == on)
        return;
    m_overrides.uppercase = on;
    emit overridesChanged();
}

void LiveSlideController::setTextColorOverride(const QString& mode)
{
    // An unknown mode falls back to the original colours. Like the uppercase setter, this only
    // announces the change; it does not send the live slide again.
    const QString value = mode == whiteColor || mode == blackColor ? mode : originalColor;
    if (m_overrides.textColor == value)
        return;
    m_overrides.textColor = value;
    emit overridesChanged();
}

// Stands in for slides without stored elements. The box is centred on a 1920 by 1080 artboard: 160
// + 1600 + 160 across and 190 + 700 + 190 down. With no stored colour to keep, every mode but
// black gives white.
Json LiveSlideController::slideTextElement(const QString& content, const Overrides& overrides,
                                           const QString& fontFamily)
{
    Json map = Json::object();
    map["id"] = "proj_text";
    map["px"] = 160.0;
    map["py"] = 190.0;
    map["sw"] = 1600.0;
    map["sh"] = 700.0;
    map["content"] = json::toStd(overrides.uppercase ? content.toUpper() : content);
    map["type"] = "text";
    map["isAreaText"] = true;
    map["isVisible"] = true;
    map["fontSize"] = 128.0;
    map["textColor"] = overrides.textColor == blackColor ? kBlack : kWhite;
    map["fontFamily"] = json::toStd(fontFamily);
    map["isBold"] = true;
    map["isItalic"] = false;
    map["isUnderline"] = false;
    map["textAlign"] = "center";
    return map;
}

std::vector<Json> LiveSlideController::liveElements(const SlideData& slide, const ArtboardTheme& theme,
                                                    const Overrides& overrides, const QString& fontFamily)
{
    std::vector<Json> out;
    // The 1 leaves room for the text element made from the content when the slide has no elements.
    out.reserve(std::size_t(theme.elements.size()) + std::max<std::size_t>(slide.elements.size(), 1));
    // Theme images first, with their opacity: the outputs draw what the artboard shows.
    for (const ArtboardThemeElement& image : theme.elements)
        out.push_back(image.toLiveElementMap());
    if (!slide.elements.empty()) {
        for (const Json& stored : slide.elements) {
            // Copied first, then changed through out.back(), so the rules never touch the stored
            // element.
            out.push_back(stored);
            applyElementRules(out.back(), overrides);
        }
    } else if (!slide.content.isEmpty()) {
        out.push_back(slideTextElement(slide.content, overrides, fontFamily));
    }
    return out;
}

// Gives -1 when there is no current item, no id, or the slide is not in that item. Callers take a
// result of 0 or more as proof that the item exists.
int LiveSlideController::indexInItem(const std::optional<QString>& id) const
{
    const KeynoteItem* item = m_session.currentItem();
    if (!item || !id)
        return -1;
    for (std::size_t i = 0; i < item->slides.size(); ++i) {
        if (item->slides[i].id == *id)
            return int(i);
    }
    return -1;
}

int LiveSlideController::slideIndex(const SlideData& slide) const
{
    // A slide outside the current item is reported as index 0.
    return std::max(indexInItem(slide.id), 0);
}

QString LiveSlideController::nextSlideContent(const SlideData& slide) const
{
    const int i = indexInItem(slide.id);
    const KeynoteItem* item = m_session.currentItem();
    // A negative index also covers a missing item, so item is not read when null. The last slide
    // has no successor and gives an empty text.
    if (i < 0 || i + 1 >= int(item->slides.size()))
        return {};
    return item->slides[std::size_t(i) + 1].content;
}

QString LiveSlideController::nextSlideTitle(const SlideData& slide) const
{
    const int i = indexInItem(slide.id);
    const KeynoteItem* item = m_session.currentItem();
    if (i < 0 || i + 1 >= int(item->slides.size()))
        return {};
    const SlideData& next = item->slides[std::size_t(i) + 1];
    return titled(next) ? next.label : QString();
}

void LiveSlideController::sendSlideToProjector(SlideData& slide)
{
    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    // Must run before liveElements reads the slide, so that whatever it writes into the slide is
    // part of what is shown.
    if (artboard.editingSlideId() == slide.id)
        artboard.writeBack();
    // Set before the projector test, so the session marks the slide as live even when there is no
    // projector.
    m_session.setLiveSlideId(slide.id);
    ProjectorState* projector = m_session.environment().projector;
    if (!projector)
        return;
    const std::vector<Json> elements =
        liveElements(slide, m_session.theme().artboardTheme, m_overrides, DefaultFont::family());
    const KeynoteItem* item = m_session.currentItem();
    ShowSlideOptions options;
    options.nextContent = nextSlideContent(slide);
    options.nextTitle = nextSlideTitle(slide);
    if (const int i = indexInItem(slide.id); item && i >= 0) {
        if (i + 2 < int(item->slides.size()))
            options.upcomingContent = item->slides[std::size_t(i) + 2].content;
        // The following slide comes first, then the previous one; places outside the item are
        // skipped. For index 0 of 3, ahead holds slide 1 alone and upcomingContent comes from
        // slide 2.
        for (const int n : {i + 1, i - 1}) {
            if (n < 0 || n >= int(item->slides.size()))
                continue;
            const SlideData& neighbour = item->slides[std::size_t(n)];
            options.ahead.push_back(ProjectorSlideAhead{
                neighbour.content,
                liveElements(neighbour, m_session.theme().artboardTheme, m_overrides, DefaultFont::family())});
        }
    }
    options.slideIndex = slideIndex(slide);
    options.totalSlides = item ? int(item->slides.size()) : 0;
    m_sending = true;
    // Resets the flag on every way out, an exception included; left set, it would make the
    // constructor's handler ignore later changes by others.
    const auto sent = qScopeGuard([this] { m_sending = false; });
    projector->showSlide(slide.content, elements, slide.content, titled(slide) ? slide.label : QString(),
                         slide.slideType, options);
}

void LiveSlideController::navigateSlide(int delta)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || item->slides.empty())
        return;
    const int live = indexInItem(m_session.liveSlideId());
    const int selected = indexInItem(m_session.selectedSlideId());
    // With auto-live on, the step starts from the live slide, otherwise from the selected one;
    // each falls back to the other, then to 0. With live 3, selected 1 and delta 1 in a long item,
    // the target is 4 with auto-live and 2 without.
    int base = 0;
    if (m_session.autoLive())
        base = live >= 0 ? live : std::max(selected, 0);
    else
        base = selected >= 0 ? selected : std::max(live, 0);
    const int target = std::clamp(base + delta, 0, int(item->slides.size()) - 1);
    // A step past either end is clamped back to base and does nothing. A delta of 0 goes on, so it
    // selects the base slide and, with auto-live, sends it again.
    if (target == base && delta != 0)
        return;
    SlideData& slide = item->slides[std::size_t(target)];
    m_session.selectOnlySlide(slide.id);
    if (m_session.autoLive())
        takeLive(slide);
}

void LiveSlideController::takeLive(SlideData& slide)
{
    // Emitted first, so directly connected slots have finished before the new slide goes out.
    emit preRollStopRequested();
    sendSlideToProjector(slide);
}

void LiveSlideController::showEditingSlideOnProjector()
{
    KeynoteItem* item = m_session.currentItem();
    SlideData* slide = nullptr;
    // The slide being edited counts only when it is in the current item; otherwise the selected
    // slide is used.
    if (const std::optional<QString> editing = m_session.controller<SlideArtboardLink>().editingSlideId();
        editing && item) {
        const int i = indexInItem(editing);
        if (i >= 0)
            slide = &item->slides[std::size_t(i)];
    }
    if (!slide && m_session.selectedSlideId()) {
        const int i = indexInItem(m_session.selectedSlideId());
        // Prefers the current item's own slide and asks the session only when the id is not in it.
        // With neither found, nothing is selected or sent.
        slide = i >= 0 ? &item->slides[std::size_t(i)] : m_session.findSlide(*m_session.selectedSlideId());
    }
    if (!slide)
        return;
    m_session.selectOnlySlide(slide->id);
    takeLive(*slide);
}

} // namespace orbek
