/*
 * Lays out the closing button row of a dialog and wires only Cancel; the primary button is created
 * by the caller, who also connects its click.
 */
#include "orbek/widgets/songs/online/dialog_footer.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace orbek::online_ui {

void addDialogFooter(QDialog* dialog, QBoxLayout* layout, QPushButton* primary, const QString& primaryName)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    primary->setObjectName(primaryName);
    // A dynamic property, which a Qt style sheet can match with a selector such as
    // [primary="true"].
    primary->setProperty("primary", true);
    buttons->addWidget(primary);
    layout->addLayout(buttons);
}

} // namespace orbek::online_ui
