#pragma once

#include <nlohmann/json.hpp> // the value classes copy through their map form

#include "orbek/models/custom_overlay.h"
#include "orbek/models/obs_theme.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbek {

// The state of the overlay theme editor: working copies of a theme (and, for a custom overlay, of
// the overlay), the selected layer, the overlay settings' field texts, and every edit the dialog
// makes. The caller's theme and overlay are never touched: the result is handed back only by
// result() / overlayResult() after "Save".
//
// Signals: structureChanged() when layers, elements or the selection change (the properties panel
// is laid out again), valuesChanged() when a property changes (controls and preview refresh in
// place), geometryChanged() for each step of a drag on the preview (repaint and the position fields).
class ObsThemeEditorModel : public QObject
{
    Q_OBJECT
public:
    enum class LayerMove
    {
        front,
        up,
        down,
        back,
    };

    // A row of the layer list (theme mode), front layer first.
    struct LayerRow
    {
        QString entry; // the elementOrder entry: "title", "body" or a picture id
        QString key;   // the layer key: "title", "body" or "img_" + picture id
        QString label;
        int number = 0; // position in the front-first list, counted from 1 over every entry
        bool picture = false;
    };

    struct Limits
    {
        QSizeF minimum;
        QSizeF maximum;
    };

    // overlay given: custom-overlay mode (slideType "custom").
    ObsThemeEditorModel(const ObsTheme& theme, const QString& slideType,
                        const std::optional<CustomOverlay>& overlay = std::nullopt, QObject* parent = nullptr);

    // ---- helpers of the fields and the dialog
    // "Scripture", "Song", "Slide", else "OBS".
    static QString slideTypeLabel(const QString& slideType);
    // A number field's text: v rounded half away from zero, without a fraction.
    static QString numberText(double value);
    // A submitted number field: a finite decimal real (spaces, sign, fraction, exponent allowed).
    static std::optional<double> parseNumber(const QString& text);
    // A countdown field: a decimal integer (spaces around allowed), else 0; never below 0.
    static qint64 countdownField(const QString& text);
    // The text after the last slash or backslash.
    static QString fileName(const QString& path);
    // A layer list label: names longer than 16 characters keep 13 and "...".
    static QString shortName(const QString& name);
    static QString previewTitle(const QString& previewType);
    static QString previewBody(const QString& previewType);
    // Resize limits of a layer key ("title", "body", "img_...", "coel_...").
    static Limits limits(const QString& frameKey);
    // The font families the editor offers: built once per run from the built-in seven and the
    // custom families given the first time.
    static const QStringList& allFonts(const QStringList& customFamilies = {});

    // ---- working copies
    ObsTheme& theme() { return m_theme; }
    const ObsTheme& theme() const { return m_theme; }
    CustomOverlay* overlay() { return m_overlay ? &*m_overlay : nullptr; }
    const CustomOverlay* overlay() const { return m_overlay ? &*m_overlay : nullptr; }
    const QString& slideType() const { return m_slideType; }
    const QString& previewType() const { return m_previewType; }
    bool isCustomOverlay() const { return m_slideType == u"custom" && m_overlay.has_value(); }
    // Anything differs from what the dialog opened with.
    bool isDirty() const;

    // ---- selection
    const std::optional<QString>& selectedElementId() const { return m_selectedElementId; }
    const std::optional<QString>& selectedCustomElementId() const { return m_selectedCustomElementId; }
    // The frame key of the selection: a layer key, "coel_" + element id, or empty.
    QString selectedFrameKey() const;
    // Selects by frame key ("coel_" + id selects a custom element, anything else a theme layer).
    void select(const QString& frameKey);
    void clearSelection();

    // ---- layer list (theme mode)
    QList<LayerRow> layerRows() const;
    // Drag and drop: the dragged entry takes the target's place in the stacking order.
    bool dropLayer(const QString& draggedEntry, const QString& targetEntry);

    // ---- pictures
    ObsImageElement* image(const QString& id);
    // "Add Image": a new picture in front of every layer, selected. Its id is "img_" + milliseconds.
    void addImage(const QString& path);
    // Removes the picture and clears the selection; false when it is gone already.
    bool deleteImage(const QString& id);
    // "Change": a new file for a picture that still exists; false (nothing written) when it is gone.
    bool replaceImage(const QString& id, const QString& path);
    bool canMove(const QString& id, LayerMove move) const;
    void moveLayer(const QString& id, LayerMove move);

    // ---- custom overlay elements
    CustomOverlayElement* customElement(const QString& id);
    // Adds an element of a kind ("text", "countdown", "timer", "image") and selects it.
    void addOverlayElement(const QString& kind);
    void removeOverlayElement(int index);
    static QString elementKindWord(const QString& type);
    static QString elementRowLabel(const CustomOverlayElement& element);

    // ---- overlay settings (custom-overlay mode)
    const QString& nameText() const { return m_nameText; }
    void setNameText(const QString& text);
    const QString& minutesText() const { return m_minutesText; }
    const QString& secondsText() const { return m_secondsText; }
    // Each change of a countdown field sets countdownSeconds from both fields.
    void setMinutesText(const QString& text);
    void setSecondsText(const QString& text);
    // A quick preset: the length and both fields.
    void chooseCountdown(qint64 seconds);
    void setAutoTriggerScene(const QString& scene);

    // ---- edits
    // Runs a change of property values (not of layers or selection) and announces it.
    void edit(const std::function<void()>& change);
    // Layer-list reorders, image adds and such: a change that lays the panel out again.
    void editStructure(const std::function<void()>& change);

    // ---- preview drags (overlay pixels)
    // Moves a layer by (dx, dy); positions are neither clamped nor rounded.
    void dragMove(const QString& frameKey, double dx, double dy);
    // Resizes by (dw, dh), clamped into the layer's limits at every step.
    void dragResize(const QString& frameKey, double dw, double dh);
    // The layer's rectangle in overlay pixels, or nothing for an unknown key.
    std::optional<QRectF> layerRect(const QString& frameKey) const;

    // ---- "Save"
    // The theme named after the slide type; for a custom overlay also the overlay's name, countdown
    // and theme id.
    ObsTheme result();
    CustomOverlayEditResult overlayResult();

signals:
    void structureChanged();
    void valuesChanged();
    void geometryChanged();

private:
    void setGeometry(const QString& frameKey, double x, double y, double w, double h);

    ObsTheme m_theme;
    ObsTheme m_openedTheme;
    QString m_slideType;
    QString m_previewType;
    std::optional<CustomOverlay> m_overlay;
    std::optional<CustomOverlay> m_openedOverlay;
    std::optional<QString> m_selectedElementId;
    std::optional<QString> m_selectedCustomElementId;
    QString m_nameText;
    QString m_minutesText;
    QString m_secondsText;
    QString m_openedName;
};

} // namespace orbek
