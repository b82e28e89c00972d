#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orbek {

class BiblePanelModel;
class ProgressRing;

// The "Bible Versions" section of the Bible panel: a header that opens it (with a refresh icon while
// open), a strip that resizes the list, a filter, and one row per catalog version with a switch (a
// progress ring while downloading, an indicator while deleting). The built-in versions are locked on.
class BibleVersionCatalog : public QWidget
{
    Q_OBJECT
public:
    explicit BibleVersionCatalog(BiblePanelModel& model, QWidget* parent = nullptr);
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();

    BiblePanelModel& m_model;
    QPushButton* m_header;
    QLabel* m_headerIcon;
    QLabel* m_chevron;
    QPushButton* m_refresh;
    QWidget* m_body;
    QWidget* m_grip;
    QLineEdit* m_filter;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QString m_shownState;
    QHash<QString, QPointer<ProgressRing>> m_rings; // by file name, while downloading
    double m_dragY = 0;
    bool m_dragging = false;
};

} // namespace orbek
