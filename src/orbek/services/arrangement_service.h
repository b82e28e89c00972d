#pragma once

#include "orbek/utils/section_colors.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace orbek {

class Prefs;

// The program's section colours ("Verse", "Chorus", ...) and the optional one-letter shortcut key
// of each section name, kept in the preferences "arrangement_colors" and "arrangement_shortcuts".
class ArrangementService : public QObject
{
    Q_OBJECT
public:
    // Section name -> lower-case key, in insertion order.
    using ShortcutTable = QList<std::pair<QString, QString>>;

    static inline const QString kColorsKey = QStringLiteral("arrangement_colors");
    static inline const QString kShortcutsKey = QStringLiteral("arrangement_shortcuts");

    // Starts with the eight default colours and no shortcuts; init() loads the stored tables.
    explicit ArrangementService(Prefs& prefs, QObject* parent = nullptr);

    static ArrangementService& instance();

    // Replaces each table by its stored form when the preference exists. Entries that cannot be
    // read are skipped and logged; their raw text is backed up under "<key>_backup" at the next
    // save. A stored value that is not a JSON object, or of which no entry can be read, leaves the
    // table as it was. Does not notify.
    void init();

    // Exact name, else the first name (in table order) the section name starts with, else grey.
    quint32 getColorForSection(const QString& name) const { return m_colors.colorFor(name); }

    // The colour table, for the lyrics parser and the settings dialog.
    const SectionColors& sectionColors() const { return m_colors; }
    const ShortcutTable& shortcuts() const { return m_shortcuts; }
    // The first section name whose shortcut is the given key (compared in lower case).
    std::optional<QString> sectionForShortcut(const QString& key) const;

    // Sets the colour (a new name goes last in the lookup order), notifies, then saves both tables.
    void setColor(const QString& name, quint32 color);
    // An empty key removes the section's shortcut; any other is stored in lower case. Notifies,
    // then saves both tables.
    void setShortcut(const QString& name, const QString& key);

signals:
    void changed();

private:
    void loadColors();
    void loadShortcuts();
    void save();

    Prefs& m_prefs;
    SectionColors m_colors = SectionColors::defaults();
    ShortcutTable m_shortcuts;
    // Raw stored text that held unreadable entries, kept until it has been backed up.
    std::optional<QString> m_colorsBackup;
    std::optional<QString> m_shortcutsBackup;
};

} // namespace orbek
