#pragma once

#include "orbek/services/scripture_theme_draft.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace orbek {

class ScriptureThemePreview;

// The modal editor of one scripture theme over a dimmed barrier: the name, a 16:9 preview of the
// elements with sample text (drag to move, the corner handle to resize) and a properties panel.
// "Save" gives the edited theme (same id); "Cancel" or a click on the barrier gives nothing. It
// works on copies and writes nothing itself.
class ScriptureThemeEditor : public QDialog
{
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<ScriptureTheme>)>;

    ScriptureThemeEditor(const ScriptureTheme& theme, bool isNew, QWidget* parent = nullptr);

    // Opens the editor (window-modal, not blocking) and calls done once it closes.
    static ScriptureThemeEditor* open(QWidget* parent, const ScriptureTheme& theme, bool isNew, Done done);
    // The font families offered: the common ones, then the custom fonts loaded when first asked.
    static const QStringList& allFonts();

    ScriptureThemeDraft& draft() { return m_draft; }
    ScriptureThemePreview* preview() const { return m_preview; }
    const std::optional<ScriptureTheme>& result() const { return m_result; }
    QRect panelRect() const;
    // Redraws the preview and rebuilds the properties panel from the draft.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildProperties();
    void chooseImage(bool replace);

    ScriptureThemeDraft m_draft;
    std::optional<ScriptureTheme> m_result;
    QWidget* m_panel;
    QLineEdit* m_name;
    ScriptureThemePreview* m_preview;
    QScrollArea* m_properties;
};

// The scaled artboard of the editor.
class ScriptureThemePreview : public QWidget
{
    Q_OBJECT
public:
    explicit ScriptureThemePreview(ScriptureThemeDraft& draft, QWidget* parent = nullptr);
    // Screen pixels per artboard unit.
    double scale() const;
    // The 16:9 artboard area inside the widget.
    QRectF artboardRect() const;
    QRectF elementRect(const Json& element) const;
    QRectF handleRect(const Json& element) const;
    // The font size (screen pixels) a text element is drawn at: auto-fit shrinks it to the box.
    double drawnFontSize(const Json& element) const;

signals:
    // The user changed something (selection, position, size).
    void edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag
    {
        none,
        move,
        resize,
    };
    ScriptureThemeDraft& m_draft;
    Drag m_drag = Drag::none;
    QPointF m_last;
};

} // namespace orbek
