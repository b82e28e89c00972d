#pragma once

#include "orbek/models/scripture_theme.h"

#include <QList>
#include <QObject>
#include <QString>

namespace orbek {

class Prefs;

// The user's scripture themes and the active one, kept in the preferences "scripture_themes" (one
// JSON array) and "selected_theme_id". Stored entries that cannot be read are skipped and the raw
// text is kept under "scripture_themes_backup" before anything is written back; a stored list that
// gives no theme at all stands for the two built-in themes.
class ScriptureThemeStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kThemesKey = "scripture_themes";
    static constexpr const char* kBackupKey = "scripture_themes_backup";
    static constexpr const char* kSelectedKey = "selected_theme_id";

    explicit ScriptureThemeStore(Prefs& prefs, QObject* parent = nullptr);
    static ScriptureThemeStore& instance();

    // The stored list as read now (built-ins when none can be read).
    static QList<ScriptureTheme> readThemes(Prefs& prefs);

    const QList<ScriptureTheme>& themes() const { return m_themes; }
    QString selectedThemeId() const;
    // The theme whose id is selected; else the first of the list.
    ScriptureTheme activeTheme() const;

    // Stores the list as given and notifies.
    void setThemes(const QList<ScriptureTheme>& themes);
    // Stores the active theme's id and notifies.
    void select(const QString& themeId);
    // Reads both preferences again.
    void reload();

signals:
    void changed();

private:
    Prefs& m_prefs;
    QList<ScriptureTheme> m_themes;
};

} // namespace orbek
