#pragma once

#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace orbek {

class PreRollController;
class PresentationSession;

// The pre-roll strip under the slide grid: the interval menu, play/stop, and one card per pre-roll
// slide with an add card at the end. It draws the session's PreRollController and forwards clicks.
class PreRollStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 56;

    PreRollStrip(PresentationSession& session, QWidget* parent = nullptr);

    QToolButton* intervalButton() const { return m_interval; }
    QToolButton* playButton() const { return m_play; }
    // The cards in list order (the add card not included).
    QList<QWidget*> cards() const { return m_cards; }
    QWidget* addCard() const { return m_add; }
    QScrollArea* cardRow() const { return m_scroll; }

    // The interval menu as it would open now: heading, then one entry per choice.
    void fillIntervalMenu(class QMenu& menu);
    // The card's context menu ("Duplicate", "Delete").
    void fillCardMenu(class QMenu& menu, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildCards();

    PresentationSession& m_session;
    PreRollController& m_roll;
    QToolButton* m_interval;
    QToolButton* m_play;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<QWidget*> m_cards;
    QWidget* m_add = nullptr;
    QWidget* m_fade;
};

} // namespace orbek
