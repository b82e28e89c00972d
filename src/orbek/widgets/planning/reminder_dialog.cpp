#include "orbek/widgets/planning/reminder_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orbek {

ReminderDialog::ReminderDialog(const QStringList& suggestions, QWidget* parent)
    : QDialog(parent), m_suggestions(suggestions)
{
    setWindowTitle(QStringLiteral("Send Reminder"));
    setModal(true);
    setMaximumWidth(360);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromUtf8("\xE2\x8F\xB0  Send Reminder"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    column->addWidget(title);
    auto* intro = new QLabel(QStringLiteral("Select a message to send to all team members:"), this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* group = new QButtonGroup(this);
    for (const QString& text : suggestions) {
        auto* option = new QRadioButton(text, this);
        option->setStyleSheet(QStringLiteral("QRadioButton:checked { color: #93C5FD; }"));
        group->addButton(option);
        column->addWidget(option);
        m_options << option;
    }
    m_custom = new QRadioButton(QStringLiteral("Custom message"), this);
    group->addButton(m_custom);
    column->addWidget(m_custom);
    m_customText = new QPlainTextEdit(this);
    m_customText->setPlaceholderText(QStringLiteral("Type your custom reminder message..."));
    m_customText->setFixedHeight(m_customText->fontMetrics().lineSpacing() * 3 + 12);
    m_customText->setVisible(false);
    column->addWidget(m_customText);
    connect(m_custom, &QRadioButton::toggled, m_customText, &QWidget::setVisible);
    if (!m_options.isEmpty())
        m_options.front()->setChecked(true);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* sendButton = new QPushButton(QString::fromUtf8("\xE2\x9E\xA4 Send"), this);
    connect(sendButton, &QPushButton::clicked, this, &ReminderDialog::send);
    actions->addWidget(cancel);
    actions->addWidget(sendButton);
    column->addLayout(actions);
}

QString ReminderDialog::message() const
{
    if (m_custom->isChecked())
        return m_customText->toPlainText();
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options.at(i)->isChecked())
            return m_suggestions.at(i);
    }
    return {};
}

void ReminderDialog::chooseSuggestion(int index)
{
    if (index >= 0 && index < m_options.size())
        m_options.at(index)->setChecked(true);
}

void ReminderDialog::chooseCustom(const QString& text)
{
    m_custom->setChecked(true);
    m_customText->setPlainText(text);
}

void ReminderDialog::send()
{
    if (message().trimmed().isEmpty())
        return;
    accept();
}

std::optional<QString> ReminderDialog::ask(const QStringList& suggestions, QWidget* parent)
{
    ReminderDialog dialog(suggestions, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.message();
}

} // namespace orbek
