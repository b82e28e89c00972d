/*
 * Builds the songs library's message boxes, button looks and hand-drawn icons in code. The
 * confirmation, error and prompt dialogs share one path: baseDialog makes a modal dialog, the
 * function adds a title, content and a button row wired to accept or reject, and execOwned blocks
 * until the dialog closes and then deletes it. Callers of these three get a plain value or nothing
 * back, not a dialog pointer. showSpinner is the one part that keeps state between calls, in a
 * child object of the button.
 */
#include "orbek/widgets/songs/library_dialogs.h"

#include "orbek/utils/external_link.h"
#include "orbek/widgets/shell/dark_theme.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek::library_dialogs {

namespace {

QDialog* baseDialog(QWidget* parent, const QString& title, const QString& objectName)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // Deletion on close stays off because execOwned deletes the dialog itself once exec has
    // returned.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

QLabel* titleLabel(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

} // namespace

// The dialog must come from new, and the caller must not touch it or its children after this
// returns. exec runs a nested event loop, in which the parent can be destroyed and take the dialog
// along; the QPointer then turns null. Without that check the delete below would free the dialog a
// second time.
int execOwned(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    if (!guard)
        return QDialog::Rejected;
    delete guard.data();
    return result;
}

bool confirmDelete(QWidget* parent, const QString& title, const QString& text)
{
    QDialog* dialog = baseDialog(parent, title, QStringLiteral("confirmDeleteDialog"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(title, dialog));
    auto* message = new QLabel(text, dialog);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = outlineButton(QStringLiteral("Cancel"), dialog);
    QPushButton* remove = destructiveButton(QStringLiteral("Delete"), dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    // Makes Cancel the button that Enter presses unless the focus has moved to Delete, so a hasty
    // Enter deletes nothing.
    cancel->setDefault(true);
    return execOwned(dialog) == QDialog::Accepted;
}

void showError(QWidget* parent, const QString& message, const QString& title)
{
    QDialog* dialog = baseDialog(parent, title, QStringLiteral("errorDialog"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(title, dialog));
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = primaryButton(QStringLiteral("OK"), dialog);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    execOwned(dialog);
}

std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& hint)
{
    QDialog* dialog = baseDialog(parent, title, QStringLiteral("promptDialog"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(title, dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("promptField"));
    field->setPlaceholderText(hint);
    field->setFixedWidth(300);
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = outlineButton(QStringLiteral("Cancel"), dialog);
    QPushButton* create = primaryButton(QStringLiteral("Create"), dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(create, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    field->setFocus();
    std::optional<QString> result;
    // The text is copied while the dialog still exists, because execOwned deletes the field before
    // it returns. Only acceptance runs this, so Cancel, Escape or a vanished parent leave the
    // result without a value, whereas accepting an empty field gives an empty string. Callers have
    // to tell the two apart.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&result, field] { result = field->text(); });
    execOwned(dialog);
    return result;
}

bool openLink(const QString& link)
{
    const std::optional<QUrl> url = external_link::openable(link);
    // The system is asked only when openable gave a URL; the result is also false when the system
    // reports that it could not open it.
    return url && QDesktopServices::openUrl(*url);
}

QPushButton* primaryButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #FAFAFA; color: #18181B; border-radius: 6px;"
                                         " padding: 6px 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: #3F3F46; color: #71717A; }"));
    return button;
}

QPushButton* outlineButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #FAFAFA; border: 1px solid"
                                         " #3F3F46; border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:disabled { color: #71717A; }"));
    return button;
}

QPushButton* destructiveButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 6px;"
                                         " padding: 6px 14px; font-weight: 600; }"));
    return button;
}

// The alpha affects the fill alone, since name() writes colours without alpha. kTeal with
// fillAlpha 40 and the other defaults gives a background of rgba(77,182,172,40), white text and a
// solid #4db6ac border with radius 10. The arg calls must keep the order of the markers, as each
// fills the lowest numbers still left.
QString pillStyle(QColor color, int fillAlpha, QColor text, int radius)
{
    QColor fill = color;
    fill.setAlpha(fillAlpha);
    return QStringLiteral("background: rgba(%1,%2,%3,%4); color: %5; border: 1px solid %6; border-radius: %7px;"
                          " padding: 2px 8px;")
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alpha())
        .arg(text.name(), color.name())
        .arg(radius);
}

QIcon fieldIcon(FieldIcon kind)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case FieldIcon::search:
        p.setPen(QPen(QColor(DarkTheme::mutedText), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(6, 6, 15, 15));
        p.drawLine(QPointF(19, 19), QPointF(26, 26));
        break;
    case FieldIcon::youtube: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFFF0000));
        p.drawRoundedRect(QRectF(3, 8, 26, 17), 5, 5);
        QPainterPath play;
        play.moveTo(13, 12);
        play.lineTo(21, 16.5);
        play.lineTo(13, 21);
        play.closeSubpath();
        p.fillPath(play, Qt::white);
        break;
    }
    case FieldIcon::spotify:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF1DB954));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            // Each step moves the arc 4 down and narrows it around the same centre, x = 16: left
            // edges 6, 8.2 and 10.4 with widths 20, 15.6 and 11.2. Qt counts arc angles in
            // sixteenths of a degree, so each arc runs from 40 to 140 degrees, evenly across the
            // top.
            const qreal inset = 8 + 2.2 * i;
            p.drawArc(QRectF(inset - 2, 11 + 4 * i, 36 - 2 * inset, 14), 40 * 16, 100 * 16);
        }
        break;
    }
    return QIcon(pixmap);
}

namespace {

// Positive angles run counterclockwise in Qt, so the minus makes a growing turn rotate clockwise:
// a turn of 0.25 starts the arc at -90 degrees. The arc covers 270 degrees, and the gap left over
// makes the rotation visible.
QIcon spinnerFrame(qreal turn, QColor colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(5, 5, 22, 22), int(-turn * 360 * 16), 270 * 16);
    return QIcon(pixmap);
}

} // namespace

// The named animation, a direct child of the button, is the only record that a spinner runs, so a
// call may be repeated in either state.
void showSpinner(QPushButton* button, bool busy, const QString& idleText)
{
    const QString name = QStringLiteral("buttonSpinner");
    auto* spin = button->findChild<QVariantAnimation*>(name, Qt::FindDirectChildrenOnly);
    button->setEnabled(!busy);
    if (!busy) {
        // Deleting the animation ends its callbacks, which would otherwise set a new icon after
        // the one cleared here. When no spinner ran, the pointer is null and delete does nothing.
        delete spin;
        button->setIcon(QIcon());
        button->setText(idleText);
        return;
    }
    button->setText(QString());
    if (spin)
        return;
    spin = new QVariantAnimation(button);
    spin->setObjectName(name);
    spin->setStartValue(0.0);
    spin->setEndValue(1.0);
    spin->setDuration(900);
    // A count of -1 repeats without end, until the animation is deleted here or together with the
    // button that owns it.
    spin->setLoopCount(-1);
    // The button is disabled while busy: the spinner takes the light grey of disabled text.
    const QColor colour(0xFFD4D4D8);
    QObject::connect(spin, &QVariantAnimation::valueChanged, button, [button, colour](const QVariant& value) {
        button->setIcon(spinnerFrame(value.toReal(), colour));
    });
    button->setIcon(spinnerFrame(0, colour));
    spin->start();
}

} // namespace orbek::library_dialogs
