/*
 * Holds the state behind a Bible panel: the chosen language, version, book and chapter, the verses
 * listed, the selection, the projection themes and the downloadable catalog. Choices flow down: a
 * language picks a version, a loaded version clears book and chapter, and refreshShown rebuilds
 * the verse list from whatever is set. Views listen to versesChanged for the list,
 * selectionChanged for the marks and changed for the rest. Repository work finishes in callbacks,
 * so version loads carry a ticket that lets only the latest choice take effect.
 */
#include "orbek/services/bible_panel_model.h"

#include "common/prefs.h"
#include "common/unique_id.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/utils/bible_books.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace orbek {

namespace sv = scripture_verses;

namespace {

// An exception_ptr can only be read by rethrowing it. A null pointer, or something thrown that is
// not a std::exception, gives "unknown error".
QString describe(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString text(const QVariantMap& row, const char* key)
{
    return row.value(QLatin1String(key)).toString();
}

} // namespace

// Loads nothing yet; start() does that. The repository, preferences and theme store are held by
// reference and must outlive the model.
BiblePanelModel::BiblePanelModel(BibleRepository& repository, Prefs& prefs, ScriptureThemeStore& themes,
                                 QObject* parent)
    : QObject(parent), m_repository(repository), m_prefs(prefs), m_themeStore(themes)
{
}

void BiblePanelModel::start()
{
    loadData();
    loadThemes();
}

void BiblePanelModel::loadData()
{
    // The future's value is not read: the state follows from which versions the repository lists
    // once loading has ended. The state is announced before a version is picked, so listeners see
    // ready while the selection is still empty.
    whenFinished(this, m_repository.loadBibleData(), [this](QFuture<BibleData>) {
        m_state = m_repository.getLocalVersionInfos().isEmpty() ? State::noData : State::ready;
        emit changed();
        if (m_state == State::ready)
            updateSelectedVersion();
    });
}

// ---- language and version --------------------------------------------------------------------

void BiblePanelModel::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
    updateSelectedVersion();
}

QList<BibleVersionInfo> BiblePanelModel::languageVersions() const
{
    QList<BibleVersionInfo> out;
    for (const BibleVersionInfo& info : m_repository.getLocalVersionInfos()) {
        if (info.language == m_language)
            out << info;
    }
    return out;
}

QString BiblePanelModel::versionLabel(const BibleVersionInfo& info)
{
    // "KJV" with the name "King James Version" reads "KJV – King James Version"; with the name
    // "kjv" or none it is just "KJV".
    if (info.name.isEmpty() || info.name.compare(info.abbreviation, Qt::CaseInsensitive) == 0)
        return info.abbreviation;
    return info.abbreviation + QString::fromUtf16(u" \u2013 ") + info.name;
}

// Picks a version for the current language, in this order: the one last loaded for that language
// in this model, the repository's default, the first in the list. A remembered or default
// abbreviation that is no longer among the candidates falls through to the next choice.
void BiblePanelModel::updateSelectedVersion()
{
    if (m_repository.getLocalVersionInfos().isEmpty())
        return;
    const QList<BibleVersionInfo> candidates = languageVersions();
    if (candidates.isEmpty()) {
        m_selectedInfo.reset();
        m_selectedVersion.reset();
        ++m_versionTicket; // a load still running for another language no longer applies
        refreshShown();
        emit changed();
        return;
    }
    auto find = [&](const QString& abbreviation) -> std::optional<BibleVersionInfo> {
        for (const BibleVersionInfo& info : candidates) {
            if (info.abbreviation == abbreviation)
                return info;
        }
        return std::nullopt;
    };
    std::optional<BibleVersionInfo> chosen;
    if (m_lastVersionByLanguage.contains(m_language))
        chosen = find(m_lastVersionByLanguage.value(m_language));
    if (!chosen)
        chosen = find(m_repository.defaultAbbreviation(m_language));
    if (!chosen)
        chosen = candidates.first();
    selectVersion(*chosen);
}

