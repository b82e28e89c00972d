#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTextEdit;

namespace orbek {

// The emoji picker: a transparent layer over the whole window holding a 300 px card under the
// anchor; a click on the layer closes it, a click on an emoji hands it over and closes it.
class EmojiPicker : public QWidget
{
    Q_OBJECT
public:
    struct Category
    {
        QString name;
        QStringList emoji; // one code point each
    };
    // Five categories of twelve, "Worship" first.
    static QList<Category> table();

    // Opens over anchor's window; `chosen` gets the emoji.
    static EmojiPicker* open(QWidget* anchor, std::function<void(const QString&)> chosen);

    const QString& category() const { return m_category; }
    void selectCategory(const QString& name);
    QWidget* card() const { return m_card; }
    // The card's left edge for an anchor's bottom-left x in a window of the given width.
    static int cardLeft(int anchorX, int windowWidth);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    EmojiPicker(QWidget* window, QPoint anchorBottomLeft, std::function<void(const QString&)> chosen);
    void rebuildGrid();

    std::function<void(const QString&)> m_chosen;
    QString m_category = QStringLiteral("Worship");
    QWidget* m_card;
    QWidget* m_tabs;
    QWidget* m_grid;
};

// A modal card centred over the window it dims (black at 54 %); a click on the dimmed area closes
// it like "Cancel". The card is at most cardWidth wide and maxCardHeight high.
class CardDialog : public QDialog
{
    Q_OBJECT
public:
    CardDialog(const QString& name, int cardWidth, int maxCardHeight, QWidget* parent = nullptr);
    QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The card's height at a width, before the limit; by default what its layout asks for.
    virtual int cardHeight(int width) const;
    void placeCard();

private:
    QWidget* m_card;
    int m_cardWidth;
    int m_maxCardHeight;
};

// One reference and its verse text, with "Copy" and "Paste to Notes": a card 420 wide, at most
// 380 high, the verse scrolling when longer.
class ScripturePopup : public CardDialog
{
    Q_OBJECT
public:
    ScripturePopup(const QString& label, const QString& text, std::function<void(const QString&)> paste,
                   QWidget* parent = nullptr);

protected:
    int cardHeight(int width) const override;

private:
    QString m_text;
    QTextEdit* m_body;
};

// "Start Co-Pilot": an optional password, typed hidden. Returns the text on "Start" or Enter, none
// when cancelled or closed any other way.
class CoPilotStartDialog : public CardDialog
{
    Q_OBJECT
public:
    explicit CoPilotStartDialog(QWidget* parent = nullptr);
    QLineEdit* passwordField() const { return m_password; }
    static std::optional<QString> ask(QWidget* parent);

private:
    QLineEdit* m_password;
};

// "Add Keyword": one field; the text on "Add" or Enter, none on "Cancel" or a click outside.
class AddKeywordDialog : public CardDialog
{
    Q_OBJECT
public:
    explicit AddKeywordDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field;
};

} // namespace orbek
