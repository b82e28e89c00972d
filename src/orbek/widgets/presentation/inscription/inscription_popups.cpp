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

QStringList codePoints(std::initializer_list<char32_t> points)
{
    QStringList out;
    for (char32_t p : points)
        out << QString::fromUcs4(&p, 1);
    return out;
}

const char* cardStyle = "background: #1C1C1F; border: 1px solid #3F3F46; border-radius: 10px;";

} // namespace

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

int EmojiPicker::cardLeft(int anchorX, int windowWidth)
{
    return std::max(10, std::min(anchorX, windowWidth - 310));
}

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
    new QGridLayout(m_grid);
    layout->addWidget(m_grid);
    rebuildGrid();
    m_card->setFixedWidth(300);
    m_card->adjustSize();
    m_card->move(cardLeft(anchorBottomLeft.x(), window->width()), anchorBottomLeft.y() + 4);
}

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
                auto chosen = m_chosen;
                close();
                if (chosen)
                    chosen(emoji);
            });
            grid->addWidget(cell, i / 7, i % 7);
        }
    }
}

void EmojiPicker::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        close();
}

ScripturePopup::ScripturePopup(const QString& label, const QString& text, std::function<void(const QString&)> paste,
                               QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_text(text)
{
    setObjectName(QStringLiteral("scripturePopup"));
    setWindowTitle(label);
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    if (QWidget* window = parent ? parent->window() : nullptr)
        setGeometry(window->geometry());
    else
        resize(800, 600);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("scriptureCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#scriptureCard { %1 } QLabel { color: #E4E4E7; }"
                                         "QPushButton { background: #27272A; color: #E4E4E7; border-radius: 6px; "
                                         "padding: 5px 12px; } QPushButton:hover { background: #3F3F46; }")
                              .arg(QLatin1String(cardStyle)));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("📖"), m_card));
    auto* title = new QLabel(label, m_card);
    title->setObjectName(QStringLiteral("scriptureLabel"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: #64B5F6; font-style: italic; font-weight: 600;"));
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), m_card);
    close->setObjectName(QStringLiteral("closeScripture"));
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #A1A1AA; padding: 2px; }"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    // The verse as plain text, "Segoe UI" 13 with a line height of 1.8, scrolling when long.
    auto* body = m_body = new QTextEdit(m_card);
    body->setObjectName(QStringLiteral("verseText"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: #E4E4E7; }"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(13);
    body->document()->setDefaultFont(font);
    body->setPlainText(text);
    QTextCursor all(body->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(180, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
    layout->addWidget(body, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copy"), m_card);
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_text);
        accept();
    });
    auto* pasteButton = new QPushButton(QStringLiteral("Paste to Notes"), m_card);
    connect(pasteButton, &QPushButton::clicked, this, [this, paste = std::move(paste)] {
        accept();
        if (paste)
            paste(QStringLiteral("\n") + m_text);
    });
    footer->addWidget(copy);
    footer->addWidget(pasteButton);
    layout->addLayout(footer);
    m_card->setGeometry(cardRect());
}

QRect ScripturePopup::cardRect() const
{
    const int width = std::min(420, std::max(200, this->width() - 20));
    // As high as the verse needs, at most 380 (the text scrolls beyond that).
    QTextDocument* document = m_body->document();
    document->setTextWidth(width - 28 - 8);
    const int chrome = m_card->layout()->sizeHint().height() - m_body->sizeHint().height();
    const int wanted = chrome + int(std::ceil(document->size().height())) + 8;
    const int height = std::min({380, std::max(120, this->height() - 20), wanted});
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ScripturePopup::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_card->setGeometry(cardRect());
}

void ScripturePopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138)); // 54 %
}

void ScripturePopup::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        reject(); // the dimmed area closes without action
}

CoPilotStartDialog::CoPilotStartDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Start Co-Pilot"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("📶 Start Co-Pilot"), this));
    layout->addWidget(new QLabel(QStringLiteral("Set a password (optional)"), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("coPilotPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_password->setPlaceholderText(QStringLiteral("Leave empty for no password"));
    layout->addWidget(m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* start = new QPushButton(QStringLiteral("Start"), this);
    start->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_password, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    layout->addLayout(buttons);
}

std::optional<QString> CoPilotStartDialog::ask(QWidget* parent)
{
    CoPilotStartDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_password->text();
}

AddKeywordDialog::AddKeywordDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Keyword"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Add Keyword"), this));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Enter keyword..."));
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    m_field->setFocus();
}

} // namespace orbek
