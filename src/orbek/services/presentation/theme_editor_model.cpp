/*
 * Keeps the copy of a theme that is being edited and changes its images in place. The selection is
 * an index into the element list; moving, typing, replacing and deleting act on the selected
 * element and do nothing without one. Geometry is stored in theme units: the canvas methods
 * multiply by scale to get pixels, and the drags divide by it. List order decides both the rows
 * and the hit test, with later elements first. A picked file is checked and copied before its
 * stored path goes into the theme.
 */
#include "orbek/services/presentation/theme_editor_model.h"

#include "common/log_categories.h"
#include "orbek/services/presentation/document_images.h"

#include "common/unique_id.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

ArtboardTheme deepCopy(const ArtboardTheme& theme)
{
    // The JSON form is the one copy the theme promises to read back equal, ids included.
    try {
        return ArtboardTheme::fromJson(theme.toJson());
    } catch (const std::exception& error) {
        // A theme that fails the round trip is logged and used as it is, so the constructor still
        // has one to edit.
        qCWarning(lcPresentation).noquote() << "[ArtboardThemeEditor] Theme copied as it is: " << error.what();
        return theme;
    }
}

} // namespace

ThemeEditorModel::ThemeEditorModel(const ArtboardTheme& theme, std::optional<QString> projectFilePath, Clock clock)
    : m_theme(deepCopy(theme)), m_projectFilePath(std::move(projectFilePath)), m_clock(std::move(clock))
{
}

// An empty clock means system time. Both new ids and copied image files take their time from here.
qint64 ThemeEditorModel::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

QString ThemeEditorModel::countText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" element") : QStringLiteral(" elements"));
}

QString ThemeEditorModel::countText() const
{
    return countText(int(m_theme.elements.size()));
}

// The index is checked against the list on each call, so a stale one gives nullptr. The pointer
// leads into m_theme.elements and must not be kept across adding or deleting an element.
const ArtboardThemeElement* ThemeEditorModel::selectedElement() const
{
    if (!m_selected || *m_selected < 0 || *m_selected >= m_theme.elements.size())
        return nullptr;
    return &m_theme.elements[*m_selected];
}

ArtboardThemeElement* ThemeEditorModel::selected()
{
    return const_cast<ArtboardThemeElement*>(std::as_const(*this).selectedElement());
}

// An index outside the list clears the selection, so the -1 that imageAt() gives for a miss can be
// passed straight in.
void ThemeEditorModel::select(int index)
{
    if (index < 0 || index >= m_theme.elements.size())
        m_selected.reset();
    else
        m_selected = index;
}

// Each row carries the element's index, not its own position: three elements give rows with 2, 1
// and 0. With nothing selected, the empty m_selected equals no index.
QList<ThemeEditorModel::Row> ThemeEditorModel::rows() const
{
    QList<Row> rows;
    for (int i = int(m_theme.elements.size()) - 1; i >= 0; --i)
        rows.append({i, listName(m_theme.elements[i].imagePath), m_selected == i});
    return rows;
}

QString ThemeEditorModel::baseName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QString ThemeEditorModel::listName(const QString& path)
{
    const QString name = baseName(path);
    if (name.size() <= kListNameLength)
        return name;
    return name.left(kListNameLength) + QChar(0x2026);
}

QString ThemeEditorModel::selectedHeading() const
{
    const ArtboardThemeElement* e = selectedElement();
    return e ? baseName(e->imagePath).toUpper() : QString();
}

// ---- canvas ------------------------------------------------------------------------------------

