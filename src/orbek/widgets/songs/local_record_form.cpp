/*
 * Builds labels, a divider and a button footer that belong to the parent or dialog passed in, and
 * turns field text into an optional value; no state is kept between calls.
 */
#include "orbek/widgets/songs/local_record_form.h"

#include "orbek/widgets/songs/library_dialogs.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace orbek::local_record_form {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // font() returns a copy, so the bold version has to be set on the label again.
    label->setFont(font);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 12px;"));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString saveText(bool editing, const QString& createText)
{
    return editing ? QStringLiteral("Save Changes") : createText;
}

// The stretch comes first and takes the spare width, which pushes both buttons to the right. Only
// Cancel is connected here; the caller connects footer.save, so it can read the fields before it
// closes the dialog.
Footer addFooter(QDialog* dialog, QBoxLayout* layout, bool editing, const QString& createText)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Footer footer{library_dialogs::outlineButton(QStringLiteral("Cancel"), dialog),
                  library_dialogs::primaryButton(saveText(editing, createText), dialog)};
    footer.save->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(footer.cancel);
    buttons->addWidget(footer.save);
    layout->addLayout(buttons);
    QObject::connect(footer.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return footer;
}

} // namespace orbek::local_record_form
