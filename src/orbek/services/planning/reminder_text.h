#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orbek {

// The texts of the team notification and of the reminder dialog.
namespace reminder_text {

// Whole days from now to the start, cut towards zero (36 h ahead: 1; 50 h back: -2). Counted in
// elapsed time, so a clock change in between moves nothing.
int daysUntil(const QDateTime& start, const QDateTime& now);
// The two suggested reminder messages for that many days; an empty title reads "the program".
QStringList suggestions(int days, const QString& title, const QDateTime& start);
// "No team members to notify" / "🔔 Notified 3 team members".
QString notifiedText(int count);
// "No team members to remind" / "🔁 Reminder sent to 1 team member".
QString remindedText(int count);

} // namespace reminder_text

} // namespace orbek
