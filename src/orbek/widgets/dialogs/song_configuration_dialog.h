#pragma once

#include "models/song.h"

#include <QDialog>
#include <QMap>
#include <QStringList>

#include <optional>

class QLabel;

namespace orbek {

class PlanRowList;
class ServiceRepository;

// The second step of adding a song to a plan: the key it is sung in and the order of its sections
// for this service, beside its lyrics without chords. Returns {"key", "sequence" ("|"-joined)}.
class SongConfigurationDialog : public QDialog
{
    Q_OBJECT
public:
    // history: asked for the worship leader's earlier uses of the song when a leader is given.
    SongConfigurationDialog(const models::Song& song, const std::optional<QString>& worshipLeaderId,
                            const ServiceRepository* history, QWidget* parent = nullptr);

    const QString& selectedKey() const { return m_selectedKey; }
    const QStringList& sequence() const { return m_sequence; }
    const QStringList& availableSections() const { return m_available; }
    QString previewText() const;

    void transpose(int step);
    void addSection(const QString& name);
    void removeEntry(int index);
    void moveEntry(int oldIndex, int newIndex);
    // {"key": ..., "sequence": ...} as "Add Song" returns it.
    QMap<QString, QString> result() const;

    static std::optional<QMap<QString, QString>> configure(const models::Song& song,
                                                           const std::optional<QString>& worshipLeaderId,
                                                           const ServiceRepository* history, QWidget* parent);

private:
    void refresh();

    models::Song m_song;
    QString m_selectedKey;
    QStringList m_sequence;
    QStringList m_available;
    QLabel* m_keyValue;
    QLabel* m_preview;
    QString m_previewText;
    PlanRowList* m_sequenceList;
};

} // namespace orbek
