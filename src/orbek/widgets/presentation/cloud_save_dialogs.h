#pragma once

#include "models/organization.h"
#include "orbek/services/presentation/document_settings.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QPushButton;
class QVBoxLayout;

namespace orbek {

class CloudState;

// "Save to Cloud": the organisations of the signed-in user with the rows they may save to (the
// organisation as a whole when uploads are allowed there, then each allowed branch). With several
// allowed, rows are tick boxes and "Save to n destinations" closes with them in the order ticked;
// otherwise a row closes the dialog with that one destination.
class CloudDestinationDialog : public QDialog
{
    Q_OBJECT
public:
    CloudDestinationDialog(const CloudState& cloud, bool multi, QWidget* parent = nullptr);

    std::vector<CloudDestination> chosen() const;
    // Keys of the rows in the order shown ("org:branch", "org:__org__").
    const QStringList& rowKeys() const { return m_rowKeys; }
    // Ticks or unticks a row (multi) or chooses it (single).
    void activate(const QString& key);
    QPushButton* saveButton() const { return m_save; }

    // The header of an organisation: name, role badge and the number of its allowed branches.
    static QWidget* orgHeader(const models::Organization& organization, const QString& role, int branchCount,
                              QWidget* parent);
    // "owner" orange, "admin" blue, "manager" green, anything else grey.
    static QColor roleColor(const QString& role);

private:
    void addRow(QVBoxLayout* list, const QString& key, const QString& name, const QString& badge);
    void updateSaveButton();

    bool m_multi;
    QStringList m_rowKeys;
    QStringList m_selected;
    QPushButton* m_save = nullptr;
};

} // namespace orbek
