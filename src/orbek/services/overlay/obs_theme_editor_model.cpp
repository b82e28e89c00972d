/*
 * Edits private copies of a theme and an optional custom overlay, and compares them with the
 * snapshots taken on opening to tell whether anything changed. A frame key leads from the
 * selection or a drag to the record behind it: "title" and "body" name the two boxes, while a
 * prefix followed by an id names a picture or an overlay element. The stacking order runs from
 * back to front, so its last entry is the front layer, and pictures must appear both there and in
 * the picture list. Field texts are kept as typed beside the values parsed from them. Saving
 * parses them again and hands out copies.
 */
#include "orbek/services/overlay/obs_theme_editor_model.h"

#include "common/unique_id.h"

#include <QRectF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

const QString kTitle = QStringLiteral("title");
const QString kBody = QStringLiteral("body");
// A prefix goes in front of the whole id and is cut off once on the way back. A picture id that
// itself starts with "img_", such as "img_5", therefore has the key "img_img_5", and cutting four
// characters gives "img_5" again.
const QString kImagePrefix = QStringLiteral("img_");
const QString kElementPrefix = QStringLiteral("coel_");
const QString kPurpleGradient = QStringLiteral("linear-gradient(135deg, rgba(128,0,128,0.8), rgba(75,0,130,0.7))");

// Null means the key is not one of the two fixed boxes, and callers then go on to test the
// prefixes. The pointer leads into the given theme, so writing through it edits that theme.
ObsBoxStyle* boxOf(ObsTheme& theme, const QString& key)
{
    if (key == kTitle)
        return &theme.title;
    if (key == kBody)
        return &theme.body;
    return nullptr;
}

} // namespace

ObsThemeEditorModel::ObsThemeEditorModel(const ObsTheme& theme, const QString& slideType,
                                         const std::optional<CustomOverlay>& overlay, QObject* parent)
    : QObject(parent), m_theme(theme.copy()), m_openedTheme(theme), m_slideType(slideType), m_previewType(slideType)
{
    m_theme.ensureElementOrder();
    // The snapshot is taken again after ensureElementOrder(), so that an order completed on
    // opening does not count as an edit in isDirty().
    m_openedTheme = m_theme;
    if (overlay) {
        m_overlay = overlay->copy();
        m_openedOverlay = m_overlay;
        m_nameText = m_overlay->name;
    }
    // Only the field texts are set here; the overlay keeps its own value, so opening does not make
    // it dirty. A negative length shows as 0 and 0, 125 seconds as 2 and 5, and without an overlay
    // the 300 gives 5 and 0.
    const qint64 seconds = std::max<qint64>(0, m_overlay ? m_overlay->countdownSeconds : 300);
    m_minutesText = QString::number(seconds / 60);
    m_secondsText = QString::number(seconds % 60);
    m_openedName = m_nameText;
}

// ---- helpers ----------------------------------------------------------------------------------

QString ObsThemeEditorModel::slideTypeLabel(const QString& slideType)
{
    if (slideType == u"scriptural")
        return QStringLiteral("Scripture");
    if (slideType == u"song")
        return QStringLiteral("Song");
    if (slideType == u"slide")
        return QStringLiteral("Slide");
    return QStringLiteral("OBS");
}

QString ObsThemeEditorModel::numberText(double value)
{
    // Infinity and NaN have no integer form, so they show as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double rounded = std::round(value); // halves away from zero
    // Very large values are printed from the double, because converting one outside the range of
    // qint64 is undefined. Below that the integer form also turns a rounded -0.4 into "0" instead
    // of "-0".
    if (std::abs(rounded) >= 9.0e15)
        return QString::number(rounded, 'f', 0);
    return QString::number(qint64(rounded));
}