QRectF ThemeEditorModel::canvasRect(const QSizeF& area, double margin)
{
    // A margin wider than the area leaves 0 rather than a negative size, so the canvas shrinks to
    // an empty rectangle.
    const double availableW = std::max(0.0, area.width() - 2 * margin);
    const double availableH = std::max(0.0, area.height() - 2 * margin);
    double w = availableW;
    double h = w * 9 / 16;
    // The width is tried first and the height takes over when 16:9 would not fit. An area of 1000
    // by 400 with margin 20 leaves 960 by 360; 960 would need a height of 540, so the canvas is
    // 640 by 360 at (180, 20).
    if (h > availableH) {
        h = availableH;
        w = h * 16 / 9;
    }
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

QRectF ThemeEditorModel::imageRect(const ArtboardThemeElement& element, double scale)
{
    return QRectF(element.px * scale, element.py * scale, element.sw * scale, element.sh * scale);
}

// The handle keeps its size in pixels at every scale. Its bottom right corner lies kHandleOverhang
// beyond that of the image; normalized() keeps it at the visual corner when a stored size is
// negative.
QRectF ThemeEditorModel::handleRect(const ArtboardThemeElement& element, double scale)
{
    const QRectF image = imageRect(element, scale).normalized();
    const QPointF corner = image.bottomRight() + QPointF(kHandleOverhang, kHandleOverhang);
    return QRectF(corner - QPointF(kHandleSize, kHandleSize), QSizeF(kHandleSize, kHandleSize));
}

int ThemeEditorModel::imageAt(const QPointF& point, double scale) const
{
    for (int i = int(m_theme.elements.size()) - 1; i >= 0; --i) {
        if (imageRect(m_theme.elements[i], scale).normalized().contains(point))
            return i;
    }
    return -1;
}

// The overhang lies outside the image, where imageAt() can miss or find another element, so a
// press has to be tested here first to count as a resize.
bool ThemeEditorModel::selectedHandleContains(const QPointF& point, double scale) const
{
    const ArtboardThemeElement* e = selectedElement();
    return e && handleRect(*e, scale).contains(point);
}

// The delta is in pixels: 30 at scale 0.5 moves the element by 60 units. The negated test also
// turns away a NaN scale.
void ThemeEditorModel::moveSelectedBy(const QPointF& delta, double scale)
{
    ArtboardThemeElement* e = selected();
    if (!e || !(scale > 0))
        return;
    e->px = std::clamp(e->px + delta.x() / scale, -kMaxCoordinate, kMaxCoordinate);
    e->py = std::clamp(e->py + delta.y() / scale, -kMaxCoordinate, kMaxCoordinate);
}

// Width and height change independently, so proportions are not kept. The limits differ from those
// of setField(): a drag stops at the artboard's own size.
void ThemeEditorModel::resizeSelectedBy(const QPointF& delta, double scale)
{
    ArtboardThemeElement* e = selected();
    if (!e || !(scale > 0))
        return;
    e->sw = std::clamp(e->sw + delta.x() / scale, kMinDragSize, kArtboardWidth);
    e->sh = std::clamp(e->sh + delta.y() / scale, kMinDragSize, kArtboardHeight);
}

// ---- property fields ---------------------------------------------------------------------------

QString ThemeEditorModel::fieldText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(std::clamp(std::round(value), -1e15, 1e15), 'f', 0);
}

double ThemeEditorModel::fieldValue(Field field) const
{
    const ArtboardThemeElement* e = selectedElement();
    if (!e)
        return 0;
    switch (field) {
    case Field::x:
        return e->px;
    case Field::y:
        return e->py;
    case Field::w:
        return e->sw;
    case Field::h:
        return e->sh;
    }
    return 0;
}

bool ThemeEditorModel::setField(Field field, const QString& text)
{
    ArtboardThemeElement* e = selected();
    if (!e)
        return false;
    bool ok = false;
    double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    const bool isSize = field == Field::w || field == Field::h;
    value = std::clamp(value, isSize ? kMinTypedSize : -kMaxCoordinate, kMaxCoordinate);
    switch (field) {
    case Field::x:
        e->px = value;
        break;
    case Field::y:
        e->py = value;
        break;
    case Field::w:
        e->sw = value;
        break;
    case Field::h:
        e->sh = value;
        break;
    }
    return true;
}

void ThemeEditorModel::setOpacity(double opacity)
{
    if (ArtboardThemeElement* e = selected(); e && !std::isnan(opacity))
        e->opacity = std::clamp(opacity, 0.0, 1.0);
}

