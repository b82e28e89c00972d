#pragma once

#include "orbek/services/presentation/text_properties_controller.h"
#include "orbek/widgets/artboard/canvas_settings_panel.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace orbek {

class CanvasMediaService;
class CustomFontService;
class PresentationSession;

// The panel on the artboard's right edge: the tabs "Property" and "Layers" with a collapse button,
// 220 wide while open and a 36-wide strip (an icon and "Property" turned a quarter) while
// collapsed; the width animates over 200 ms. "Property" shows, for the selection of the session's
// canvas: the image or media properties (one image, video or audio element), the text properties
// (one text element) or the canvas settings (nothing or several selected). "Layers" shows the
// widget the layers factory makes.
//
// The in-place text editor keeps editing when the pointer goes down inside this panel: the artboard
// asks contains() (or finds the panel by its object name "rightPanel").
class RightPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 220;
    static constexpr int kCollapsedWidth = 36;
    static constexpr int kAnimationMs = 200;

    struct Context
    {
        PresentationSession* session = nullptr; // required
        CustomFontService* fonts = nullptr;     // the default font and the custom families; may be null
        CanvasMediaService* media = nullptr;    // the editor's media players; may be null
        // Makes the body of the "Layers" tab (the layers panel), parented by the panel.
        std::function<QWidget*(QWidget* parent)> layersFactory;
        CanvasSettingsPanel::Hooks canvasHooks;
        // Stands in for the artboard's text layout in Auto Text (tests); empty: the artboard's.
        text_properties::TextBlockMeasurer measure;
    };

    explicit RightPanel(Context context, QWidget* parent = nullptr);
    ~RightPanel() override;

    // "properties" or "layers"; survives collapsing and expanding.
    const QString& currentTab() const { return m_tab; }
    void setCurrentTab(const QString& tab);
    bool isExpanded() const { return m_expanded; }
    // Animated unless told otherwise.
    void setExpanded(bool expanded, bool animated = true);

    // Whether a point in global coordinates lies on the open panel (edges included).
    bool containsGlobal(const QPoint& globalPoint) const;

    // What the "Property" tab shows now, and its widget.
    PropertiesBody bodyKind() const { return m_bodyKind; }
    QWidget* body() const { return m_body; }
    QWidget* layersWidget() const { return m_layers; }
    QToolButton* tabButton(const QString& tab) const;
    QToolButton* collapseButton() const { return m_collapse; }
    QWidget* collapsedStrip() const { return m_strip; }

    // Shows the selection as it is now: keeps the body (refreshing it) while the same element stays
    // selected, else builds the body for the new selection.
    void refresh();

signals:
    void stateChanged();

private:
    void rebuildBody();
    void showTabLook();

    Context m_context;
    QString m_tab = QStringLiteral("properties");
    bool m_expanded = true;
    QWidget* m_open = nullptr;
    QWidget* m_strip = nullptr;
    QToolButton* m_propertiesTab = nullptr;
    QToolButton* m_layersTab = nullptr;
    QToolButton* m_collapse = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_layers = nullptr;
    QPointer<QWidget> m_body;
    PropertiesBody m_bodyKind = PropertiesBody::canvas;
    QString m_bodyElementId;
    QVariantAnimation* m_animation = nullptr;
    bool m_refreshQueued = false;
};

} // namespace orbek
