#pragma once

#include "orbek/models/artboard_theme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

namespace orbek {

class CustomFontService;
class PresentationSession;

// The canvas settings of a presentation tab, shown in the right panel when no single element is
// selected: the artboard's background colour, grid and snapping (view settings kept in the
// canvas's ArtboardViewState, never saved), the artboard theme, the text scale of full-artboard
// text and the default font (both saved into the document's metadata).
//
// Built by the session (its child), so a pending text-scale save outlives the panel that
// started it. A text scale change is shown at once but saved only once the value has settled
// (kSettleMs without a further change, or at once when the slider is released), not on every step.
class CanvasSettingsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 400;
    static constexpr double kMinScale = 100;
    static constexpr double kMaxScale = 400;
    static constexpr double kScaleStep = 10;

    // Opens the artboard theme editor on the theme (and the open document's path, none for a cloud
    // service); gives the edited theme, or nothing when cancelled.
    using ThemeEditor = std::function<std::optional<ArtboardTheme>(const ArtboardTheme& theme,
                                                                   const std::optional<QString>& projectFilePath)>;

    // The custom fonts are the session environment's.
    explicit CanvasSettingsController(PresentationSession& session);
    ~CanvasSettingsController() override;

    static const std::array<quint32, 20>& palette();

    quint32 backgroundColor() const;
    void setBackgroundColor(quint32 argb);
    bool showGrid() const;
    bool snapToGrid() const;
    void toggleShowGrid();
    // Snapping switched on shows the grid too; switched off, it leaves the grid as it is.
    void toggleSnapToGrid();

    int themeImageCount() const;
    // "No artboard theme", "1 overlay image", "3 overlay images".
    static QString themeSummary(int imageCount);
    // Opens the editor; a returned theme replaces the document's and is saved at once.
    void showArtboardThemeDialog(const ThemeEditor& editor);
    void applyEditedTheme(const std::optional<ArtboardTheme>& theme);

    double quickTextScale() const;
    // The slider's value: steps of 10 within 100 .. 400.
    static double snapScale(double value);
    void setQuickTextScale(double value);
    // Saves a pending text scale now (the slider was released).
    void settleQuickTextScale();
    bool scaleSavePending() const { return m_scaleTimer.isActive(); }

    QString defaultFont() const;
    // The default-font menu: the font service's families, each once, sorted.
    QStringList defaultFontFamilies() const;
    // Sets the tab's default font, makes it the program's default and saves it into the document.
    void chooseDefaultFont(const QString& family);

signals:
    void changed();

private:
    void saveMetadata();

    PresentationSession& m_session;
    QPointer<CustomFontService> m_fonts;
    QTimer m_scaleTimer;
};

} // namespace orbek
