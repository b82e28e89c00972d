#pragma once

#include "models/service.h"
#include "orbek/services/presentation/document_settings.h"
#include "orbek/services/presentation/schedule_timeline.h"

#include <QDate>
#include <QList>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QLabel;
class QTimeEdit;

namespace orbek {

class CloudSaveController;
class PresentationSession;

// The day timeline: hour lines from 05:00 to 23:00 and the day's services as red blocks, the
// planned service as a purple block on top.
class ScheduleTimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit ScheduleTimelineView(QWidget* parent = nullptr);

    void setDay(const QList<models::Service>& services, const QTime& start, const QTime& end, const QString& title);
    // The blocks as drawn, services first, the planned one last.
    const std::vector<schedule_timeline::Block>& blocks() const { return m_blocks; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<schedule_timeline::Block> m_blocks;
};

// "Schedule Service": a month calendar with the destination's services, the start and end time,
// and the chosen day's timeline. Shown over the window; "Confirm & Save" gives the result.
class ScheduleDialog : public QWidget
{
    Q_OBJECT
public:
    ScheduleDialog(CloudSaveController& controller, const CloudDestination& destination, const QDate& date,
                   const QTime& start, const QTime& end, const QString& title, QWidget* parent = nullptr);

    // Loads the month of the planned date (today without one), then shows the dialog over the
    // anchor's window; done gets the result, or none when it is dismissed.
    static void open(PresentationSession& session, const std::vector<CloudDestination>& destinations, QWidget* anchor,
                     std::function<void(std::optional<ScheduleResult>)> done);

    QDate selectedDate() const { return m_date; }
    void selectDate(const QDate& date);
    QTime startTime() const { return m_start; }
    QTime endTime() const { return m_end; }
    // Picking a start moves the end to an hour later; picking an end changes only the end.
    void setStartTime(const QTime& start);
    void setEndTime(const QTime& end);
    // Loads the month's services, then shows the month.
    void showMonth(const QDate& month);
    void setMonthServices(const QDate& month, const QList<models::Service>& services);
    const QList<models::Service>& monthServices() const { return m_services; }
    ScheduleResult result() const { return ScheduleResult::from(m_date, m_start, m_end); }
    ScheduleTimelineView* timeline() const { return m_timeline; }
    QLabel* dayCount() const { return m_dayCount; }

signals:
    void confirmed(const ScheduleResult& result);
    void dismissed();

private:
    void refreshDay();
    void markCalendar();

    CloudSaveController& m_controller;
    CloudDestination m_destination;
    QDate m_date;
    QDate m_month;
    QTime m_start;
    QTime m_end;
    QString m_title;
    QList<models::Service> m_services;
    QLabel* m_monthLabel = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QTimeEdit* m_startEdit = nullptr;
    QTimeEdit* m_endEdit = nullptr;
    QLabel* m_dayTitle = nullptr;
    QLabel* m_dayCount = nullptr;
    ScheduleTimelineView* m_timeline = nullptr;
    bool m_updating = false;
};

} // namespace orbek
