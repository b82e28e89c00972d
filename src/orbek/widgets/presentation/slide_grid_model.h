#pragma once

#include "orbek/models/slide_data.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orbek {

class PresentationSession;

// The shown slides of the open item, one row each, in item order (the tag filter applied). Rows
// hold no slide pointers: a row is an index into the item's list, checked against the slide's id
// on every read, so the model never reaches a slide that moved or went.
//
// The model follows the slide controllers' signals: a list change resets it only when the shown
// ids differ; selection, live and artboard changes repaint only the rows they concern.
class SlideGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        SlideIdRole = Qt::UserRole + 1,
        ItemIndexRole,
    };

    explicit SlideGridModel(PresentationSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The slide of a row, or nullptr when the row is out of date.
    const SlideData* slideAt(int row) const;
    QString slideIdAt(int row) const;
    int itemIndexAt(int row) const;
    int rowOf(const QString& slideId) const;

    // Re-reads the shown list: a reset when it differs, else a repaint of every row.
    void resync();

private:
    struct Marks
    {
        QSet<QString> selected;
        std::optional<QString> active;
        std::optional<QString> live;
        std::optional<QString> editing;
    };
    Marks currentMarks() const;
    // Repaints the rows whose selection, active, live or artboard mark changed.
    void refreshMarks();
    void repaint(const QString& slideId);

    PresentationSession& m_session;
    // The tab deletes its session before its widgets: nothing is read from it after that.
    QPointer<PresentationSession> m_alive;
    std::optional<QString> m_itemId;
    std::vector<int> m_itemIndices;
    QStringList m_ids;
    QHash<QString, int> m_rowById;
    Marks m_marks;
};

} // namespace orbek
