/*
 * Provides the small overlays of the note editor: an emoji layer inside the window, and modal
 * cards drawn on a dimmed, frameless dialog. CardDialog owns the dimming, the placing and the
 * closing by a click outside; its subclasses fill card() with a layout and then call placeCard().
 * The emoji picker hands its result to a callback and deletes itself on closing. The card dialogs
 * are plain objects whose caller runs them and then reads the result, apart from the scripture
 * card, which pastes through a callback.
 */
#include "orbek/widgets/presentation/inscription/inscription_popups.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

namespace {

// Each entry is a QString because a point above 0xFFFF needs two UTF-16 units: 0x1F64F becomes
// D83D DE4F, while 0x2728 fits in one.
QStringList codePoints(std::initializer_list<char32_t> points)
{
    QStringList out;
    for (char32_t p : points)
        out << QString::fromUcs4(&p, 1);
    return out;
}

// Bare declarations without a selector. Users wrap them in an "#id { }" rule, so the border and
// background stay on the card and do not spread to its children.
const char* cardStyle = "background: #1C1C1F; border: 1px solid #3F3F46; border-radius: 10px;";

} // namespace

// Built anew on each call. The names serve as tab texts and as the keys selectCategory() compares,
// so they must be unique, and "Worship" must stay because m_category starts with it.
QList<EmojiPicker::Category> EmojiPicker::table()
{
    return {
        {QStringLiteral("Worship"), codePoints({0x1F64F, 0x2728, 0x1F525, 0x1F54A, 0x2764, 0x1F4D6, 0x271D, 0x1F3B5,
                                                0x1F3B6, 0x1F3B9, 0x1F451, 0x1F31F})},
        {QStringLiteral("People"), codePoints({0x1F603, 0x1F60A, 0x1F62D, 0x1F64C, 0x1F44F, 0x1F44D, 0x270B, 0x1F4AA,
                                               0x1F46A, 0x1F9CE, 0x1F647, 0x1F920})},
        {QStringLiteral("Objects"), codePoints({0x1F4CB, 0x1F4DD, 0x1F4CC, 0x1F4A1, 0x1F511, 0x1F3AF, 0x2B50, 0x1F4E2,
                                                0x1F514, 0x1F56F, 0x1F3C6, 0x1F381})},
        {QStringLiteral("Symbols"), codePoints({0x2705, 0x274C, 0x2757, 0x2753, 0x1F534, 0x1F7E2, 0x1F535, 0x1F7E1,
                                                0x27A1, 0x1F504, 0x1F4AF, 0x267E})},
        {QStringLiteral("Nature"), codePoints({0x1F331, 0x1F33F, 0x1F339, 0x1F30D, 0x2600, 0x1F319, 0x2601, 0x1F308,
                                               0x1F30A, 0x1F343, 0x26F0, 0x1F54C})},
    };
}

// The 310 is the card's width of 300 plus a margin of 10. An anchor at 900 in a window 1000 wide
// gives 690, so the card ends at 990. In a window too narrow for both margins the left one wins.
int EmojiPicker::cardLeft(int anchorX, int windowWidth)
{
    return std::max(10, std::min(anchorX, windowWidth - 310));
}

// The layer is a child of the window, not of the anchor, so it survives when the anchor is
// rebuilt. The anchor's corner is therefore mapped to window coordinates first. The returned
// picker is deleted once closed, so a caller must not keep the bare pointer beyond that.
EmojiPicker* EmojiPicker::open(QWidget* anchor, std::function<void(const QString&)> chosen)
{
    QWidget* window = anchor->window();
    const QPoint corner = anchor->mapTo(window, anchor->rect().bottomLeft());
    auto* picker = new EmojiPicker(window, corner, std::move(chosen));
    picker->show();
    picker->raise();
    return picker;
}

EmojiPicker::EmojiPicker(QWidget* window, QPoint anchorBottomLeft, std::function<void(const QString&)> chosen)
    : QWidget(window), m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("emojiPickerLayer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("emojiPicker"));
    m_card->setStyleSheet(QStringLiteral("#emojiPicker { %1 }").arg(QLatin1String(cardStyle)));
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QWidget(m_card);
    auto* tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(2);
    for (const Category& category : table()) {
        auto* tab = new QPushButton(category.name, m_tabs);
        tab->setObjectName(category.name);
        tab->setFlat(true);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tab, &QPushButton::clicked, this, [this, name = category.name] { selectCategory(name); });
        tabs->addWidget(tab, 1);
    }
    layout->addWidget(m_tabs);
    m_grid = new QWidget(m_card);
    // The layout has to be there before rebuildGrid(), which fetches it from m_grid.
    new QGridLayout(m_grid);
    layout->addWidget(m_grid);
    rebuildGrid();
    // The width is fixed before adjustSize(), so only the height follows the content. It is not
    // measured again on a change of category, which works because each category fills the same two
    // rows.
    m_card->setFixedWidth(300);
    m_card->adjustSize();
    m_card->move(cardLeft(anchorBottomLeft.x(), window->width()), anchorBottomLeft.y() + 4);
}