void BiblePanelModel::selectVersion(const BibleVersionInfo& info)
{
    // Suppose A is chosen with ticket 1 and then B with ticket 2. If A finishes last, it finds 1
    // != 2 and is dropped, so the order of completion does not matter.
    const quint64 ticket = ++m_versionTicket;
    ++m_versionLoads;
    emit changed();
    // Captured now so that the choice is remembered under the language it was made for, not the
    // one current when the load ends.
    const QString language = m_language;
    whenFinished(this, m_repository.loadSingleVersion(info.abbreviation),
                 [this, ticket, info, language](QFuture<bool>) {
                     // Counted down before the ticket is tested; otherwise an overtaken load would
                     // leave the count above zero for good.
                     --m_versionLoads;
                     if (ticket != m_versionTicket) {
                         // A newer choice was made while this one loaded: it wins, whenever it completes.
                         emit changed();
                         return;
                     }
                     m_selectedInfo = info;
                     // Cleared first, so a version that is not among the loaded ones leaves no
                     // selection rather than the previous one; the book and chapter lists are then
                     // empty.
                     m_selectedVersion.reset();
                     for (const auto& version : m_repository.getVersions()) {
                         if (version->abbreviation == info.abbreviation) {
                             m_selectedVersion = version;
                             break;
                         }
                     }
                     m_lastVersionByLanguage.insert(language, info.abbreviation);
                     // Book and chapter are dropped after a load, including a reload of the same
                     // version. Unless a search is active, the verse list stays empty until a book
                     // is selected.
                     m_book.reset();
                     m_chapter.reset();
                     refreshShown();
                     emit changed();
                 });
}

std::optional<BibleCopyright> BiblePanelModel::copyright() const
{
    return m_selectedVersion ? m_selectedVersion->copyright : std::nullopt;
}

QString BiblePanelModel::versionKey() const
{
    return m_selectedVersion ? m_selectedVersion->abbreviation : QString();
}

// ---- book and chapter ------------------------------------------------------------------------

QStringList BiblePanelModel::books() const
{
    return m_selectedVersion ? m_repository.getBooks(versionKey()) : QStringList();
}

QList<int> BiblePanelModel::chapters() const
{
    return (m_selectedVersion && m_book) ? m_repository.getChapters(versionKey(), *m_book) : QList<int>();
}

void BiblePanelModel::selectBook(const QString& code)
{
    m_book = code;
    // A new book opens at chapter 1, so verses can be listed without a separate chapter choice.
    m_chapter = 1;
    refreshShown();
    emit changed();
}

void BiblePanelModel::selectChapter(int chapter)
{
    m_chapter = chapter;
    refreshShown();
    emit changed();
}

QString BiblePanelModel::bookLabel(const QString& code) const
{
    return BibleBooks::fullNameLocalized(code, m_language);
}

// ---- verses shown ----------------------------------------------------------------------------

void BiblePanelModel::setSearchQuery(const QString& query)
{
    // Going from "" to "a" switches from chapter view to search and emits changed as well; going
    // from "a" to "ab" emits versesChanged only.
    const bool modeChanged = query.isEmpty() != m_query.isEmpty();
    m_query = query;
    refreshShown();
    if (modeChanged)
        emit changed();
}

// Rebuilds the list from the current state, so the fields it reads must be set before the call. A
// non-empty query takes precedence over book and chapter; with neither a query nor a complete
// choice the list becomes empty. versesChanged is emitted even when the result is the same.
void BiblePanelModel::refreshShown()
{
    QList<BibleVerse> shown;
    if (!m_query.isEmpty()) {
        const QString id = m_selectedVersion ? m_selectedVersion->id : QString();
        // The query "light" in a version with id "v1" gives "light|v1". Repeating the same query
        // in the same version reuses the stored results, while switching version searches again.
        const QString key = m_query + QLatin1Char('|') + id;
        if (key != m_searchCacheKey) {
            m_searchCacheKey = key;
            ++m_searchCount;
            // Without a selected version the search gets no version id to limit it.
            m_searchResults = m_repository.searchVerses(
                m_query, m_selectedVersion ? std::optional<QString>(m_selectedVersion->id) : std::nullopt);
        }
        shown = m_searchResults;
    } else if (m_selectedVersion && m_book && m_chapter) {
        shown = m_repository.getVerses(versionKey(), *m_book, *m_chapter);
    }
    m_shown = std::move(shown);
    emit versesChanged();
}

QString BiblePanelModel::shortReference(const BibleVerse& verse) const
{
    return bookLabel(verse.bookName) + QLatin1Char(' ') + QString::number(verse.chapter) + QLatin1Char(':') +
           QString::number(verse.verse);
}

QString BiblePanelModel::formattedText(const BibleVerse& verse) const
{
    return sv::formatVerseText(QString::number(verse.verse), verse.text, m_size, m_bracket);
}

