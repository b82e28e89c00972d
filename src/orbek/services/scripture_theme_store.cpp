/*
 * Holds the theme list in memory, serves reads from that copy and writes edits through to the
 * preferences. The selected id is not cached: it is read from the preferences on each call and
 * matched against the list only when the active theme is asked for. setThemes() and select() store
 * and sync before they emit changed(), so a listener that reads back sees the new state.
 */
#include "orbek/services/scripture_theme_store.h"

#include "common/prefs.h"
#include "orbek/models/stored_list.h"

namespace orbek {

ScriptureThemeStore::ScriptureThemeStore(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs)
{
    m_themes = readThemes(m_prefs);
}

ScriptureThemeStore& ScriptureThemeStore::instance()
{
    static ScriptureThemeStore store(Prefs::instance());
    return store;
}

QList<ScriptureTheme> ScriptureThemeStore::readThemes(Prefs& prefs)
{
    QList<ScriptureTheme> themes = stored_list::load<ScriptureTheme>(
        prefs, QLatin1String(kThemesKey), QLatin1String(kBackupKey), QStringLiteral("scripture themes: "),
        [](const QString& text, QStringList* problems) { return ScriptureTheme::decodeList(text, problems); });
    return themes.isEmpty() ? ScriptureTheme::defaults() : themes;
}

QString ScriptureThemeStore::selectedThemeId() const
{
    return m_prefs.getString(QLatin1String(kSelectedKey));
}

ScriptureTheme ScriptureThemeStore::activeTheme() const
{
    const QString selected = selectedThemeId();
    for (const ScriptureTheme& theme : m_themes) {
        if (theme.id == selected)
            return theme;
    }
    // An id that matches no theme falls back to the first entry; the empty check is needed because
    // setThemes() accepts an empty list.
    return m_themes.isEmpty() ? ScriptureTheme::defaults().first() : m_themes.first();
}

void ScriptureThemeStore::setThemes(const QList<ScriptureTheme>& themes)
{
    m_themes = themes;
    m_prefs.setString(QLatin1String(kThemesKey), ScriptureTheme::encodeList(themes));
    m_prefs.sync();
    emit changed();
}

void ScriptureThemeStore::select(const QString& themeId)
{
    m_prefs.setString(QLatin1String(kSelectedKey), themeId);
    m_prefs.sync();
    emit changed();
}

void ScriptureThemeStore::reload()
{
    m_themes = readThemes(m_prefs);
    emit changed();
}

} // namespace orbek
