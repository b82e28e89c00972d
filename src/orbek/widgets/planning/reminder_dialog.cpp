/*
 * Asks for one reminder text, either a ready suggestion or a typed one. The radio buttons hold the
 * whole choice: message() works out the text from the checked one, and both send() and ask() rely
 * on it. The buttons have different parents, and Qt makes only siblings exclusive by itself, so a
 * QButtonGroup ties them together. m_options and m_suggestions run in parallel, so an index means
 * the same entry in both.
 */
#include "orbek/widgets/planning/reminder_dialog.h"

#include "orbek/widgets/planning/planning_style.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// A suggestion: a radio mark and the whole message, wrapped; a click anywhere on the row picks it,
// and the picked row is tinted blue.
class OptionRow : public QFrame
{
public:
    OptionRow(QRadioButton* radio, const QString& text, QWidget* parent) : QFrame(parent), m_radio(radio)
    {
        setObjectName(QStringLiteral("reminderOption"));
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 6, 8, 6);
        radio->setParent(this);
        line->addWidget(radio, 0, Qt::AlignTop);
        m_label = new QLabel(text, this);
        m_label->setWordWrap(true);
        line->addWidget(m_label, 1);
        // toggled also fires for the button being switched off, so the row that loses the choice
        // drops its tint as well.
        connect(radio, &QRadioButton::toggled, this, [this](bool) { refresh(); });
        // Sets the initial look; it must come after m_label is created, because refresh() styles
        // the label too.
        refresh();
    }

protected:
    // A plain label lets mouse presses through to its parent, so clicks on the text arrive here
    // too. Pressing a picked row again changes nothing.
    void mousePressEvent(QMouseEvent*) override { m_radio->setChecked(true); }

private:
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the border around the text as well.
    void refresh()
    {
        const bool on = m_radio->isChecked();
        setStyleSheet(on ? QStringLiteral("QFrame#reminderOption { background: rgba(38,98,217,0.15);"
                                          " border: 1px solid rgba(38,98,217,0.6); border-radius: 6px; }")
                         : QStringLiteral("QFrame#reminderOption { background: transparent;"
                                          " border: 1px solid #27272A; border-radius: 6px; }"));
        m_label->setStyleSheet(on ? QStringLiteral("color: #93C5FD;") : QString());
    }

    QRadioButton* m_radio;
    QLabel* m_label;
};

} // namespace

ReminderDialog::ReminderDialog(const QStringList& suggestions, QWidget* parent)
    : QDialog(parent), m_suggestions(suggestions)
{
    setWindowTitle(QStringLiteral("Send Reminder"));
    setModal(true);
    setMaximumWidth(360);
    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* clock = new QLabel(this);
    clock->setPixmap(planning_style::icon(planning_style::PlanIcon::clock, QColor(0xFF64B5F6), 20).pixmap(20, 20));
    titleRow->addWidget(clock);
    auto* title = new QLabel(QStringLiteral("Send Reminder"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* intro = new QLabel(QStringLiteral("Select a message to send to all team members:"), this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* group = new QButtonGroup(this);
    for (const QString& text : suggestions) {
        auto* option = new QRadioButton(this);
        group->addButton(option);
        column->addWidget(new OptionRow(option, text, this));
        m_options << option;
    }
    m_custom = new QRadioButton(QStringLiteral("Custom message"), this);
    group->addButton(m_custom);
    column->addWidget(m_custom);
    m_customText = new QPlainTextEdit(this);
    m_customText->setPlaceholderText(QStringLiteral("Type your custom reminder message..."));
    // Room for three lines plus 12 pixels for the frame and margins: a line spacing of 16 gives
    // 60.
    m_customText->setFixedHeight(m_customText->fontMetrics().lineSpacing() * 3 + 12);
    m_customText->setVisible(false);
    column->addWidget(m_customText);
    // The field starts hidden to match the unchecked button; from then on the checked state is
    // passed straight to setVisible().
    connect(m_custom, &QRadioButton::toggled, m_customText, &QWidget::setVisible);
    // Done after the rows exist, so that the first one gets its tint through toggled. Without
    // suggestions nothing is checked, and Send has no effect until a custom text is entered.
    if (!m_options.isEmpty())
        m_options.front()->setChecked(true);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* sendButton = new QPushButton(planning_style::icon(planning_style::PlanIcon::send, QColor(0xFFFAFAFA)),
                                       QStringLiteral("Send"), this);
    connect(sendButton, &QPushButton::clicked, this, &ReminderDialog::send);
    actions->addWidget(cancel);
    actions->addWidget(sendButton);
    column->addLayout(actions);
}

// The custom text is returned as typed, with its outer spaces. The result is empty when no button
// is checked.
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

// An index outside the suggestions is ignored and leaves the current choice as it was.
void ReminderDialog::chooseSuggestion(int index)
{
    if (index >= 0 && index < m_options.size())
        m_options.at(index)->setChecked(true);
}

void ReminderDialog::chooseCustom(const QString& text)
{
    // Checking the button also reveals the text field and, through the group, unchecks the
    // suggestion.
    m_custom->setChecked(true);
    m_customText->setPlainText(text);
}

// Trimming serves only the test: a blank message keeps the dialog open, while " Hi " is accepted
// with its spaces.
void ReminderDialog::send()
{
    if (message().trimmed().isEmpty())
        return;
    accept();
}

// No value means the dialog was cancelled or closed. A returned text is never blank, because
// send() accepts nothing else. It can be read after exec() since accepting only hides the dialog,
// whose widgets live until this function returns.
std::optional<QString> ReminderDialog::ask(const QStringList& suggestions, QWidget* parent)
{
    ReminderDialog dialog(suggestions, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.message();
}

} // namespace orbek
