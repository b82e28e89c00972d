#pragma once

#include "common/json_read.h"
#include "orbek/models/projector_message.h"
#include "orbek/models/scripture_theme.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

class PresentationSession;

// The presentation tab's Bible column without its widgets: the active scripture theme, verses put
// live from the Bible panel, the saved verses of each keynote item (de-duplicated by reference,
// separate or merged) and the scripture slides made from verses dropped on the slide grid.
//
// A dropped verse list becomes slides in one history step; each new slide is then handed to the
// note through the session (PresentationSession::linkSlideIntoNote), and the document auto-saves.
class BibleColumnController : public QObject
{
    Q_OBJECT
public:
    explicit BibleColumnController(PresentationSession& session);

    // The theme the preferences name ("scripture_themes", "selected_theme_id"), read now: the
    // selected theme, else the first; the built-in themes when none can be read.
    ScriptureTheme loadActiveScriptureTheme() const;
    // The theme as last loaded (when the tab started, and before Bible slides are made).
    const std::optional<ScriptureTheme>& activeScriptureTheme() const { return m_activeTheme; }

    // ---- projection
    // A verse from the panel: the theme's elements with reference and text go live as a
    // "scriptural" slide; nothing without a theme. ahead: slides the outputs may draw ahead.
    void projectVerse(const QString& reference, const QString& verseText, const std::optional<ScriptureTheme>& theme,
                      std::vector<ProjectorSlideAhead> ahead = {});
    // A saved verse in the active theme (read anew); the version is added to the reference once.
    void projectSavedVerse(const Json& verse);
    // The content, elements and title a verse goes live with.
    struct LiveVerse
    {
        QString content;
        std::vector<Json> elements;
        QString title;
    };
    static LiveVerse liveVerse(const ScriptureTheme& theme, const QString& reference, const QString& verseText);

    // ---- saved verses of the open item
    // The open item's saved verses in saving order (empty without an open item).
    std::vector<Json> savedVerses() const;
    // One verse: appended unless its reference is saved already. Several: a choice is needed, so
    // saveChoiceRequested() is emitted and nothing changes. Nothing without an open item.
    void saveVerses(const std::vector<Json>& verses);
    // Each verse whose reference is not saved yet, in order.
    void saveSeparate(const std::vector<Json>& verses);
    // One merged entry: the merged labels' reference, the non-empty texts joined by spaces, the
    // first verse's version, book, chapter and verse.
    void saveMerged(const std::vector<Json>& verses);
    static Json mergedVerse(const std::vector<Json>& verses);
    // Removes the entry at that position (nothing when out of range).
    void removeSavedVerse(int index);

    // ---- dropped verses (the slide grid hands them over)
    // One verse: one slide at once. Several: dropChoiceRequested() for the operator to choose.
    void handleBibleVerseDrop(const std::vector<Json>& verses, std::optional<int> insertAt);
    // Makes the slides (merged: one), inserts them at insertAt (appended when none or past the
    // end), links each into the note, and auto-saves. Gives the new slides' ids.
    QStringList addBibleSlides(const std::vector<Json>& verses, std::optional<int> insertAt, bool merge);
    // The active theme's (or the first built-in theme's) elements for reference and text.
    std::vector<Json> buildBibleSlideElements(const QString& reference, const QString& text) const;

signals:
    // Several verses to save: the widget asks "Separate" or "Merge in One".
    void saveChoiceRequested(const std::vector<Json>& verses);
    // Several verses dropped: the widget asks "Separate Slides" or "Merge in One Slide".
    void dropChoiceRequested(const std::vector<Json>& verses, std::optional<int> insertAt);
    // The open item's saved verses changed.
    void savedVersesChanged();

private:
    // The open item's saved list, created when missing; nullptr without an open item.
    bool appendUnlessSaved(const Json& verse);

    PresentationSession& m_session;
    std::optional<ScriptureTheme> m_activeTheme;
};

} // namespace orbek
