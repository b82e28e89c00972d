#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;

namespace orbek {

class CloudState;

// "Available Users": the organisation's members as CloudState holds them, searchable, each a drag
// source onto plan items and roster roles.
class UsersPanel : public QWidget
{
    Q_OBJECT
public:
    UsersPanel(CloudState& cloud, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The names listed now, or the panel's message ("Loading users...", ...) when none is.
    QStringList shownNames() const;
    QString message() const;
    void refresh();
    // The refresh control: a spinner (and idle) while the users load.
    QToolButton* reloadButton() const { return m_reload; }
    bool showsSpinner() const;

private:
    CloudState& m_cloud;
    QToolButton* m_reload;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_message;
    QTimer* m_spin;
    int m_spinAngle = 0;
};

} // namespace orbek
