#pragma once

#include "orbek/models/artboard_theme.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbek {

// The working state of the artboard theme editor, free of widgets: a deep copy of the theme (made
// through its JSON form, so ids and values are the same and nothing is shared), the selected image,
// the canvas geometry and the rules of every control. "Save" gives theme(); "Cancel" drops it.
//
// The selection is an index, not an id: a stored theme can hold one id twice, and selecting or
// deleting one of those images must not reach the other.
class ThemeEditorModel
{
public:
    static constexpr double kArtboardWidth = 1920;
    static constexpr double kArtboardHeight = 1080;
    static constexpr double kMinDragSize = 20;
    // Typed sizes are at least 1 (a zero or negative box cannot be drawn or grabbed again); typed
    // values stay within +-kMaxCoordinate so the canvas never gets numbers it cannot draw.
    static constexpr double kMinTypedSize = 1;
    static constexpr double kMaxCoordinate = 100000;
    static constexpr double kHandleSize = 12;
    static constexpr double kHandleOverhang = 5;
    static constexpr int kListNameLength = 20;

    using Clock = std::function<qint64()>; // milliseconds since the epoch

    enum class Field
    {
        x,
        y,
        w,
        h,
    };

    struct Row
    {
        int index;    // in theme().elements
        QString name; // cut to 20 characters and "…"
        bool selected;
    };

    explicit ThemeEditorModel(const ArtboardTheme& theme, std::optional<QString> projectFilePath = std::nullopt,
                              Clock clock = {});

    const ArtboardTheme& theme() const { return m_theme; }
    const std::optional<QString>& projectFilePath() const { return m_projectFilePath; }

    // "0 elements", "1 element", "4 elements".
    QString countText() const;
    static QString countText(int count);

    std::optional<int> selectedIndex() const { return m_selected; }
    const ArtboardThemeElement* selectedElement() const;
    void select(int index); // out of range clears
    void clearSelection() { m_selected.reset(); }

    // The list shows the top image (the last) first.
    QList<Row> rows() const;
    // The file name without folder and extension.
    static QString baseName(const QString& path);
    static QString listName(const QString& path);
    // The selected image's heading: its base name in capitals.
    QString selectedHeading() const;

    // ---- canvas (view units; scale = drawn canvas width / 1920)
    // The largest 16:9 box within area less the margin, centred in it.
    static QRectF canvasRect(const QSizeF& area, double margin = 16);
    static QRectF imageRect(const ArtboardThemeElement& element, double scale);
    // The resize handle of an image in canvas view units.
    static QRectF handleRect(const ArtboardThemeElement& element, double scale);
    // The topmost image under a canvas point (view units), or -1.
    int imageAt(const QPointF& point, double scale) const;
    bool selectedHandleContains(const QPointF& point, double scale) const;

    // A drag of the selected image by a movement in view units: no snapping, no bounds.
    void moveSelectedBy(const QPointF& delta, double scale);
    // A drag of the handle: the top-left corner stays, the size within 20 .. 1920 by 20 .. 1080.
    void resizeSelectedBy(const QPointF& delta, double scale);

    // ---- property fields
    static QString fieldText(double value); // rounded to a whole number
    double fieldValue(Field field) const;
    // A typed number is stored as read (widths and heights at least 1); text that is not a finite
    // number changes nothing. Gives whether the value was taken.
    bool setField(Field field, const QString& text);
    void setOpacity(double opacity);   // 0 .. 1
    void setRotation(double rotation); // 0 .. 360
    static QString opacityText(double opacity);
    static QString rotationText(double rotation);

    // ---- files
    static const QStringList& imageExtensions(); // png jpg jpeg gif webp
    static QString fileDialogFilter();
    static bool isImageFile(const QString& path);
    // Where a picked file is stored: a copy in the "images" folder beside the document (the source
    // itself without a document, or when the copy fails); nothing when that folder can't be made.
    std::optional<QString> copyImageToLocal(const QString& source, QString* error = nullptr) const;

    // Appends an image for a picked file (copied first) at 200, 200 sized 400 x 400 and selects it.
    // False when the file is not an image or its copy was abandoned; the theme is then unchanged.
    bool addImage(const QString& pickedPath, QString* error = nullptr);
    // Gives the selected image another file; everything else stays.
    bool replaceSelectedImage(const QString& pickedPath, QString* error = nullptr);
    void deleteSelected();

private:
    ArtboardThemeElement* selected();
    qint64 now() const;
    QString freshId() const;
    // The path a picked file is stored under (copyImageToLocal), or nothing (with the reason in
    // error) when it is not an image or its copy was abandoned.
    std::optional<QString> storedImagePath(const QString& pickedPath, QString* error) const;

    ArtboardTheme m_theme;
    std::optional<QString> m_projectFilePath;
    Clock m_clock;
    std::optional<int> m_selected;
};

} // namespace orbek