// ---- selection -------------------------------------------------------------------------------

QStringList BiblePanelModel::shownKeys() const
{
    // Keys in display order, which the selection receives along with the clicked verse and the
    // modifier keys.
    QStringList keys;
    keys.reserve(m_shown.size());
    for (const BibleVerse& verse : m_shown)
        keys << sv::verseKey(verse);
    return keys;
}

void BiblePanelModel::clickVerse(const BibleVerse& verse, bool shift, bool ctrl)
{
    m_selection.click(sv::verseKey(verse), shownKeys(), shift, ctrl);
    emit selectionChanged();
}

bool BiblePanelModel::isSelected(const BibleVerse& verse) const
{
    return m_selection.contains(sv::verseKey(verse));
}

Json BiblePanelModel::verseMap(const BibleVerse& verse) const
{
    // The reference uses fullName, not the name localized for the panel's language that
    // shortReference puts on screen.
    const QString reference = BibleBooks::fullName(verse.bookName) + QLatin1Char(' ') + QString::number(verse.chapter) +
                              QLatin1Char(':') + QString::number(verse.verse);
    return sv::verseMap(reference, formattedText(verse), versionKey(), verse);
}

std::vector<Json> BiblePanelModel::dragVerses(const BibleVerse& verse) const
{
    std::vector<Json> out;
    // Starting on a verse inside a multiple selection takes the selected verses in list order, not
    // in the order they were clicked. Starting on an unselected verse takes that verse alone and
    // leaves the selection as it is.
    if (isSelected(verse) && m_selection.keys.size() > 1) {
        for (const BibleVerse& shown : m_shown) {
            if (isSelected(shown))
                out.push_back(verseMap(shown));
        }
        return out;
    }
    out.push_back(verseMap(verse));
    return out;
}

QString BiblePanelModel::saveLabel(const BibleVerse& verse) const
{
    if (m_selection.keys.size() > 1 && isSelected(verse))
        return QStringLiteral("Save %1 verses to Note").arg(m_selection.keys.size());
    return QStringLiteral("Save to Note");
}

void BiblePanelModel::saveToNote(const BibleVerse& verse)
{
    emit saveToNoteRequested(dragVerses(verse));
}

// ---- projection ------------------------------------------------------------------------------

QString BiblePanelModel::projectReference(const BibleVerse& verse) const
{
    return sv::withVersion(shortReference(verse), versionKey());
}

// Prepares the slides one step away, the following verse first and then the preceding one, using
// the same reference, text and theme that projectVerse would send. At the start or end of a book
// there is only one, and without a theme there are none.
std::vector<ProjectorSlideAhead> BiblePanelModel::aheadOf(const BibleVerse& verse) const
{
    std::vector<ProjectorSlideAhead> ahead;
    const std::optional<ScriptureTheme> theme = selectedTheme();
    if (!theme)
        return ahead;
    for (int step : {+1, -1}) {
        std::optional<int> chapter;
        const std::optional<BibleVerse> next = neighbour(verse, step, &chapter);
        if (!next)
            continue;
        const QString reference = projectReference(*next);
        const QString body = formattedText(*next);
        ProjectorSlideAhead slide;
        slide.content = reference + QLatin1Char('\n') + body;
        try {
            const QList<Json> elements = theme->applyToVerse(reference, body);
            slide.elements.assign(elements.begin(), elements.end());
        } catch (const std::exception&) {
            // A theme that fails on a neighbour costs only that prepared slide; the verse being
            // projected is unaffected.
            continue;
        }
        ahead.push_back(std::move(slide));
    }
    return ahead;
}

void BiblePanelModel::projectVerse(const BibleVerse& verse)
{
    const std::optional<ScriptureTheme> theme = selectedTheme();
    if (!theme)
        return;
    // Emitted before m_lastProjected changes, so a directly connected slot that asks for the last
    // projected label still gets the previous verse.
    emit projectRequested(projectReference(verse), formattedText(verse), *theme, aheadOf(verse));
    m_lastProjected = verse;
    emit changed();
}

QString BiblePanelModel::lastProjectedLabel() const
{
    return m_lastProjected ? shortReference(*m_lastProjected) : QString();
}

