/*
 * Builds a modal list of places to save to and turns the picked rows into CloudDestination values.
 * The constructor walks the organizations in CloudState once and adds a header and rows for each,
 * so later changes to that state do not reach an open dialog. Every row is known by a string key,
 * which is its object name, its entry in m_rowKeys and, once picked, its entry in m_selected.
 * Picking only edits m_selected; chosen() converts those keys afterwards, so it is meant to be
 * read after the dialog was accepted.
 */
#include "orbek/widgets/presentation/cloud_save_dialogs.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/schedule_timeline.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

QLabel* badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The text takes the full colour and the background the same colour at alpha 40 of 255, about
    // 16 %. For the "owner" orange this gives color #ff9800 on rgba(255, 152, 0, 40).
    label->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 40); border-radius: 4px; "
                                        "padding: 1px 6px; font-size: 10px;")
                             .arg(color.name())
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
    return label;
}

} // namespace

QColor CloudDestinationDialog::roleColor(const QString& role)
{
    // The comparison is exact and case-sensitive, so "Owner" or an empty role falls through to the
    // grey at the end. The literals are read as 0xAARRGGBB.
    if (role == QLatin1String("owner"))
        return QColor(0xFFFF9800);
    if (role == QLatin1String("admin"))
        return QColor(0xFF42A5F5);
    if (role == QLatin1String("manager"))
        return QColor(0xFF66BB6A);
    return QColor(0xFF888888);
}

QWidget* CloudDestinationDialog::orgHeader(const models::Organization& organization, const QString& role,
                                           int branchCount, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 4);
    auto* name = new QLabel(organization.name, header);
    name->setStyleSheet(QStringLiteral("color: #FAFAFA; font-weight: bold;"));
    row->addWidget(name);
    row->addWidget(badge(role, roleColor(role), header));
    row->addStretch(1);
    auto* count = new QLabel(countWithNoun(branchCount, QStringLiteral("branch"), QStringLiteral("branches")), header);
    count->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    row->addWidget(count);
    return header;
}

CloudDestinationDialog::CloudDestinationDialog(const CloudState& cloud, bool multi, QWidget* parent)
    : QDialog(parent), m_multi(multi)
{
    setWindowTitle(QStringLiteral("Save to Cloud"));
    setModal(true);
    setMinimumSize(380, 420);
    setStyleSheet(QStringLiteral("QDialog { background: #111111; } QLabel { color: #FAFAFA; } "
                                 "QCheckBox { color: #FAFAFA; }"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Save to Cloud"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    column->addWidget(title);
    auto* subtitle = new QLabel(
        multi ? QStringLiteral("Select one or more destinations:") : QStringLiteral("Select where to save:"), this);
    subtitle->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    column->addWidget(subtitle);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    for (const models::Organization& organization : cloud.organizations()) {
        // An organization without an entry yields an empty list, so it still gets its header, with
        // a count of 0 and no branch rows.
        const QList<models::Branch> branches = cloud.allowedBranchesByOrg().value(organization.id);
        list->addWidget(
            orgHeader(organization, cloud.orgRoles().value(organization.id), int(branches.size()), content));
        if (cloud.canUploadToOrg(organization.id))
            addRow(list, organization.id + QStringLiteral(":__org__"), organization.name,
                   QStringLiteral("Organization"));
        for (const models::Branch& branch : branches) {
            // currentBranch() may be null, so it is tested before its id is read. The mark is
            // shown only with several destinations allowed.
            const bool own = cloud.currentBranch() && cloud.currentBranch()->id == branch.id;
            addRow(list, organization.id + QLatin1Char(':') + branch.id, branch.name,
                   multi && own ? QStringLiteral("Your branch") : QString());
        }
    }
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    // Only the multi mode has a save button; in single mode m_save stays null and a row click
    // accepts by itself. The update call gives the button its first text and leaves it disabled
    // while nothing is ticked.
    if (multi) {
        m_save = new QPushButton(this);
        m_save->setDefault(true);
        connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(m_save);
        updateSaveButton();
    }
    column->addLayout(buttons);
}

// Adds one row and records its key, for example "o1:b7" for branch b7 of organization o1. The list
// must already be installed on a widget, because the row takes its parent from there. The key also
// becomes the object name of the box or button, which is how activate() finds it.
void CloudDestinationDialog::addRow(QVBoxLayout* list, const QString& key, const QString& name, const QString& label)
{
    m_rowKeys.append(key);
    QWidget* parent = list->parentWidget();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 2, 0, 2);
    if (m_multi) {
        auto* box = new QCheckBox(name, row);
        box->setObjectName(key);
        // m_selected keeps the order of ticking without duplicates. Ticking A and B, then
        // unticking A and ticking it again, leaves B, A.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (on && !m_selected.contains(key))
                m_selected.append(key);
            else if (!on)
                m_selected.removeAll(key);
            updateSaveButton();
        });
        layout->addWidget(box);
    } else {
        auto* button = new QPushButton(name, row);
        button->setObjectName(key);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
        // The key is stored before accept(), so chosen() already has its one entry when the dialog
        // returns to its caller.
        connect(button, &QPushButton::clicked, this, [this, key] {
            m_selected = {key};
            accept();
        });
        layout->addWidget(button, 1);
    }
    if (!label.isEmpty()) {
        // The colour hangs on the label text, so "Organization" here must stay the same as the
        // text the constructor passes; any other label turns green.
        const QColor color = label == QLatin1String("Organization") ? QColor(0xFF42A5F5) : QColor(0xFF66BB6A);
        layout->addWidget(badge(label, color, row));
    }
    layout->addStretch(1);
    list->addWidget(row);
}

// Goes through the widget itself, so the same handlers run as for a user's click: a box toggles
// and updates the save button, a button closes the dialog. A key that matches no row does nothing.
void CloudDestinationDialog::activate(const QString& key)
{
    if (auto* box = findChild<QCheckBox*>(key)) {
        box->toggle();
        return;
    }
    if (auto* button = findChild<QPushButton*>(key))
        button->click();
}

void CloudDestinationDialog::updateSaveButton()
{
    // Null in single mode, where there is nothing to update.
    if (!m_save)
        return;
    const int n = int(m_selected.size());
    m_save->setText(QStringLiteral("Save to ") +
                    countWithNoun(n, QStringLiteral("destination"), QStringLiteral("destinations")));
    m_save->setEnabled(n > 0);
}

std::vector<CloudDestination> CloudDestinationDialog::chosen() const
{
    std::vector<CloudDestination> destinations;
    for (const QString& key : m_selected)
        destinations.push_back(CloudSaveController::destinationFromKey(key));
    return destinations;
}

} // namespace orbek
