/*
 * Mirrors the builder's sequence as a list of rows and its available sections as chips. User
 * actions do not edit the list for good: a drop, a remove icon or a chip changes the builder,
 * whose changed signal queues a refresh that builds rows and chips again. The builder is thus the
 * single source of the order. It and the arrangement service are held by reference and must
 * outlive the panel's use of them.
 */
#include "orbek/widgets/songs/sequence_panel.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/utils/section_sequence_builder.h"
#include "orbek/widgets/songs/flow_layout.h"
#include "orbek/widgets/songs/library_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

SequencePanel::SequencePanel(SectionSequenceBuilder& builder, ArrangementService& arrangement, QWidget* parent)
    : QWidget(parent), m_builder(builder), m_arrangement(arrangement)
{
    setObjectName(QStringLiteral("sequencePanel"));
    setFixedWidth(180);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Sequence"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    m_auto = new QLabel(QStringLiteral("Auto-generated from content"), this);
    m_auto->setObjectName(QStringLiteral("sequenceAuto"));
    m_auto->setAlignment(Qt::AlignCenter);
    m_auto->setWordWrap(true);
    m_auto->setStyleSheet(QStringLiteral("color: #71717A;"));
    layout->addWidget(m_auto);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sequenceList"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(2);
    layout->addWidget(m_list, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* available = new QLabel(QStringLiteral("Available Sections"), this);
    available->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
    layout->addWidget(available);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("sectionChips"));
    m_chipLayout = new FlowLayout(m_chips, 6);
    layout->addWidget(m_chips);

    // A drop reports the row's old place and the place it was dropped at (counted with the row still
    // in its old place); the builder moves the entry and rewrites the content, then the list is
    // shown again from the builder once the view has finished its drop.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // Dragging the first of three rows to the end reports start 0 and row 3, not 2,
                // and both go to the builder unchanged.
                QTimer::singleShot(0, this, [this, start, row] { m_builder.reorderSequence(start, row); });
            });
    // Several changes within one pass of the event loop end in a single refresh. The delay also
    // matters because a change often starts in the click of a chip or remove icon, which refresh
    // would replace while its signal is still running. The flag is cleared before refresh, so that
    // a change made during it queues another.
    connect(&m_builder, &SectionSequenceBuilder::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    });
    connect(&m_arrangement, &ArrangementService::changed, this, &SequencePanel::refresh);
    refresh();
}

QStringList SequencePanel::chipNames() const
{
    QStringList names;
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        // The name comes from the property, since the button's text has "+ " in front of it.
        if (auto* chip = qobject_cast<QPushButton*>(m_chipLayout->itemAt(i)->widget()))
            names.append(chip->property("section").toString());
    }
    return names;
}

// Clicks the button itself, so the section is added through the same connection as a real tap; the
// first chip of that name wins.
bool SequencePanel::tapChip(const QString& name)
{
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        auto* chip = qobject_cast<QPushButton*>(m_chipLayout->itemAt(i)->widget());
        if (chip && chip->property("section").toString() == name) {
            chip->click();
            return true;
        }
    }
    return false;
}

void SequencePanel::removeRow(int index)
{
    m_builder.removeFromSequence(index);
}

void SequencePanel::refresh()
{
    const QStringList& sequence = m_builder.sequence();
    m_auto->setVisible(sequence.isEmpty());
    m_list->setVisible(!sequence.isEmpty());
    {
        // The model's signals are blocked while the rows are cleared, so the view hears nothing of
        // it. The reset that follows is what makes the view let go of the old rows and their
        // widgets; it must come before new items are added.
        const QSignalBlocker block(m_list->model());
        m_list->clear();
    }
    m_list->reset();
    for (int i = 0; i < sequence.size(); ++i) {
        const QString& name = sequence.at(i);
        auto* item = new QListWidgetItem(m_list);
        // A section may occur more than once, and the index tells its rows apart: a chorus at
        // places 1 and 3 gives "Chorus_1" and "Chorus_3".
        item->setData(Qt::UserRole, name + QLatin1Char('_') + QString::number(i));
        // The item has no text to take its size from, so the row's height is set here.
        item->setSizeHint(QSize(150, 28));
        // Created without a parent, because setItemWidget below gives it to the list.
        auto* row = new QFrame;
        row->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 12px; } QLabel { color: white;"
                                          " font-weight: 600; font-size: 11px; background: transparent; }")
                               .arg(QColor::fromRgba(m_arrangement.getColorForSection(name)).name()));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 4, 0);
        rowLayout->addWidget(new QLabel(QStringLiteral("⋮⋮"), row));
        auto* label = new QLabel(name, row);
        label->setObjectName(QStringLiteral("sequenceName"));
        rowLayout->addWidget(label, 1);
        auto* remove = new QPushButton(QStringLiteral("×"), row);
        remove->setObjectName(QStringLiteral("sequenceRemove"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("color: white; border: none;"));
        remove->setFixedSize(18, 18);
        // i is the row's place at the time of building. It stays right because a change of the
        // sequence builds the rows again with fresh indices.
        connect(remove, &QPushButton::clicked, this, [this, i] { removeRow(i); });
        rowLayout->addWidget(remove);
        m_list->setItemWidget(item, row);
    }

    m_chipLayout->clear();
    for (const QString& name : m_builder.availableSections()) {
        auto* chip = new QPushButton(QStringLiteral("+ ") + name, m_chips);
        chip->setProperty("section", name);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { ") +
                            library_dialogs::pillStyle(QColor::fromRgba(m_arrangement.getColorForSection(name))) +
                            QStringLiteral(" font-size: 11px; }"));
        connect(chip, &QPushButton::clicked, this, [this, name] { m_builder.addToSequence(name); });
        m_chipLayout->addWidget(chip);
    }
    // Another number of chips can wrap into another number of lines, so the outer layout is told
    // to ask for the size again.
    m_chips->updateGeometry();
}

} // namespace orbek
