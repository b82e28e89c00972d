#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;

namespace orbek {

// The compact size entry of the text panel: a number to type, the unit "pt" and a drop-down list of
// preset sizes. It reports a size only through sizeChosen(); the owner decides and calls setValue().
//
// Typed text is committed with Enter and when the number loses the focus: a decimal number, rounded
// and held within 8 .. 400, is reported when it differs from the value; anything else reverts the
// text. Picking a preset reports it even when it equals the value.
class FontSizeField : public QFrame
{
    Q_OBJECT
public:
    explicit FontSizeField(int value, QWidget* parent = nullptr);
    ~FontSizeField() override;

    int value() const { return m_value; }
    // A new value from outside: shown at once unless the number has the focus (the typed text stays,
    // and the next commit compares against the new value).
    void setValue(int value);

    QLineEdit* editor() const { return m_edit; }
    bool isDropdownOpen() const;
    // The open list, or nullptr.
    QListWidget* presetList() const;

    void commitTypedValue();
    void toggleDropdown();
    void showDropdown();
    void hideDropdown();

signals:
    void sizeChosen(int size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateLook();

    int m_value;
    QLineEdit* m_edit;
    QLabel* m_unit;
    QLabel* m_arrow;
    QPointer<QFrame> m_popup;
    QListWidget* m_list = nullptr;
};

} // namespace orbek
