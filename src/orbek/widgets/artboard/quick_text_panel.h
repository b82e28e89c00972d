#pragma once

#include <QFrame>

class QPlainTextEdit;
class QPushButton;

namespace orbek {

class QuickTextController;

// The Quick Text panel over the bottom of the artboard view: a header ("Quick Text", "Ctrl+T to
// toggle", close), a field for several lines and the "Add to Slide" button. Ctrl+Enter in the field
// submits, Ctrl+T hides the panel and hands the focus back to the artboard, Escape hides it; Enter
// adds a line.
class QuickTextPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    explicit QuickTextPanel(QuickTextController& controller, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }

signals:
    void artboardFocusRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QuickTextController& m_controller;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace orbek
