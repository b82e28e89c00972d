#pragma once

#include "orbek/widgets/shell/shell_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace orbek {

class CloudState;
class MainMenuBar;
class UpdateService;

// A 46 × 32 caption button: grey icon on nothing, and on hover a filled box (the hover colour with
// a white icon, or a dark grey).
class WindowButton : public QWidget
{
    Q_OBJECT
public:
    WindowButton(ShellIcon icon, int iconSize, std::optional<QRgb> hoverColour, QWidget* parent = nullptr);

    void setIcon(ShellIcon icon, int iconSize);
    ShellIcon icon() const { return m_icon; }
    bool isHovered() const { return m_hovered; }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ShellIcon m_icon;
    int m_iconSize;
    std::optional<QRgb> m_hoverColour;
    bool m_hovered = false;
};

// The purple chip that offers a newer release, with the download's progress while it runs.
class UpdateBadge : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBadge(UpdateService& updates, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    UpdateService& m_updates;
    QTimer* m_spin;
    int m_spinAngle = 0;
};

// "Login" while signed out, else a round avatar with the user's initials.
class AccountChip : public QWidget
{
    Q_OBJECT
public:
    explicit AccountChip(CloudState& cloud, QWidget* parent = nullptr);

    // "Login", or the initials shown in the avatar.
    QString text() const;
    bool showsAvatar() const;

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    CloudState& m_cloud;
};

// The free part of the title bar: dragging it moves the window, a double click maximises or restores.
class WindowDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> m_manualDrag; // pointer offset inside the window, when the system cannot move it
};

// The window's own title bar, 32 high: menus, drag area, update badge, account chip, and the
// minimise, maximise/restore and close buttons.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    TitleBar(MainMenuBar* menus, UpdateService& updates, CloudState& cloud, QWidget* parent = nullptr);

    MainMenuBar* menus() const { return m_menus; }
    AccountChip* accountChip() const { return m_account; }
    UpdateBadge* updateBadge() const { return m_badge; }
    WindowButton* maximiseButton() const { return m_maximise; }
    bool isMaximized() const { return m_isMaximized; }

    static void toggleMaximised(QWidget* window);

signals:
    void accountRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncMaximised();

    MainMenuBar* m_menus;
    UpdateBadge* m_badge;
    AccountChip* m_account;
    WindowButton* m_maximise;
    QPointer<QWidget> m_watchedWindow;
    bool m_isMaximized = false;
};

} // namespace orbek
