#pragma once

#include "common/json_read.h"
#include "orbek/models/bible_model.h"
#include "orbek/models/projector_message.h"
#include "orbek/models/scripture_theme.h"
#include "orbek/utils/scripture_verses.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace orbek {

class BibleRepository;
class Prefs;
class ScriptureThemeStore;

// The Bible panel without its widgets: language and version, book and chapter, the cached search,
// the verse-card selection and the verse maps that leave the panel, projection with Prev/Next, the
// scripture themes and verse-number preferences, and the version catalog with download and delete.
//
// Asynchronous steps (loads, the catalog, downloads, deletions) end in this object's thread and are
// dropped once it is gone. Of several version loads, the newest one chosen wins. A failed catalog
// load, download or deletion is logged and reported through problem().
class BiblePanelModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString kEnglish = QStringLiteral("English");
    static inline const QString kTagalog = QStringLiteral("Tagalog");
    static constexpr const char* kSizeKey = "verse_number_size";
    static constexpr const char* kBracketKey = "verse_number_bracket";
    static constexpr double kMinListHeight = 100;
    static constexpr double kMaxListHeight = 600;

    enum class State
    {
        loading,
        noData,
        ready,
    };

    BiblePanelModel(BibleRepository& repository, Prefs& prefs, ScriptureThemeStore& themes, QObject* parent = nullptr);

    // Starts the Bible data load and the theme load without waiting for either.
    void start();
    State state() const { return m_state; }

    // ---- language and version
    const QString& language() const { return m_language; }
    // Another language: runs the version choice; the current one: nothing.
    void setLanguage(const QString& language);
    // The local versions of the current language, by abbreviation.
    QList<BibleVersionInfo> languageVersions() const;
    // "KJV – King James Version", or the abbreviation alone when the name adds nothing.
    static QString versionLabel(const BibleVersionInfo& info);
    const std::optional<BibleVersionInfo>& selectedVersionInfo() const { return m_selectedInfo; }
    const BibleVersion* selectedVersion() const { return m_selectedVersion.get(); }
    bool isVersionLoading() const { return m_versionLoads > 0; }
    // Loads the version and selects it; book and chapter are cleared.
    void selectVersion(const BibleVersionInfo& info);
    // The version choice for the language (the last one chosen in it, else its default, else the
    // first), or nothing when it has no version.
    void updateSelectedVersion();
    std::optional<BibleCopyright> copyright() const;

    // ---- book and chapter
    QStringList books() const;
    QList<int> chapters() const;
    const std::optional<QString>& selectedBook() const { return m_book; }
    const std::optional<int>& selectedChapter() const { return m_chapter; }
    // A book selects its chapter 1.
    void selectBook(const QString& code);
    void selectChapter(int chapter);
    QString bookLabel(const QString& code) const;

    // ---- verses shown
    const QString& searchQuery() const { return m_query; }
    void setSearchQuery(const QString& query);
    bool isSearching() const { return !m_query.isEmpty(); }
    // Search results while searching, else the chapter's verses (none without version, book, chapter).
    const QList<BibleVerse>& shownVerses() const { return m_shown; }
    // How many searches ran (a repeated query or a redraw runs none).
    int searchCount() const { return m_searchCount; }
    // The reference a search result shows: localized book name, chapter and verse.
    QString shortReference(const BibleVerse& verse) const;
    QString formattedText(const BibleVerse& verse) const;

    // ---- selection and the verse maps that leave the panel
    void clickVerse(const BibleVerse& verse, bool shift, bool ctrl);
    bool isSelected(const BibleVerse& verse) const;
    const QSet<QString>& selectedKeys() const { return m_selection.keys; }
    Json verseMap(const BibleVerse& verse) const;
    // The card's verse maps: every selected verse of the shown list when the card is one of several
    // selected, else the card's verse alone.
    std::vector<Json> dragVerses(const BibleVerse& verse) const;
    // "Save to Note", or "Save N verses to Note" for a card of a multi-selection.
    QString saveLabel(const BibleVerse& verse) const;
    // The context menu's entry: hands the card's verse maps to the host.
    void saveToNote(const BibleVerse& verse);

    // ---- projection
    // Hands the verse to the host in the selected theme (nothing without a theme).
    void projectVerse(const BibleVerse& verse);
    const std::optional<BibleVerse>& lastProjectedVerse() const { return m_lastProjected; }
    QString lastProjectedLabel() const;
    // -1 Prev, +1 Next, within the book; never into another book.
    void navigateVerse(int step);
    // The project map's reference: localized book name, chapter, verse and the version.
    QString projectReference(const BibleVerse& verse) const;

    // ---- themes and verse numbers
    const QList<ScriptureTheme>& themes() const { return m_themes; }
    std::optional<ScriptureTheme> selectedTheme() const;
    const std::optional<QString>& selectedThemeId() const { return m_selectedThemeId; }
    void selectTheme(const QString& id);
    // The theme "New" opens in the editor: a new id, "New Theme", the first built-in theme's elements.
    ScriptureTheme makeNewTheme() const;
    void addTheme(const ScriptureTheme& theme);
    // Replaces the theme of the same id (nothing when none has it).
    void replaceTheme(const ScriptureTheme& theme);
    bool canEditTheme() const { return selectedTheme().has_value(); }
    bool canDeleteTheme() const { return selectedTheme().has_value() && m_themes.size() > 1; }
    void duplicateTheme();
    void deleteTheme();
    const QString& verseNumberSize() const { return m_size; }
    const QString& verseNumberBracket() const { return m_bracket; }
    void setVerseNumberSize(const QString& size);
    void setVerseNumberBracket(const QString& bracket);

    // ---- version catalog
    bool versionsExpanded() const { return m_versionsExpanded; }
    // Opening loads the catalog when none was loaded.
    void toggleVersionsExpanded();
    bool isCatalogLoading() const { return m_catalogLoading; }
    void loadManifest(bool force = false);
    const QList<QVariantMap>& catalogVersions() const { return m_catalog; }
    void setVersionFilter(const QString& text);
    const QString& versionFilter() const { return m_filter; }
    QList<QVariantMap> filteredCatalog() const;
    static QString rowSubtitle(const QVariantMap& row);
    static QString rowFileName(const QVariantMap& row);
    double versionListHeight() const { return m_listHeight; }
    // A drag of the strip by dy (down positive): the list grows when dragged up.
    void dragListHeight(double dy);
    std::optional<double> downloadProgress(const QString& fileName) const;
    bool isDeleting(const QString& abbreviation) const { return m_deleting.contains(abbreviation); }
    static bool isBuiltIn(const QString& abbreviation);
    bool isStored(const QString& abbreviation) const;
    // A click on a row's switch: deletes a stored version, downloads another; built-ins ignore it.
    void toggleVersion(const QVariantMap& row);
    void downloadVersion(const QString& fileName);
    void deleteVersion(const QString& abbreviation);