// A name that matches no category leaves no tab lit and the grid empty.
void EmojiPicker::selectCategory(const QString& name)
{
    m_category = name;
    rebuildGrid();
}

void EmojiPicker::rebuildGrid()
{
    for (QPushButton* tab : m_tabs->findChildren<QPushButton*>()) {
        const bool on = tab->text() == m_category;
        tab->setStyleSheet(on ? QStringLiteral("QPushButton { background: #4C1D95; color: white; border-radius: 6px; "
                                               "font-size: 10px; padding: 4px; }")
                              : QStringLiteral("QPushButton { color: #A1A1AA; font-size: 10px; padding: 4px; }"));
    }
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    // takeAt() passes the item to this loop, and deleting an item does not delete its widget, so
    // both are deleted. The cells go at once, which means this must not run from a cell's own
    // click handler.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    grid->setSpacing(2);
    grid->setContentsMargins(0, 4, 0, 0);
    for (const Category& category : table()) {
        if (category.name != m_category)
            continue;
        for (int i = 0; i < category.emoji.size(); ++i) {
            auto* cell = new QPushButton(category.emoji[i], m_grid);
            cell->setFixedSize(36, 36);
            cell->setFlat(true);
            cell->setStyleSheet(QStringLiteral("QPushButton { font-size: 20px; border: none; }"
                                               "QPushButton:hover { background: #27272A; border-radius: 6px; }"));
            connect(cell, &QPushButton::clicked, this, [this, emoji = category.emoji[i]] {
                // The callback is copied out first because close() schedules the picker for
                // deletion, and the callback may run for longer than the picker lives.
                auto chosen = m_chosen;
                close();
                if (chosen)
                    chosen(emoji);
            });
            // Seven cells to a row: index 6 ends row 0 and index 7 starts row 1. Seven of 36 with
            // gaps of 2 take 264 of the 284 between the card's margins.
            grid->addWidget(cell, i / 7, i % 7);
        }
    }
}

// Presses that the card's children leave unhandled also travel up to this layer, so the position
// is tested and not just the arrival of the event.
void EmojiPicker::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        close();
}

// Covers the parent's whole window, or takes 800 by 600 without a parent. The card is left without
// a layout for the subclass to supply. The translucent background is what lets the
// half-transparent fill of paintEvent() show the window behind.
CardDialog::CardDialog(const QString& name, int cardWidth, int maxCardHeight, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_cardWidth(cardWidth), m_maxCardHeight(maxCardHeight)
{
    setObjectName(name);
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    if (QWidget* window = parent ? parent->window() : nullptr)
        setGeometry(window->geometry());
    else
        resize(800, 600);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("overlayCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#overlayCard { %1 } QLabel { color: #E4E4E7; }"
                                         "QPushButton { background: #27272A; color: #E4E4E7; border-radius: 6px; "
                                         "padding: 5px 12px; } QPushButton:hover { background: #3F3F46; }"
                                         "QLineEdit { background: #27272A; color: #E4E4E7; border: 1px solid "
                                         "#3F3F46; border-radius: 6px; padding: 5px; }"
                                         "QLineEdit:focus { border-color: #8B5CF6; }")
                              .arg(QLatin1String(cardStyle)));
}

// Wrapped text needs more height at a smaller width, so the layout is asked for its height at this
// width when it supports that. Without a layout the card's own size hint serves.
int CardDialog::cardHeight(int width) const
{
    QLayout* layout = m_card->layout();
    if (!layout)
        return m_card->sizeHint().height();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

// Centres the card, keeping 20 px of the dialog free in each direction. With a card width of 420,
// a limit of 380 and a needed height of 250, a dialog of 800 by 600 puts it at 190, 175. The
// floors of 120 and 80 apply to very small dialogs, where the card may then overlap the edge.
void CardDialog::placeCard()
{
    const int width = std::min(m_cardWidth, std::max(120, this->width() - 20));
    const int height = std::min({m_maxCardHeight, std::max(80, this->height() - 20), cardHeight(width)});
    m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void CardDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeCard();
}

// Placed again here because styles are applied by the time of showing and can change the size
// hints measured in the constructor.
void CardDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeCard();
}

void CardDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138)); // 54 %
}

void CardDialog::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        reject(); // the dimmed area closes without action
}

