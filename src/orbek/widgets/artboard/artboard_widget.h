#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace orbek {

class ArtboardHost;
class ArtboardToolStrip;
class ArtboardView;
class QuickTextPanel;

// The "Artboard" bottom tab of the presentation tab: the tool strip, a divider, the view (with the
// Quick Text panel over its bottom while shown), another divider and the slot of the right panel.
//
// Embedding: ArtboardWidget(host, parent); put the right panel in with setRightPanel() (presses in
// it keep an in-place edit open) and the LayersPanel into its "Layers" tab. The view's failed()
// carries messages for a toast. Connect the editor media service's change notification to
// view()->update(), so media cards follow playback.
class ArtboardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ArtboardWidget(ArtboardHost& host, QWidget* parent = nullptr);

    ArtboardView* view() const { return m_view; }
    ArtboardToolStrip* toolStrip() const { return m_toolStrip; }
    QuickTextPanel* quickTextPanel() const { return m_quickText; }

    // The right panel's slot (its width is the panel's); replaces an earlier panel.
    void setRightPanel(QWidget* panel);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeQuickText();

    ArtboardView* m_view = nullptr;
    ArtboardToolStrip* m_toolStrip = nullptr;
    QuickTextPanel* m_quickText = nullptr;
    QHBoxLayout* m_row = nullptr;
    QPointer<QWidget> m_rightPanel;
};

} // namespace orbek
