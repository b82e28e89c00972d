/*
 * Turns a service's start time and a count of people reached into the wording shown for reminders
 * and notifications. The functions keep no state: the day count from daysUntil is meant to be
 * passed into suggestions, which picks a message pair by how near the service is. The two result
 * texts share one pattern, with a fixed sentence for counts below one and a plural from two.
 */
#include "orbek/services/planning/reminder_text.h"

#include <QLocale>

namespace orbek::reminder_text {

int daysUntil(const QDateTime& start, const QDateTime& now)
{
    return int(now.secsTo(start) / 86400);
}

QStringList suggestions(int days, const QString& title, const QDateTime& start)
{
    const QString name = title.isEmpty() ? QStringLiteral("the program") : title;
    const QString n = QString::number(days);
    // The cases run in ascending order, so each tests only its upper bound: 3 days stops at the
    // third, 4 at the fourth, and 8 falls through to the dated pair. Reordering them would change
    // the wording.
    if (days <= 0)
        return {"Today is the day! " + name + " is happening today. Please be prepared and arrive on time.",
                "Reminder: " + name + " starts soon. Make sure you're ready!"};
    if (days == 1)
        return {name + " is tomorrow! Please prepare for your assigned role.",
                "Heads up! Only 1 day left before " + name + ". Be ready!"};
    if (days <= 3)
        return {"Only " + n + " days left before " + name + ". Please start preparing for your role.",
                "Friendly reminder: " + name + " is coming up in " + n + " days. Make sure you're ready!"};
    if (days <= 7)
        return {name + " is " + n + " days away. Please review your assigned songs and roles.",
                "Reminder: " + name + " is coming up next week. Start preparing!"};
    // Field order is fixed by the pattern, while the month name follows the default QLocale.
    const QString date = QLocale().toString(start, QStringLiteral("MMM d, yyyy"));
    return {"Reminder: " + name + " is scheduled in " + n + " days. Please mark your calendar.",
            "Advance notice: " + name + " is coming up on " + date + ". Please prepare accordingly."};
}

QString notifiedText(int count)
{
    if (count < 1)
        return QStringLiteral("No team members to notify");
    // The emoji is written as UTF-8 bytes, so it must go through fromUtf8.
    return QString::fromUtf8("\xF0\x9F\x94\x94 Notified ") + QString::number(count) + QStringLiteral(" team member") +
           (count >= 2 ? QStringLiteral("s") : QString());
}

QString remindedText(int count)
{
    if (count < 1)
        return QStringLiteral("No team members to remind");
    return QString::fromUtf8("\xF0\x9F\x94\x81 Reminder sent to ") + QString::number(count) +
           QStringLiteral(" team member") + (count >= 2 ? QStringLiteral("s") : QString());
}

} // namespace orbek::reminder_text
