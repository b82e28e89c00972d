#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QButtonGroup;
class QPlainTextEdit;
class QRadioButton;

namespace orbek {

// "Send Reminder": one of two suggested messages, or a custom one typed in.
class ReminderDialog : public QDialog
{
    Q_OBJECT
public:
    ReminderDialog(const QStringList& suggestions, QWidget* parent = nullptr);

    // The message "Send" would send: the custom text in custom mode, else the chosen suggestion.
    QString message() const;
    void chooseSuggestion(int index);
    void chooseCustom(const QString& text);
    // Closes with the message; an empty message keeps the dialog open.
    void send();

    static std::optional<QString> ask(const QStringList& suggestions, QWidget* parent);

private:
    QStringList m_suggestions;
    QList<QRadioButton*> m_options;
    QRadioButton* m_custom;
    QPlainTextEdit* m_customText;
};

} // namespace orbek
