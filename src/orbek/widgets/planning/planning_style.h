#pragma once

#include "orbek/models/cloud_user.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

class QLabel;
class QMimeData;
class QToolButton;
class QWidget;

namespace orbek::planning_style {

// Drag payloads of the planning tab: a member of the users panel, and a row being reordered
// ("<list name>:<index>").
inline constexpr const char* kUserMime = "application/x-orbek-cloud-user";
inline constexpr const char* kRowMime = "application/x-orbek-plan-row";

// The user ids a drag carries; none when it is no member drag.
QString userIdOf(const QMimeData* mime);
QMimeData* userMime(const CloudUser& user);

// "AB" for "Ann Bell"; "?" for an empty name.
QString initials(const QString& fullName);
// The full name of a member, "?" when the id is not among them.
QString nameOf(const QList<CloudUser>& users, const QString& userId);
// A round avatar with the initials.
QLabel* avatar(const QString& fullName, int size, QWidget* parent);
// Line icons of the planning tab (24-unit grid, drawn in the given colour).
enum class PlanIcon
{
    bell,
    clock,
    copy,
    close,
    star,
    starFilled,
    send,
    computer,
    cloud,
};
QIcon icon(PlanIcon which, const QColor& colour, int size = 16);
// A flat grey icon button of a card (delete, duplicate) with its tooltip and a pointing hand.
QToolButton* iconButton(PlanIcon which, const QString& tip, QWidget* parent);

// Shows the widget's tooltip after `delayMs` of hovering (instead of the style's own delay).
void tooltipAfter(QWidget* widget, int delayMs = 500);

// The object name framed cards carry, so that their style reaches no child widget.
inline constexpr const char* kCardName = "planCard";
// A framed card: grey border, green while an acceptable member hovers, lighter when full.
QString cardStyle(bool hovering, bool full = false);
// The dim centred text of an empty list.
QLabel* dimText(const QString& text, QWidget* parent);

} // namespace orbek::planning_style
