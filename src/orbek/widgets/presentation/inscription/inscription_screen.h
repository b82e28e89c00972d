#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orbek {

class InscriptionController;
class NoteEditor;
class PresentationPanels;
class PresentationSession;

// The presentation tab's bottom tab "Inscription": the note editor of the open note or sermon
// item with its header actions, toolbar, scripture strip, side panel, co-pilot controls and
// footer. It draws the inscription controller and forwards the user's actions to it; it rebuilds
// its parts whenever the controller or the session says something changed.
class InscriptionScreen : public QWidget
{
    Q_OBJECT
public:
    InscriptionScreen(PresentationSession& session, QWidget* parent = nullptr);

    NoteEditor* editor() const { return m_editor; }
    QLabel* message() const { return m_message; }
    QWidget* createSlideButton() const { return m_createSlide; }
    QWidget* spellBar() const { return m_spellBar; }
    QLabel* footerWords() const { return m_words; }
    QLabel* footerLinks() const { return m_links; }
    QWidget* header() const { return m_header; }
    QWidget* toolbar() const { return m_toolbar; }
    // Rebuilds from the session and the controller (also after each of their changes).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildHeader();
    void rebuildToolbar();
    void rebuildScriptureStrip();
    void rebuildSidePanel(bool keepScroll);
    void rebuildSuggestions();
    void updateFooter();
    void placeOverlays();
    void showNotice(int kind, const QString& text, int milliseconds);
    void toggleCoPilot();
    void importFile();

    PresentationSession& m_session;
    InscriptionController& m_inscription;
    QLabel* m_message;
    QWidget* m_editorScreen;
    QWidget* m_header = nullptr;
    QScrollArea* m_headerStrip = nullptr;
    QHBoxLayout* m_headerLayout;
    QWidget* m_sidePanel;
    QVBoxLayout* m_sideLayout;
    QWidget* m_toolbar = nullptr;
    QVBoxLayout* m_column;
    QWidget* m_scriptureStrip = nullptr;
    QWidget* m_editorArea;
    NoteEditor* m_editor;
    QPushButton* m_createSlide;
    QWidget* m_spellBar = nullptr;
    QWidget* m_suggestions = nullptr;
    QVBoxLayout* m_screenLayout;
    QLabel* m_words;
    QLabel* m_links;
    bool m_refreshing = false;
    bool m_panelShownExpanded = false;
    QString m_panelKey;
};

void registerInscriptionPanels(PresentationPanels& panels);

} // namespace orbek
