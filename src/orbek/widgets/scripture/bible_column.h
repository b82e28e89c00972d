#pragma once

#include "common/json_read.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace orbek {

class BiblePanelModel;
class PresentationPanels;
class PresentationSession;

// The open Bible column: a header with the collapse icon over the Bible panel, whose projections and
// saved verses go to the session's BibleColumnController.
class BibleColumnExpanded : public QWidget
{
    Q_OBJECT
public:
    // The panel's state over the program's Bible, preferences and themes; tests give their own.
    static std::function<BiblePanelModel*(PresentationSession&)>& modelFactory();

    explicit BibleColumnExpanded(PresentationSession& session, QWidget* parent = nullptr);
    BiblePanelModel& panelModel() const { return *m_model; }

private:
    BiblePanelModel* m_model;
};

// The closed column: a narrow strip with a book and "Bible" turned upright; a click opens it.
class BibleColumnCollapsed : public QWidget
{
    Q_OBJECT
public:
    explicit BibleColumnCollapsed(PresentationSession& session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PresentationSession& m_session;
};

// The saved verses of the open item as chips under the slide grid: a click projects one in the
// active theme, its "×" removes it; the wheel and a drag with the pointer scroll the row sideways.
class SavedVerseStrip : public QWidget
{
    Q_OBJECT
public:
    explicit SavedVerseStrip(PresentationSession& session, QWidget* parent = nullptr);
    static bool isShown(PresentationSession& session);
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PresentationSession& m_session;
    QScrollArea* m_scroll;
    QWidget* m_chips = nullptr;
    // A drag of the row: where it started, the scroll offset then, and whether it moved far enough
    // to be a drag rather than a click.
    std::optional<QPointF> m_pressAt;
    int m_pressScroll = 0;
    bool m_dragging = false;
};

// A choice between two ways of adding several verses: first() or second() is called after the
// dialog closed; closing it otherwise calls neither.
class VerseChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    VerseChoiceDialog(const QString& icon, const QString& title, const QString& question, const QString& first,
                      const QString& second, QWidget* parent = nullptr);
    static VerseChoiceDialog* ask(QWidget* parent, const QString& icon, const QString& title, const QString& question,
                                  const QString& first, const QString& second, std::function<void()> onFirst,
                                  std::function<void()> onSecond);
};

// Registers the Bible column, its closed form and the saved-verse strip with the presentation tab,
// and the dialogs that the session's Bible column asks for.
void registerScripturePanels(PresentationPanels& panels);
// Shows the session's verse-choice dialogs (once per session).
void attachBibleDialogs(PresentationSession& session);

} // namespace orbek
