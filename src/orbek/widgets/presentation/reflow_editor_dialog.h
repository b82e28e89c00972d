#pragma once

#include "orbek/services/presentation/reflow_model.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orbek {

class PresentationSession;

// "Reflow Editor": the song item's lines in slide cards; a divider between lines splits a card,
// one between cards merges them (section starts are locked). Presets regroup all lines. "Apply"
// replaces the item's slides; "Cancel", the close button and the backdrop change nothing.
class ReflowEditorDialog : public QWidget
{
    Q_OBJECT
public:
    ReflowEditorDialog(ReflowModel model, QWidget* parent = nullptr);

    // Opens the editor over the anchor's window for a song item; false when it has no lines.
    static bool open(PresentationSession& session, const QString& itemId, QWidget* anchor);

    const ReflowModel& model() const { return m_model; }
    // What the header says: "<n> slides".
    QString slideCountText() const;
    // A tap on the divider above a line.
    void tapDivider(int line);
    void applyPreset(int linesPerSlide);
    void applyPerSection();

signals:
    void applyRequested();
    void cancelled();

private:
    void rebuild();
    QWidget* divider(int line, QWidget* parent);

    ReflowModel m_model;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_cards = nullptr;
};

} // namespace orbek
