#pragma once

#include "orbek/services/floating_panel_state.h"
#include "orbek/services/presentation/presentation_session.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMimeData;
class QStackedLayout;
class QVariantAnimation;

namespace orbek {

class PresentationMainArea;
class TabScreenFactory;
struct PresentationScreenArgs;

// A column at the side of the tab whose width animates between open and collapsed.
class SideColumn : public QWidget
{
    Q_OBJECT
public:
    SideColumn(int openWidth, int collapsedWidth, QWidget* parent = nullptr);
    void setOpen(bool open, bool animate);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    int m_open;
    int m_collapsed;
    QWidget* m_content = nullptr;
    QVariantAnimation* m_animation;
};

// The keynote column, which also takes dropped notes documents and cloud notes.
class KeynoteColumn : public SideColumn
{
    Q_OBJECT
public:
    KeynoteColumn(PresentationSession& session, QWidget* parent = nullptr);
    bool isDropHighlighted() const { return m_highlight; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QMimeData* mime, QString* payload) const;
    void setHighlight(bool on);

    PresentationSession& m_session;
    bool m_highlight = false;
};

// The screen of a presentation tab: keynote column, main area (slide grid, strips, bottom tabs
// with the toolbar) and the Bible column, over one PresentationSession.
class PresentationTab : public QWidget
{
    Q_OBJECT
public:
    PresentationTab(const PresentationScreenArgs& args, PresentationSession::Environment environment,
                    QWidget* parent = nullptr);
    ~PresentationTab() override;

    PresentationSession& session() { return *m_session; }
    PresentationMainArea* mainArea() const { return m_mainArea; }
    KeynoteColumn* keynoteColumn() const { return m_keynoteColumn; }

    // Whether the keyboard focus is in an editable text field.
    static bool isTextFieldFocused();

    // Registers the presentation screen with the tab host.
    static void registerWith(TabScreenFactory& factory);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showLoadError();
    bool handleKeyMap(QKeyEvent* event);

    PresentationSession* m_session;
    QStackedLayout* m_pages;
    QWidget* m_content;
    QLabel* m_error = nullptr;
    KeynoteColumn* m_keynoteColumn;
    SideColumn* m_bibleColumn;
    PresentationMainArea* m_mainArea;
    bool m_keynoteOpen = true;
    bool m_bibleOpen = true;
    PanelContentBuilder m_controllerBuilder;
    PanelContentBuilder m_mediaBuilder;
};

} // namespace orbek