signals:
    // Anything shown changed.
    void changed();
    // The verses shown changed (another chapter, version or search).
    void versesChanged();
    // The selected verse keys changed (the same verses shown).
    void selectionChanged();
    // A verse to put live: reference, formatted text, theme, and the neighbours to draw ahead.
    void projectRequested(const QString& reference, const QString& verseText, const ScriptureTheme& theme,
                          const std::vector<ProjectorSlideAhead>& ahead);
    // Verses for the current item's note.
    void saveToNoteRequested(const std::vector<Json>& verses);
    // A failed catalog load, download or deletion, for the user.
    void problem(const QString& message);

private:
    void loadData();
    void loadThemes();
    void saveThemes();
    void refreshShown();
    QString verseNumberText(const BibleVerse& verse) const;
    QStringList shownKeys() const;
    std::vector<ProjectorSlideAhead> aheadOf(const BibleVerse& verse) const;
    // The verse of the selected version at this place, or none.
    std::optional<BibleVerse> neighbour(const BibleVerse& verse, int step, std::optional<int>* chapter) const;
    QString versionKey() const;

    BibleRepository& m_repository;
    Prefs& m_prefs;
    ScriptureThemeStore& m_themeStore;

    State m_state = State::loading;
    QString m_language = kEnglish;
    std::optional<BibleVersionInfo> m_selectedInfo;
    std::shared_ptr<BibleVersion> m_selectedVersion;
    std::optional<QString> m_book;
    std::optional<int> m_chapter;
    QHash<QString, QString> m_lastVersionByLanguage;
    int m_versionLoads = 0;
    quint64 m_versionTicket = 0;

    QString m_query;
    QString m_searchCacheKey;
    QList<BibleVerse> m_searchResults;
    QList<BibleVerse> m_shown;
    int m_searchCount = 0;

    scripture_verses::VerseSelection m_selection;
    std::optional<BibleVerse> m_lastProjected;

    QList<ScriptureTheme> m_themes;
    std::optional<QString> m_selectedThemeId;
    QString m_size = scripture_verses::kSizeNormal;
    QString m_bracket = scripture_verses::kBracketSquare;

    bool m_versionsExpanded = false;
    bool m_catalogLoading = false;
    QList<QVariantMap> m_catalog;
    QString m_filter;
    double m_listHeight = 250;
    QHash<QString, double> m_downloads;
    QSet<QString> m_deleting;
};

} // namespace orbek
