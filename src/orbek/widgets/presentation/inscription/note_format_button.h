#pragma once

#include <QColor>
#include <QPushButton>
#include <QVariantAnimation>

namespace orbek {

// A 28 x 28 button of the note toolbar with a 16 px glyph: a translucent purple background while
// active, dark grey while hovered (and enabled), none otherwise, the change fading over 120 ms. The
// glyph is very dim while disabled, light purple while active or hovered, grey otherwise.
class NoteFormatButton : public QPushButton
{
public:
    static constexpr int fadeMs = 120;

    NoteFormatButton(const QString& glyph, const QString& tooltip, bool active, bool disabled,
                     QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    // The background drawn now (it moves towards the target over fadeMs).
    QColor background() const { return m_background; }
    QColor targetBackground() const;
    QColor glyphColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fadeToTarget();

    bool m_active;
    bool m_hovered = false;
    QColor m_background;
    QVariantAnimation m_fade;
};

} // namespace orbek
