#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace orbek {

class ArrangementService;
class FlowLayout;
class SectionSequenceBuilder;

// The song editors' right-hand column: the arrangement as a reorderable list of coloured rows with
// a remove icon each, and the song's sections as chips that add themselves to the arrangement.
// Shows what the builder holds and recolours when the section colours change.
class SequencePanel : public QWidget
{
    Q_OBJECT
public:
    SequencePanel(SectionSequenceBuilder& builder, ArrangementService& arrangement, QWidget* parent = nullptr);

    QListWidget* sequenceList() const { return m_list; }
    // The names on the chips, in order.
    QStringList chipNames() const;
    // A tap on the chip of that name; false when there is none.
    bool tapChip(const QString& name);
    // The remove icon of row index.
    void removeRow(int index);

    void refresh();

private:
    SectionSequenceBuilder& m_builder;
    ArrangementService& m_arrangement;
    QLabel* m_auto;
    QListWidget* m_list;
    QWidget* m_chips;
    FlowLayout* m_chipLayout;
    bool m_refreshQueued = false;
};

} // namespace orbek