// Values are clamped, not wrapped: 400 becomes 360, and 360 stays 360 instead of turning into 0.
void ThemeEditorModel::setRotation(double rotation)
{
    if (ArtboardThemeElement* e = selected(); e && !std::isnan(rotation))
        e->rotation = std::clamp(rotation, 0.0, 360.0);
}

QString ThemeEditorModel::opacityText(double opacity)
{
    // Clamping comes before std::lround, whose result is unspecified when it does not fit a long;
    // 1e6 * 100 fits even a 32-bit one.
    return QString::number(std::isfinite(opacity) ? std::lround(std::clamp(opacity, -1e6, 1e6) * 100) : 0) +
           QLatin1Char('%');
}

QString ThemeEditorModel::rotationText(double rotation)
{
    return QString::number(std::isfinite(rotation) ? std::lround(std::clamp(rotation, -1e9, 1e9)) : 0) + QChar(0x00B0);
}

// ---- files -------------------------------------------------------------------------------------

const QStringList& ThemeEditorModel::imageExtensions()
{
    // Entries must be lower case and without a dot: isImageFile() compares them with the lowered
    // suffix, and fileDialogFilter() puts "*." in front.
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("gif"), QStringLiteral("webp")};
    return extensions;
}

QString ThemeEditorModel::fileDialogFilter()
{
    QStringList patterns;
    for (const QString& extension : imageExtensions())
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool ThemeEditorModel::isImageFile(const QString& path)
{
    return imageExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> ThemeEditorModel::copyImageToLocal(const QString& source, QString* error) const
{
    return document_images::copyBesideDocument(m_projectFilePath, source, now(), error);
}

// Every attempt passes the same millis, so the loop ends only because UniqueId::make() can give
// another id for the same time.
QString ThemeEditorModel::freshId() const
{
    const qint64 millis = now();
    QString id;
    bool taken = true;
    while (taken) {
        id = UniqueId::make(QStringLiteral("theme_img_"), millis);
        taken = std::any_of(m_theme.elements.begin(), m_theme.elements.end(),
                            [&](const ArtboardThemeElement& e) { return e.id == id; });
    }
    return id;
}

std::optional<QString> ThemeEditorModel::storedImagePath(const QString& pickedPath, QString* error) const
{
    // Checked before copying, so a rejected file leaves no copy behind. Only the suffix is looked
    // at, not the content.
    if (!isImageFile(pickedPath)) {
        if (error)
            *error = QStringLiteral("Not an image file: ") + QFileInfo(pickedPath).fileName();
        return std::nullopt;
    }
    return copyImageToLocal(pickedPath, error);
}

bool ThemeEditorModel::addImage(const QString& pickedPath, QString* error)
{
    const std::optional<QString> path = storedImagePath(pickedPath, error);
    if (!path)
        return false;
    ArtboardThemeElement element;
    // The id is chosen before the element joins the list, against the ids already there.
    element.id = freshId();
    element.imagePath = *path;
    element.px = 200;
    element.py = 200;
    element.sw = 400;
    element.sh = 400;
    element.opacity = 1;
    element.rotation = 0;
    m_theme.elements.append(element);
    m_selected = int(m_theme.elements.size()) - 1;
    return true;
}

bool ThemeEditorModel::replaceSelectedImage(const QString& pickedPath, QString* error)
{
    // Tested before the copy, so no file is copied without an element to use it; error stays
    // untouched in this case. A successful replacement keeps the id, place, size, opacity and
    // rotation.
    if (!selectedElement())
        return false;
    const std::optional<QString> path = storedImagePath(pickedPath, error);
    if (!path)
        return false;
    selected()->imagePath = *path;
    return true;
}

void ThemeEditorModel::deleteSelected()
{
    if (!selectedElement())
        return;
    m_theme.elements.removeAt(*m_selected);
    // Removal moves later elements down by one, so a kept index would select the next image: after
    // deleting 1 of 0 to 2, the old 2 sits at 1.
    m_selected.reset();
}

} // namespace orbek
