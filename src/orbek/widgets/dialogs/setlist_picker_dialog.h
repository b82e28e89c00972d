#pragma once

#include "models/setlist.h"
#include "orbek/models/local_setlist.h"

#include <QDialog>
#include <QList>

#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orbek {

// Picks one setlist whose songs the plan takes: a local one ("My Setlists") or one of the
// organisation's cloud setlists ("Cloud"). It only chooses; the caller reads the songs.
class SetlistPickerDialog : public QDialog
{
    Q_OBJECT
public:
    using Choice = std::variant<LocalSetlist, models::Setlist>;

    SetlistPickerDialog(const QList<models::Setlist>& cloudSetlists, const QList<LocalSetlist>& localSetlists,
                        const std::optional<QString>& currentUserId, QWidget* parent = nullptr);

    void setShowLocal(bool local);
    void setQuery(const QString& query);
    bool showsLocal() const { return m_showLocal; }
    // The rows shown: names, in order; the empty text when there is none.
    QStringList rowNames() const;
    QString emptyText() const;
    QStringList badgesOfRow(int row) const;
    void chooseRow(int row);
    const std::optional<Choice>& chosen() const { return m_chosen; }

    static std::optional<Choice> pick(const QList<models::Setlist>& cloudSetlists,
                                      const QList<LocalSetlist>& localSetlists,
                                      const std::optional<QString>& currentUserId, QWidget* parent);

private:
    void rebuild();

    QList<models::Setlist> m_cloud;
    QList<LocalSetlist> m_local;
    std::optional<QString> m_userId;
    bool m_showLocal = true;
    QString m_query;
    std::optional<Choice> m_chosen;
    QPushButton* m_localTab;
    QPushButton* m_cloudTab;
    QLineEdit* m_search;
    QVBoxLayout* m_rows;
    QWidget* m_rowBox;
    QLabel* m_empty;
    QList<QStringList> m_badges;
    QStringList m_names;
};

} // namespace orbek
