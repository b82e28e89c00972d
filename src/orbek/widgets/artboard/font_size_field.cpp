/*
 * Turns typed text or a picked preset into the sizeChosen signal and leaves m_value alone until
 * the owner answers with setValue. Typed text passes through font_size::commitTypedText on Enter
 * or focus loss, while a preset click is emitted directly. If the owner does not answer, later
 * commits and the highlighted preset still use the old number. Each opening builds a new popup
 * that deletes itself on close; m_popup tracks it, and updateLook derives the border and arrow
 * from it.
 */
#include "orbek/widgets/artboard/font_size_field.h"

#include "orbek/services/presentation/font_size_input.h"
#include "orbek/widgets/artboard/right_panel_parts.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orbek {

namespace {
// Pixels. kEntryHeight sets both the row size hints and the popup height, so the two stay in step.
constexpr int kListMaxHeight = 260;
constexpr int kListGap = 4;
constexpr int kEntryHeight = 26;
} // namespace

FontSizeField::FontSizeField(int value, QWidget* parent) : QFrame(parent), m_value(value)
{
    setObjectName(QStringLiteral("fontSizeField"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 6, 2);
    row->setSpacing(4);
    m_edit = new QLineEdit(QString::number(value), this);
    m_edit->setObjectName(QStringLiteral("fontSizeNumber"));
    m_edit->setFrame(false);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setCursor(Qt::IBeamCursor);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: none;"
                                         " padding: 0; selection-background-color: #AB47BC; }"));
    m_edit->installEventFilter(this);
    m_unit = new QLabel(QStringLiteral("pt"), this);
    m_unit->setStyleSheet(QStringLiteral("color: #888888;"));
    m_arrow = new QLabel(this);
    m_arrow->setFixedSize(14, 14);
    row->addWidget(m_edit, 1);
    row->addWidget(m_unit);
    row->addWidget(m_arrow);
    setFixedHeight(28);
    connect(m_edit, &QLineEdit::returnPressed, this, &FontSizeField::commitTypedValue);
    updateLook();
}

// The QWidget destructor deletes the children after this class's own members are gone, so their
// connections to the field are cut here first.
FontSizeField::~FontSizeField()
{
    // Going away is no commit: the element may be gone already.
    m_edit->removeEventFilter(this);
    // Closed lists still waiting for deletion must not call back into a field that is going.
    for (QObject* child : children())
        disconnect(child, nullptr, this, nullptr);
}

void FontSizeField::setValue(int value)
{
    m_value = value;
    if (!m_edit->hasFocus())
        m_edit->setText(QString::number(value));
}

bool FontSizeField::isDropdownOpen() const
{
    return m_popup && m_popup->isVisible();
}

QListWidget* FontSizeField::presetList() const
{
    return isDropdownOpen() ? m_list : nullptr;
}

// The text is replaced before the signal goes out, so a handler finds the field already tidy. With
// value 24, typing 30 and Enter reports 30; the later focus loss reports nothing more if the owner
// has called setValue(30).
void FontSizeField::commitTypedValue()
{
    const font_size::Commit commit = font_size::commitTypedText(m_edit->text(), m_value);
    m_edit->setText(commit.text);
    if (commit.reported)
        emit sizeChosen(*commit.reported);
}

bool FontSizeField::eventFilter(QObject* watched, QEvent* event)
{
    // Opening the preset list moves the focus to it for a moment: that is no commit.
    if (watched == m_edit && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        commitTypedValue();
    return QFrame::eventFilter(watched, event);
}

void FontSizeField::mousePressEvent(QMouseEvent* event)
{
    // The number only takes the caret; anywhere else in the box opens or closes the list.
    if (event->button() == Qt::LeftButton)
        toggleDropdown();
    QFrame::mousePressEvent(event);
}

void FontSizeField::toggleDropdown()
{
    if (isDropdownOpen())
        hideDropdown();
    else
        showDropdown();
}

void FontSizeField::showDropdown()
{
    hideDropdown();
    // The popup is placed from the field's screen position, so a hidden field opens no list.
    if (!isVisible())
        return;
    auto* popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the list must not reach the field again and reopen it.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setObjectName(QStringLiteral("fontSizePresets"));
    popup->setStyleSheet(
        QStringLiteral("QFrame#fontSizePresets { background: #1E1E1E; border: 1px solid #444444; border-radius: 8px; }"
                       "QListWidget { background: transparent; border: none; color: white; outline: none; }"
                       "QListWidget::item { padding: 4px 10px; border-radius: 4px; }"
                       "QListWidget::item:hover { background: #2A2A2A; }"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 4, 4, 4);
    m_list = new QListWidget(popup);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const int current = font_size::presetIndex(m_value);
    for (int size : font_size::kPresets) {
        auto* item = new QListWidgetItem(QString::number(size) + QStringLiteral(" pt"), m_list);
        item->setData(Qt::UserRole, size);
        item->setSizeHint(QSize(0, kEntryHeight));
        QFont font = item->font();
        font.setPixelSize(12);
        // Constructing an item with m_list appends it, so count() - 1 is its own row: the third
        // preset sees 3 - 1 = 2. A negative current matches no row.
        if (m_list->count() - 1 == current) {
            font.setWeight(QFont::DemiBold);
            item->setBackground(QColor(0x7B, 0x1F, 0xA2, 64));
            item->setForeground(QColor(0xCE, 0x93, 0xD8));
        }
        item->setFont(font);
    }
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The size is read before the list closes, because closing schedules the item's deletion.
        // The signal comes last, when the field is already in its closed state.
        const int size = item->data(Qt::UserRole).toInt();
        m_edit->setText(QString::number(size));
        hideDropdown();
        emit sizeChosen(size);
    });
    // A click outside closes the popup without going through hideDropdown, so its destruction also
    // has to reset the border and arrow.
    connect(popup, &QObject::destroyed, this, [this] {
        m_list = nullptr;
        updateLook();
    });
    // The 8 covers the layout's top and bottom margins of 4. Nine presets give 9 * 26 + 8 = 242;
    // ten would give 268, so the cap of 260 applies and the list scrolls.
    const int listHeight = std::min(kListMaxHeight, int(font_size::kPresets.size()) * kEntryHeight + 8);
    popup->resize(width(), listHeight);
    popup->move(mapToGlobal(QPoint(0, height() + kListGap)));
    m_popup = popup;
    popup->show();
    // Scrolling waits until show() has given the list its real size, which centring depends on.
    if (current >= 0)
        m_list->scrollToItem(m_list->item(current), QAbstractItemView::PositionAtCenter);
    updateLook();
}

void FontSizeField::hideDropdown()
{
    if (m_popup) {
        // Deletion after close() is deferred, so m_popup is cleared by hand to make the field
        // count as closed at once.
        m_popup->close();
        m_popup = nullptr;
    }
    updateLook();
}

void FontSizeField::updateLook()
{
    // Visibility is tested too, since a closed popup can linger until its deferred deletion runs.
    const bool open = m_popup && m_popup->isVisible();
    setStyleSheet(
        QStringLiteral("QFrame#fontSizeField { background: #1A1A1A; border: 1px solid %1; border-radius: 6px; }")
            .arg(open ? QStringLiteral("#7B1FA2") : QStringLiteral("#444444")));
    m_arrow->setPixmap(panel::makeIcon(open ? panel::Icon::dropUp : panel::Icon::dropDown, QColor(0x88, 0x88, 0x88), 14)
                           .pixmap(14, 14));
}

} // namespace orbek
