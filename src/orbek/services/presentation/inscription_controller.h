#pragma once

#include "orbek/models/keynote_item.h"
#include "orbek/utils/rich_note_controller.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orbek {

class CoPilotServer;
struct CoPilotSuggestion;
class PresentationSession;
class SpellChecker;

// The inscription of the presentation tab: the note of the open note or sermon item, its links to
// slides, the editor's keys and spell suggestions, the text commands of its toolbar, the sermon
// details and the text import. The screen draws it and forwards the user's actions; every action
// that changes the note stores text, formats and highlights into the open item at once and
// starts the auto-save.
class InscriptionController : public QObject
{
    Q_OBJECT
public:
    enum class NoticeKind
    {
        success,
        warning,
        failure,
    };

    RichNoteController& note() { return m_note; }
    const RichNoteController& note() const { return m_note; }
    PresentationSession& session() const { return m_session; }

    // ---- screen state (lives as long as the tab; never stored)
    bool panelExpanded() const { return m_panelExpanded; }
    void setPanelExpanded(bool expanded);
    const QString& panelTab() const { return m_panelTab; } // "settings" or "sermon"
    void setPanelTab(const QString& tab);
    double noteFontSize() const { return m_noteFontSize; } // 10, 11 or 13
    void setNoteFontSize(double size);
    bool noteHasSelection() const { return m_noteHasSelection; }
    void setNoteHasSelection(bool has);
    const std::optional<QString>& hoveredHighlightId() const { return m_hoveredHighlightId; }
    void setHoveredHighlightId(const std::optional<QString>& id);

    // ---- loading and typing
    // Brings the editor in line with the open item (on every build of the screen): its note is
    // loaded when the item or its text changed, with an empty note built from the slide texts;
    // scripture data and sermon fields follow; a sermon's empty details are filled in.
    void loadOpenItem();
    // A change the user typed: the editor's new text and selection.
    void userEdited(const QString& text, int selectionBase, int selectionExtent);
    // The editor's selection moved (no text change).
    void setSelection(int base, int extent) { m_note.setSelection(base, extent); }
    // Text, formats and highlights into the open item, then the auto-save.
    void storeNote();

    // ---- header
    // "Song", "Sermon" or "Note".
    static QString typeBadge(const QString& type);
    // The badge tap: note <-> sermon, refused for songs and while another item is the sermon.
    bool toggleItemType();
    // Empties the note (an undo step brings it back).
    void clearNote();
    static int wordCount(const QString& text);
    static QString wordCountText(const QString& text); // "" when blank, else "N words"
    static QString linkCountText(int highlights);      // "1 linked slide", "2 linked slides"

    // ---- slide links
    void createSlideFromSelection();
    void syncHighlightsToSlides();
    void detachHighlightAtCursor();
    // Links a slide just added to the open item into the note at the place matching its position
    // among the slides (verse slides dropped on the grid call this once per slide, in order).
    void insertSlideIntoInscription(const SlideData& slide);
public slots:
    // The same for a slide of the open item named by its id (nothing when it is not there).
    void linkSlideById(const QString& slideId);

public:
    void generateScriptFromSlides();
    // The slide id of the first highlight holding the offset, if any.
    std::optional<QString> highlightAt(int offset) const;
    // "Slide N" of the badge: the slide's 1-based place in the open item; empty when not found.
    QString slideBadgeText(const QString& slideId) const;
    void broadcastInscriptionUpdate();
    // The tag bar gave these slides new colours: their highlights follow.
    void recolorHighlights(const QHash<QString, quint32>& colorBySlideId);
    // A slide's text as it goes into the note (a verse slide gives its reference).
    static QString noteTextOf(const SlideData& slide);
    // The colour of a slide's highlight when it is written into the note.
    quint32 highlightColorOf(const SlideData& slide) const;

    // ---- keys and spell checking
    // The editor's key handler; true when it took the key.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat);
    void undoNote();
    void redoNote();
    bool spellCheckEnabled() const { return m_spellCheckEnabled; }
    void setSpellCheckEnabled(bool enabled);
    const std::optional<QString>& spellWord() const { return m_spellWord; }
    const std::optional<QString>& spellSuggestion() const { return m_spellSuggestion; }
    int spellWordStart() const { return m_spellWordStart; }
    int spellWordEnd() const { return m_spellWordEnd; }
    void updateSpellCheck();
    void clearSpellSuggestion();
    void acceptSpellSuggestion();
    // "+" on the suggestion bar.
    void addSpellWordToDictionary();
    void setSpellChecker(SpellChecker* checker) { m_spellChecker = checker; }

    // ---- toolbar commands
    void toggleNoteFormat(const QString& type);
    void insertLinePrefix(const QString& prefix);
    void insertAtCursor(const QString& text);

    // ---- sermon details
    bool hasExistingSermon(const KeynoteItem& item) const;
    void autoFillSermonFields(KeynoteItem& item) const;
    void refreshSermonAutoFill(KeynoteItem& item);
    static QString topicText(const KeynoteItem& item);
    static QString scriptureText(const KeynoteItem& item);
    static QString preacherText(const KeynoteItem& item);
    enum class SermonField
    {
        topic,
        text,
        preacher,
        description,
    };
    void setSermonField(SermonField field, const QString& value);
    void refreshKeywords();
    void removeKeyword(const QString& keyword);
    // Trimmed; empty or repeated input changes nothing. True when added.
    bool addKeyword(const QString& keyword);

    // ---- co-pilot
    // The session's co-pilot server; none in sessions without one.
    CoPilotServer* coPilot() const;
    // Starts the server with the password (trimmed; empty: none) and sends it the note.
    void startCoPilot(const QString& password);
    void stopCoPilot();
    // Inserts the suggestion's text after the editor's selection (at the end without one).
    void acceptSuggestion(const std::shared_ptr<const CoPilotSuggestion>& suggestion);
    void dismissSuggestion(const std::shared_ptr<const CoPilotSuggestion>& suggestion);

    // ---- import
    // Reads the file on a worker and appends its text to the note; the outcome is a notice.
    QFuture<void> importFile(const QString& path);

signals:
    // Anything the screen shows changed: rebuild.
    void changed();
    // A short message for the window's message bar.
    void notice(InscriptionController::NoticeKind kind, const QString& text, int milliseconds);

private:
    friend class PresentationSession; // builds it
    explicit InscriptionController(PresentationSession& session);

    // After a change of the note text typed or applied like typing: store, rewrite linked slides,
    // save, tell the co-pilot devices.
    void afterTypedChange();
    void applyImportedText(const QString& path, const QString& imported);
    SpellChecker& spellChecker() const;

    PresentationSession& m_session;
    RichNoteController m_note;
    std::optional<QString> m_loadedItemId;
    bool m_panelExpanded = false;
    QString m_panelTab = QStringLiteral("settings");
    double m_noteFontSize = 11;
    bool m_noteHasSelection = false;
    std::optional<QString> m_hoveredHighlightId;
    bool m_spellCheckEnabled = false;
    std::optional<QString> m_spellWord;
    std::optional<QString> m_spellSuggestion;
    int m_spellWordStart = -1;
    int m_spellWordEnd = -1;
    SpellChecker* m_spellChecker = nullptr;
};

} // namespace orbek