ScripturePopup::ScripturePopup(const QString& label, const QString& text, std::function<void(const QString&)> paste,
                               QWidget* parent)
    : CardDialog(QStringLiteral("scripturePopup"), 420, 380, parent), m_text(text)
{
    setWindowTitle(label);
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(14, 12, 14, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("📖"), card()));
    auto* title = new QLabel(label, card());
    title->setObjectName(QStringLiteral("scriptureLabel"));
    // Plain text keeps markup characters in the label literal.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: #64B5F6; font-style: italic; font-weight: 600;"));
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), card());
    close->setObjectName(QStringLiteral("closeScripture"));
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #A1A1AA; padding: 2px; }"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    // The verse as plain text, "Segoe UI" 13 with a line height of 1.8, scrolling when long.
    m_body = new QTextEdit(card());
    m_body->setObjectName(QStringLiteral("verseText"));
    m_body->setReadOnly(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: #E4E4E7; }"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(13);
    m_body->document()->setDefaultFont(font);
    m_body->setPlainText(text);
    // The spacing is merged after setPlainText(), which replaces the blocks and would drop a
    // format set earlier.
    QTextCursor all(m_body->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(180, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
    layout->addWidget(m_body, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copy"), card());
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_text);
        accept();
    });
    auto* pasteButton = new QPushButton(QStringLiteral("Paste to Notes"), card());
    // The dialog is accepted before the callback runs; accept() hides it but does not destroy it,
    // so m_text is still valid. The leading line feed starts the verse on a new line.
    connect(pasteButton, &QPushButton::clicked, this, [this, paste = std::move(paste)] {
        accept();
        if (paste)
            paste(QStringLiteral("\n") + m_text);
    });
    footer->addWidget(copy);
    footer->addWidget(pasteButton);
    layout->addLayout(footer);
    // Comes last because the cardHeight() override reads m_body and the card's layout.
    placeCard();
}

// Lays the verse out at the card's inner width, 420 - 28 - 8 = 384, where 28 is the two side
// margins of 14. The header, footer, margins and gaps are what remains of the layout's hint once
// the text field's own hint is taken off; the real text height is added to that.
int ScripturePopup::cardHeight(int width) const
{
    // As high as the verse needs (the limit of 380 applies after).
    QTextDocument* document = m_body->document();
    document->setTextWidth(width - 28 - 8);
    const int chrome = card()->layout()->sizeHint().height() - m_body->sizeHint().height();
    return chrome + int(std::ceil(document->size().height())) + 8;
}

CoPilotStartDialog::CoPilotStartDialog(QWidget* parent)
    : CardDialog(QStringLiteral("coPilotStart"), 360, 400, parent)
{
    setWindowTitle(QStringLiteral("Start Co-Pilot"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("📶  Start Co-Pilot"), card());
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Set a password (optional)"), card());
    hint->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    layout->addWidget(hint);
    m_password = new QLineEdit(card());
    m_password->setObjectName(QStringLiteral("coPilotPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_password->setPlaceholderText(QStringLiteral("Leave empty for no password"));
    // The icon is a child of the field and lets the mouse through, so a click on it still reaches
    // the field. The left text margin of 22 keeps the text clear of it.
    auto* lock = new QLabel(QStringLiteral("🔒"), m_password);
    lock->setObjectName(QStringLiteral("lockIcon"));
    lock->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_password->setTextMargins(22, 0, 0, 0);
    lock->move(8, 5);
    layout->addWidget(m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card());
    auto* start = new QPushButton(QStringLiteral("Start"), card());
    start->setStyleSheet(QStringLiteral("QPushButton { background: #16A34A; color: white; font-weight: 600; }"));
    start->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_password, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    layout->addLayout(buttons);
    placeCard();
}

// Blocks until the dialog closes. An empty string means it was accepted without a password, so
// callers must test the optional itself and not the text.
std::optional<QString> CoPilotStartDialog::ask(QWidget* parent)
{
    CoPilotStartDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_password->text();
}

AddKeywordDialog::AddKeywordDialog(QWidget* parent) : CardDialog(QStringLiteral("addKeyword"), 320, 300, parent)
{
    setWindowTitle(QStringLiteral("Add Keyword"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Add Keyword"), card());
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    layout->addWidget(title);
    m_field = new QLineEdit(card());
    m_field->setObjectName(QStringLiteral("keywordField"));
    m_field->setPlaceholderText(QStringLiteral("Enter keyword..."));
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card());
    auto* add = new QPushButton(QStringLiteral("Add"), card());
    add->setStyleSheet(QStringLiteral("QPushButton { background: #7C3AED; color: white; font-weight: 600; }"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    placeCard();
}

void AddKeywordDialog::showEvent(QShowEvent* event)
{
    CardDialog::showEvent(event);
    m_field->setFocus(); // focused on opening
}

} // namespace orbek