// Finds the verse step places away within the same book, crossing at most one chapter border. From
// the last verse of chapter 1, +1 gives the first verse of chapter 2; from the first verse of
// chapter 2, -1 gives the last of chapter 1. chapter must not be null, and it is written only when
// the border is crossed.
std::optional<BibleVerse> BiblePanelModel::neighbour(const BibleVerse& verse, int step,
                                                     std::optional<int>* chapter) const
{
    if (!m_selectedVersion)
        return std::nullopt;
    const QString key = versionKey();
    const QList<BibleVerse> verses = m_repository.getVerses(key, verse.bookName, verse.chapter);
    qsizetype i = -1;
    // Matched by verse number in the version selected now, which may differ from the one the verse
    // came from. If the number does not occur there, there is no neighbour.
    for (qsizetype k = 0; k < verses.size(); ++k) {
        if (verses.at(k).verse == verse.verse) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return std::nullopt;
    const qsizetype j = i + step;
    if (j >= 0 && j < verses.size())
        return verses.at(j);
    const QList<int> chapters = m_repository.getChapters(key, verse.bookName);
    const qsizetype c = chapters.indexOf(verse.chapter);
    if (c < 0)
        return std::nullopt;
    // Moves by position in the chapter list rather than by chapter number, so gaps in the
    // numbering are stepped over. A larger step still moves one chapter only: +3 from the last
    // verse lands on the first verse of the next.
    const qsizetype other = c + (step > 0 ? 1 : -1);
    if (other < 0 || other >= chapters.size())
        return std::nullopt;
    const QList<BibleVerse> next = m_repository.getVerses(key, verse.bookName, chapters.at(other));
    if (next.isEmpty())
        return std::nullopt;
    *chapter = chapters.at(other);
    return step > 0 ? next.first() : next.last();
}

void BiblePanelModel::navigateVerse(int step)
{
    if (!m_lastProjected || !m_selectedVersion)
        return;
    std::optional<int> chapter;
    const std::optional<BibleVerse> next = neighbour(*m_lastProjected, step, &chapter);
    if (!next)
        return;
    // Within a chapter the variable stays unset and the list is left alone, even if it shows a
    // different chapter by now. Only a crossing moves the panel to the new chapter, before the
    // verse is projected.
    if (chapter && m_chapter != chapter) {
        m_chapter = chapter;
        refreshShown();
    }
    projectVerse(*next);
}

// ---- themes ----------------------------------------------------------------------------------

void BiblePanelModel::loadThemes()
{
    m_themeStore.reload();
    m_themes = m_themeStore.themes();
    const QString stored = m_prefs.getString(QLatin1String(ScriptureThemeStore::kSelectedKey));
    // The stored id is taken without checking that such a theme exists; selectedTheme falls back
    // to the first theme if it does not.
    if (!stored.isEmpty())
        m_selectedThemeId = stored;
    else if (!m_themes.isEmpty())
        m_selectedThemeId = m_themes.first().id;
    m_size = m_prefs.getString(QLatin1String(kSizeKey), sv::kSizeNormal);
    m_bracket = m_prefs.getString(QLatin1String(kBracketKey), sv::kBracketSquare);
    emit changed();
}

// The common last step of the theme and verse number edits: they change the members first, and
// this writes all of them, syncs and emits changed. With no selected id the stored selection is
// left untouched.
void BiblePanelModel::saveThemes()
{
    m_themeStore.setThemes(m_themes);
    if (m_selectedThemeId)
        m_themeStore.select(*m_selectedThemeId);
    m_prefs.setString(QLatin1String(kSizeKey), m_size);
    m_prefs.setString(QLatin1String(kBracketKey), m_bracket);
    m_prefs.sync();
    emit changed();
}

std::optional<ScriptureTheme> BiblePanelModel::selectedTheme() const
{
    if (m_themes.isEmpty())
        return std::nullopt;
    if (m_selectedThemeId) {
        for (const ScriptureTheme& theme : m_themes) {
            if (theme.id == *m_selectedThemeId)
                return theme;
        }
    }
    // An unset id, or one that matches no theme, resolves to the first theme, so a non-empty list
    // always yields a result.
    return m_themes.first();
}

void BiblePanelModel::selectTheme(const QString& id)
{
    m_selectedThemeId = id;
    saveThemes();
}

ScriptureTheme BiblePanelModel::makeNewTheme() const
{
    // The theme is only returned; it joins the list and is saved once it is passed to addTheme. It
    // takes its elements from the first default theme, so that list must not be empty.
    return ScriptureTheme(UniqueId::make(QStringLiteral("theme_")), QStringLiteral("New Theme"),
                          ScriptureTheme::defaults().first().elements);
}

void BiblePanelModel::addTheme(const ScriptureTheme& theme)
{
    m_themes.append(theme);
    m_selectedThemeId = theme.id;
    saveThemes();
}

void BiblePanelModel::replaceTheme(const ScriptureTheme& theme)
{
    // Matched by id, keeping the theme's place in the list. An unknown id changes no theme, but
    // the save still runs.
    for (ScriptureTheme& existing : m_themes) {
        if (existing.id == theme.id) {
            existing = theme;
            break;
        }
    }
    saveThemes();
}

void BiblePanelModel::duplicateTheme()
{
    const std::optional<ScriptureTheme> selected = selectedTheme();
    if (!selected)
        return;
    const ScriptureTheme copy = selected->copy();
    m_themes.append(copy);
    m_selectedThemeId = copy.id;
    saveThemes();
}

void BiblePanelModel::deleteTheme()
{
    if (!canDeleteTheme())
        return;
    // The dereference needs at least one theme, which canDeleteTheme has to ensure. Asking
    // selectedTheme rather than the stored id means that with a stale id the theme actually in use
    // is the one removed.
    const QString id = selectedTheme()->id;
    m_themes.removeIf([&](const ScriptureTheme& theme) { return theme.id == id; });
    m_selectedThemeId = m_themes.isEmpty() ? std::nullopt : std::optional<QString>(m_themes.first().id);
    saveThemes();
}

void BiblePanelModel::setVerseNumberSize(const QString& size)
{
    m_size = size;
    saveThemes();
}

void BiblePanelModel::setVerseNumberBracket(const QString& bracket)
{
    m_bracket = bracket;
    saveThemes();
}

// ---- version catalog -------------------------------------------------------------------------

void BiblePanelModel::toggleVersionsExpanded()
{
    m_versionsExpanded = !m_versionsExpanded;
    emit changed();
    // The catalog is fetched when the section is first opened. As long as it is empty, a later
    // opening tries again.
    if (m_versionsExpanded && m_catalog.isEmpty())
        loadManifest(false);
}

void BiblePanelModel::loadManifest(bool force)
{
    // One request at a time: a call made during a running one is dropped, even with force set.
    // Both callbacks must therefore clear the flag, or the catalog could not be loaded again.
    if (m_catalogLoading)
        return;
    m_catalogLoading = true;
    emit changed();
    whenDone(
        this, m_repository.getAvailableVersions(force),
        [this](const QList<QVariantMap>& rows) {
            // The repository answers with the catalog it has; a request that failed left its reason.
            const QString failure = m_repository.lastCatalogError();
            // After a failed request the rows already held stay in place instead of being
            // replaced.
            if (failure.isEmpty())
                m_catalog = rows;
            m_catalogLoading = false;
            emit changed();
            if (!failure.isEmpty()) {
                qWarning().noquote() << "[BiblePanel] Failed to load manifest:" << failure;
                emit problem(QStringLiteral("The list of Bible versions could not be loaded: ") + failure);
            }
            updateSelectedVersion();
        },
        [this](std::exception_ptr error) {
            const QString message = QStringLiteral("Failed to load manifest: ") + describe(error);
            qWarning().noquote() << "[BiblePanel]" << message;
            m_catalogLoading = false;
            emit changed();
            emit problem(QStringLiteral("The list of Bible versions could not be loaded: ") + describe(error));
            updateSelectedVersion();
        });
}

void BiblePanelModel::setVersionFilter(const QString& text)
{
    // Stored in lower case because filteredCatalog compares it with lower-cased names and
    // abbreviations.
    m_filter = text.toLower();
    emit changed();
}

QList<QVariantMap> BiblePanelModel::filteredCatalog() const
{
    if (m_filter.isEmpty())
        return m_catalog;
    QList<QVariantMap> out;
    for (const QVariantMap& row : m_catalog) {
        if (text(row, "name").toLower().contains(m_filter) || text(row, "abbreviation").toLower().contains(m_filter))
            out << row;
    }
    return out;
}

QString BiblePanelModel::rowSubtitle(const QVariantMap& row)
{
    const QString abbreviation = text(row, "abbreviation");
    // A row without a name entry falls back to the abbreviation and so shows only the language, as
    // in "(en)"; with a name it reads "King James Version (en)".
    const QString name = row.contains(QStringLiteral("name")) ? text(row, "name") : abbreviation;
    const QString language = text(row, "language");
    if (abbreviation.compare(name, Qt::CaseInsensitive) == 0)
        return QLatin1Char('(') + language + QLatin1Char(')');
    return name + QStringLiteral(" (") + language + QLatin1Char(')');
}

QString BiblePanelModel::rowFileName(const QVariantMap& row)
{
    // This name is also the key of m_downloads, so progress lookups and downloads must both get it
    // from here. A row "KJV" without a file name gives "KJV.json".
    const QString fileName = text(row, "fileName");
    return fileName.isEmpty() ? text(row, "abbreviation") + QStringLiteral(".json") : fileName;
}

void BiblePanelModel::dragListHeight(double dy)
{
    // A positive dy shrinks the list: from 200, a dy of 30 gives 170, kept within the two limits.
    m_listHeight = std::clamp(m_listHeight - dy, kMinListHeight, kMaxListHeight);
    emit changed();
}

std::optional<double> BiblePanelModel::downloadProgress(const QString& fileName) const
{
    const auto it = m_downloads.constFind(fileName);
    // No value means no download is running; a value of 0 means one has started without progress
    // so far. toggleVersion tests for the presence of a value, so 0 already blocks a second start.
    return it == m_downloads.constEnd() ? std::nullopt : std::optional<double>(*it);
}

bool BiblePanelModel::isBuiltIn(const QString& abbreviation)
{
    return BibleRepository::builtInAbbreviations().contains(abbreviation);
}

bool BiblePanelModel::isStored(const QString& abbreviation) const
{
    return m_repository.isVersionCachedLocally(abbreviation);
}

// Deletes a stored version or downloads one that is not stored. Built-in versions and those with a
// download or deletion under way are ignored, so repeated clicks start nothing twice.
void BiblePanelModel::toggleVersion(const QVariantMap& row)
{
    const QString abbreviation = text(row, "abbreviation");
    if (isBuiltIn(abbreviation) || downloadProgress(rowFileName(row)) || isDeleting(abbreviation))
        return;
    if (isStored(abbreviation))
        deleteVersion(abbreviation);
    else
        downloadVersion(rowFileName(row));
}

void BiblePanelModel::downloadVersion(const QString& fileName)
{
    // Entered before the request starts, so the row counts as busy at once and the progress
    // callback finds its entry.
    m_downloads.insert(fileName, 0);
    emit changed();
    QPointer<BiblePanelModel> self(this);
    auto progress = [self, fileName](double fraction) {
        // The guarded pointer covers a report arriving after the model is destroyed. The contains
        // test covers one arriving after the download has ended: inserting it again would leave
        // the row marked as downloading.
        if (self && self->m_downloads.contains(fileName)) {
            self->m_downloads.insert(fileName, fraction);
            emit self->changed();
        }
    };
    whenDone(
        this, m_repository.downloadVersion(fileName, progress),
        [this, fileName]() {
            m_downloads.remove(fileName);
            emit changed();
            // The new version may be the first for the current language, so the choice is made
            // again.
            updateSelectedVersion();
        },
        [this, fileName](std::exception_ptr error) {
            qWarning().noquote() << "[BiblePanel] Download failed:" << describe(error);
            m_downloads.remove(fileName);
            emit changed();
            emit problem(QStringLiteral("Download of %1 failed: %2").arg(fileName, describe(error)));
        });
}

void BiblePanelModel::deleteVersion(const QString& abbreviation)
{
    // Marks the version as busy until either callback removes it; a mark left behind would make
    // toggleVersion ignore the row.
    m_deleting.insert(abbreviation);
    emit changed();
    whenDone(
        this, m_repository.deleteVersion(abbreviation),
        [this, abbreviation]() {
            m_deleting.remove(abbreviation);
            emit changed();
            // The deleted version may have been the selected one, so a choice is made again from
            // those that remain. After a failure the selection is not touched.
            updateSelectedVersion();
        },
        [this, abbreviation](std::exception_ptr error) {
            qWarning().noquote() << "[BiblePanel] Delete failed:" << describe(error);
            m_deleting.remove(abbreviation);
            emit changed();
            emit problem(QStringLiteral("%1 could not be deleted: %2").arg(abbreviation, describe(error)));
        });
}

} // namespace orbek