std::optional<double> ObsThemeEditorModel::parseNumber(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A well-formed number can still be too large for a double: "1e999" passes the pattern and is
    // turned away here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 ObsThemeEditorModel::countdownField(const QString& text)
{
    // Nine digits at most keep the later sum of minutes times 60 plus seconds far inside qint64:
    // two fields of 999999999 give 60999999939. Longer numbers, "-5" and "1.5" fail the match and
    // count as 0.
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\+?\\d{1,9}\\s*$"));
    if (!pattern.match(text).hasMatch())
        return 0;
    return text.trimmed().toLongLong();
}

QString ObsThemeEditorModel::fileName(const QString& path)
{
    // Without a separator both searches give -1, so the cut is -1 and mid(0) returns the whole
    // text. A path that ends in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString ObsThemeEditorModel::shortName(const QString& name)
{
    // The result never exceeds 16 characters, since 13 plus the three dots make 16; a name of 17
    // is the first to be cut.
    return name.size() > 16 ? name.left(13) + QStringLiteral("...") : name;
}

QString ObsThemeEditorModel::previewTitle(const QString& previewType)
{
    return previewType == u"scriptural" ? QStringLiteral("JOHN 3:16 (NLT)") : QString();
}

QString ObsThemeEditorModel::previewBody(const QString& previewType)
{
    if (previewType == u"scriptural")
        return QStringLiteral("\"For God so loved the world that He gave His only Son, that whoever believes in Him "
                              "shall not perish but have eternal life.\"");
    if (previewType == u"song")
        return QStringLiteral("How sweet the sound, that saved a wretch like me");
    return QStringLiteral("Welcome to our Sunday Service!");
}

ObsThemeEditorModel::Limits ObsThemeEditorModel::limits(const QString& frameKey)
{
    if (frameKey == kTitle)
        return {QSizeF(80, 30), QSizeF(1920, 400)};
    if (frameKey == kBody)
        return {QSizeF(100, 50), QSizeF(1920, 1080)};
    if (frameKey.startsWith(kElementPrefix))
        return {QSizeF(40, 20), QSizeF(1920, 1080)};
    // Pictures end up here, and so does a key of an unknown form.
    return {QSizeF(30, 30), QSizeF(1920, 1080)};
}

const QStringList& ObsThemeEditorModel::allFonts(const QStringList& customFamilies)
{
    // The initializer runs on the first call only, and later arguments are ignored. The first
    // caller must therefore pass the custom families if they are to be in the list.
    static const QStringList fonts = [&] {
        QStringList list{QStringLiteral("Segoe UI"), QStringLiteral("Arial"),   QStringLiteral("Times New Roman"),
                         QStringLiteral("Georgia"),  QStringLiteral("Calibri"), QStringLiteral("Verdana"),
                         QStringLiteral("Impact")};
        list << customFamilies;
        return list;
    }();
    return fonts;
}

bool ObsThemeEditorModel::isDirty() const
{
    // The name is compared apart from the overlay because setNameText() leaves the overlay alone
    // until saving. The countdown needs no such check, as its setters write to the overlay at
    // once.
    return !(m_theme == m_openedTheme) || !(m_overlay == m_openedOverlay) || m_nameText != m_openedName;
}

// ---- selection --------------------------------------------------------------------------------

QString ObsThemeEditorModel::selectedFrameKey() const
{
    // At most one of the two selection fields is set; each method that sets one resets the other.
    // Keep to this, or the custom element would hide the theme layer here.
    if (m_selectedCustomElementId)
        return kElementPrefix + *m_selectedCustomElementId;
    return m_selectedElementId.value_or(QString());
}

void ObsThemeEditorModel::select(const QString& frameKey)
{
    // Selecting the same key again must stay silent, since the signal makes the panel lay itself
    // out again. The key is not checked against the theme or overlay.
    if (frameKey == selectedFrameKey())
        return;
    if (frameKey.startsWith(kElementPrefix)) {
        m_selectedCustomElementId = frameKey.mid(kElementPrefix.size());
        m_selectedElementId.reset();
    } else {
        // Theme layers are stored as the full key, prefix included, whereas a custom element is
        // stored by its bare id.
        m_selectedElementId = frameKey;
        m_selectedCustomElementId.reset();
    }
    emit structureChanged();
}

void ObsThemeEditorModel::clearSelection()
{
    if (!m_selectedElementId && !m_selectedCustomElementId)
        return;
    m_selectedElementId.reset();
    m_selectedCustomElementId.reset();
    emit structureChanged();
}

// ---- layer list -------------------------------------------------------------------------------

QList<ObsThemeEditorModel::LayerRow> ObsThemeEditorModel::layerRows() const
{
    QList<LayerRow> rows;
    const QStringList& order = m_theme.elementOrder;
    // The walk goes from the end of the order, so the front layer gets number 1. The number also
    // advances for entries that yield no row: with the order body, picture, title on a song, the
    // title uses up 1 unseen, the picture shows 2 and the body 3.
    for (int i = int(order.size()) - 1, number = 1; i >= 0; --i, ++number) {
        const QString& entry = order.at(i);
        if (entry == kTitle) {
            if (m_slideType == u"scriptural")
                rows.append({entry, kTitle, QStringLiteral("Title Badge"), number, false});
        } else if (entry == kBody) {
            rows.append({entry, kBody, QStringLiteral("Body Text"), number, false});
        } else {
            const auto it = std::find_if(m_theme.imageElements.cbegin(), m_theme.imageElements.cend(),
                                         [&](const ObsImageElement& e) { return e.id == entry; });
            // An entry whose picture is no longer in the list is passed over.
            if (it != m_theme.imageElements.cend())
                rows.append({entry, kImagePrefix + entry, shortName(fileName(it->imagePath)), number, true});
        }
    }
    return rows;
}

bool ObsThemeEditorModel::dropLayer(const QString& draggedEntry, const QString& targetEntry)
{
    QStringList& order = m_theme.elementOrder;
    const qsizetype d = order.indexOf(draggedEntry);
    const qsizetype t = order.indexOf(targetEntry);
    if (d < 0 || t < 0 || d == t)
        return false;
    // The target index is the one from before the removal, so the entry lands exactly where the
    // target stood. In a, b, c, d, dragging a onto c gives b, c, a, d, and dragging d onto b gives
    // a, d, b, c.
    order.removeAt(d);
    order.insert(t, draggedEntry);
    emit structureChanged();
    return true;
}

// ---- pictures ---------------------------------------------------------------------------------

ObsImageElement* ObsThemeEditorModel::image(const QString& id)
{
    // The returned pointer leads into the working list; do not keep it across a call that adds or
    // removes pictures.
    for (ObsImageElement& element : m_theme.imageElements) {
        if (element.id == id)
            return &element;
    }
    return nullptr;
}

void ObsThemeEditorModel::addImage(const QString& path)
{
    ObsImageElement element = ObsImageElement::make(path);
    element.px = 100;
    element.py = 100;
    element.sw = 300;
    element.sh = 200;
    element.opacity = 1;
    element.borderRadius = 0;
    element.fit = QStringLiteral("contain");
    m_theme.imageElements.append(element);
    // The order holds the bare id, and its end is the front. Without this entry layerRows() would
    // not list the picture.
    m_theme.elementOrder.append(element.id);
    m_selectedElementId = kImagePrefix + element.id;
    m_selectedCustomElementId.reset();
    emit structureChanged();
}

bool ObsThemeEditorModel::deleteImage(const QString& id)
{
    const auto it = std::find_if(m_theme.imageElements.begin(), m_theme.imageElements.end(),
                                 [&](const ObsImageElement& e) { return e.id == id; });
    if (it == m_theme.imageElements.end())
        return false;
    // The id is taken out of the order before the picture is erased and is not read afterwards,
    // which matters when a caller passes the picture's own id by reference.
    m_theme.elementOrder.removeAll(id);
    m_theme.imageElements.erase(it);
    m_selectedElementId.reset();
    m_selectedCustomElementId.reset();
    emit structureChanged();
    return true;
}

bool ObsThemeEditorModel::replaceImage(const QString& id, const QString& path)
{
    ObsImageElement* element = image(id);
    if (!element || path.isEmpty())
        return false;
    // Only the path changes, so the picture keeps its id, place in the order, size and selection.
    element->imagePath = path;
    emit structureChanged(); // the layer list shows the new name
    return true;
}

bool ObsThemeEditorModel::canMove(const QString& id, LayerMove move) const
{
    const QStringList& order = m_theme.elementOrder;
    const qsizetype i = order.indexOf(id);
    if (i < 0)
        return false;
    // The last index is already the front and index 0 already the back. A lone entry can move
    // neither way.
    if (move == LayerMove::front || move == LayerMove::up)
        return i != order.size() - 1;
    return i != 0;
}

void ObsThemeEditorModel::moveLayer(const QString& id, LayerMove move)
{
    if (!canMove(id, move))
        return;
    QStringList& order = m_theme.elementOrder;
    const qsizetype i = order.indexOf(id);
    // Indices below refer to the list without the entry, and canMove() has made sure they are in
    // range. In a, b, c, moving a up inserts at 1 and gives b, a, c; moving c down also inserts at
    // 1 and gives a, c, b.
    order.removeAt(i);
    switch (move) {
    case LayerMove::front:
        order.append(id);
        break;
    case LayerMove::up:
        order.insert(i + 1, id);
        break;
    case LayerMove::down:
        order.insert(i - 1, id);
        break;
    case LayerMove::back:
        order.insert(0, id);
        break;
    }
    emit structureChanged();
}

// ---- custom overlay elements ------------------------------------------------------------------

CustomOverlayElement* ObsThemeEditorModel::customElement(const QString& id)
{
    // Null covers both a missing overlay and an unknown id. As with image(), the pointer holds
    // only until the element list changes.
    if (!m_overlay)
        return nullptr;
    for (CustomOverlayElement& element : m_overlay->elements) {
        if (element.id == id)
            return &element;
    }
    return nullptr;
}

void ObsThemeEditorModel::addOverlayElement(const QString& kind)
{
    if (!m_overlay)
        return;
    CustomOverlayElement element;
    element.id = UniqueId::make(kind + QLatin1Char('_'));
    element.type = kind;
    element.background = kPurpleGradient;
    if (kind == u"countdown") {
        element.text = QStringLiteral("Countdown");
        element.sw = 400;
        element.sh = 120;
    } else if (kind == u"timer") {
        element.text = QStringLiteral("Timer");
        element.sw = 300;
        element.sh = 100;
    } else if (kind == u"image") {
        // With no text, elementRowLabel() shows the bare word "Image" for the row.
        element.text.clear();
        element.sw = 300;
        element.sh = 200;
        element.background = QStringLiteral("transparent");
    } else {
        // An unknown kind gets the text defaults too, though its type keeps the given word.
        element.text = QStringLiteral("Your text here");
        element.sw = 500;
        element.sh = 150;
    }
    // The count is read before the element is added, so new ones step down and right: the first
    // sits at 100, the third at 160 on both axes.
    const double offset = 100 + 30.0 * double(m_overlay->elements.size());
    element.px = offset;
    element.py = offset;
    m_overlay->elements.append(element);
    m_selectedCustomElementId = element.id;
    m_selectedElementId.reset();
    emit structureChanged();
}

void ObsThemeEditorModel::removeOverlayElement(int index)
{
    if (!m_overlay || index < 0 || index >= int(m_overlay->elements.size()))
        return;
    // The id is copied because the element is gone by the time it is compared. A selection of
    // another element stays.
    const QString id = m_overlay->elements.at(index).id;
    m_overlay->elements.removeAt(index);
    if (m_selectedCustomElementId == id)
        m_selectedCustomElementId.reset();
    emit structureChanged();
}

QString ObsThemeEditorModel::elementKindWord(const QString& type)
{
    if (type == u"countdown")
        return QStringLiteral("Countdown");
    if (type == u"timer")
        return QStringLiteral("Timer");
    if (type == u"image")
        return QStringLiteral("Image");
    return QStringLiteral("Text");
}

QString ObsThemeEditorModel::elementRowLabel(const CustomOverlayElement& element)
{
    const QString word = elementKindWord(element.type);
    return element.text.isEmpty() ? word : word + QStringLiteral(": ") + element.text;
}

// ---- overlay settings -------------------------------------------------------------------------

void ObsThemeEditorModel::setNameText(const QString& text)
{
    m_nameText = text;
}

void ObsThemeEditorModel::setMinutesText(const QString& text)
{
    m_minutesText = text;
    // The two fields are added without carrying over: 1 minute and 90 seconds make 150, and both
    // texts stay as typed. An unreadable or half-typed field counts as 0 for the moment.
    if (m_overlay)
        m_overlay->countdownSeconds = countdownField(m_minutesText) * 60 + countdownField(m_secondsText);
    emit valuesChanged();
}

void ObsThemeEditorModel::setSecondsText(const QString& text)
{
    m_secondsText = text;
    if (m_overlay)
        m_overlay->countdownSeconds = countdownField(m_minutesText) * 60 + countdownField(m_secondsText);
    emit valuesChanged();
}

void ObsThemeEditorModel::chooseCountdown(qint64 seconds)
{
    if (!m_overlay)
        return;
    // The length and both texts are set together, because saving reads the texts: 90 seconds
    // becomes 1 and 30.
    m_overlay->countdownSeconds = seconds;
    m_minutesText = QString::number(seconds / 60);
    m_secondsText = QString::number(seconds % 60);
    emit valuesChanged();
}

void ObsThemeEditorModel::setAutoTriggerScene(const QString& scene)
{
    if (!m_overlay)
        return;
    m_overlay->autoTriggerScene = scene;
    emit valuesChanged();
}

// ---- edits ------------------------------------------------------------------------------------

void ObsThemeEditorModel::edit(const std::function<void()>& change)
{
    // The change runs before the signal, so listeners already see the new values. The signal
    // follows even if nothing was altered.
    change();
    emit valuesChanged();
}

void ObsThemeEditorModel::editStructure(const std::function<void()>& change)
{
    change();
    emit structureChanged();
}

std::optional<QRectF> ObsThemeEditorModel::layerRect(const QString& frameKey) const
{
    // The lookups are not const because they hand out writable pointers; here those are only read.
    auto* self = const_cast<ObsThemeEditorModel*>(this);
    if (const ObsBoxStyle* box = boxOf(self->m_theme, frameKey))
        return QRectF(box->px, box->py, box->sw, box->sh);
    if (frameKey.startsWith(kElementPrefix)) {
        if (const CustomOverlayElement* e = self->customElement(frameKey.mid(kElementPrefix.size())))
            return QRectF(e->px, e->py, e->sw, e->sh);
        return std::nullopt;
    }
    if (frameKey.startsWith(kImagePrefix)) {
        if (const ObsImageElement* e = self->image(frameKey.mid(kImagePrefix.size())))
            return QRectF(e->px, e->py, e->sw, e->sh);
    }
    return std::nullopt;
}

void ObsThemeEditorModel::setGeometry(const QString& frameKey, double x, double y, double w, double h)
{
    // Looks keys up in the same order as layerRect(); a new kind of key must be added to both. It
    // neither clamps nor emits, which is left to the callers, and an unknown key changes nothing.
    if (ObsBoxStyle* box = boxOf(m_theme, frameKey)) {
        box->px = x;
        box->py = y;
        box->sw = w;
        box->sh = h;
    } else if (frameKey.startsWith(kElementPrefix)) {
        if (CustomOverlayElement* e = customElement(frameKey.mid(kElementPrefix.size()))) {
            e->px = x;
            e->py = y;
            e->sw = w;
            e->sh = h;
        }
    } else if (frameKey.startsWith(kImagePrefix)) {
        if (ObsImageElement* e = image(frameKey.mid(kImagePrefix.size()))) {
            e->px = x;
            e->py = y;
            e->sw = w;
            e->sh = h;
        }
    }
}

void ObsThemeEditorModel::dragMove(const QString& frameKey, double dx, double dy)
{
    const std::optional<QRectF> rect = layerRect(frameKey);
    // One NaN or infinite step would stay in the position for good, since each later step adds to
    // it.
    if (!rect || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    setGeometry(frameKey, rect->x() + dx, rect->y() + dy, rect->width(), rect->height());
    emit geometryChanged();
}

void ObsThemeEditorModel::dragResize(const QString& frameKey, double dw, double dh)
{
    const std::optional<QRectF> rect = layerRect(frameKey);
    if (!rect || !std::isfinite(dw) || !std::isfinite(dh))
        return;
    const Limits l = limits(frameKey);
    // Each step starts from the size already clamped, with the top left fixed. A title 100 wide
    // dragged by -50 stops at 80, and a following +10 gives 90. NaN must be refused beforehand, as
    // clamp would let it through.
    const double w = std::clamp(rect->width() + dw, l.minimum.width(), l.maximum.width());
    const double h = std::clamp(rect->height() + dh, l.minimum.height(), l.maximum.height());
    setGeometry(frameKey, rect->x(), rect->y(), w, h);
    emit geometryChanged();
}

// ---- save -------------------------------------------------------------------------------------

ObsTheme ObsThemeEditorModel::result()
{
    // The name is written to the working theme as well as the copy. A "song" gives "Song Overlay",
    // and a type without a label of its own gives "OBS Overlay".
    m_theme.name = slideTypeLabel(m_slideType) + QStringLiteral(" Overlay");
    return m_theme.copy();
}

CustomOverlayEditResult ObsThemeEditorModel::overlayResult()
{
    ObsTheme theme = result();
    // Works on a copy, so the name, countdown and theme id set below do not reach the working
    // overlay.
    CustomOverlay overlay = m_overlay.value_or(CustomOverlay{});
    const QString name = m_nameText.trimmed();
    overlay.name = name.isEmpty() ? QStringLiteral("Custom Overlay") : name;
    // Taken from the texts instead of the stored value, so an overlay opened with a negative
    // length is saved with 0 unless it was changed.
    overlay.countdownSeconds = countdownField(m_minutesText) * 60 + countdownField(m_secondsText);
    overlay.themeId = theme.id;
    return {theme, overlay.copy()};
}

} // namespace orbek
