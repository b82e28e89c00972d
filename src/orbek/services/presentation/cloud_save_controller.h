#pragma once

#include "models/service.h"
#include "orbek/services/presentation/document_settings.h"
#include "orbek/services/presentation/schedule_timeline.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbek {

class CloudState;
class PresentationSession;

// The dialogs of a cloud save, provided by the screen (tests answer at once).
struct CloudSaveUi
{
    using Destinations = std::vector<CloudDestination>;
    // Multi-choice (an owner or admin somewhere) or single choice; none when dismissed.
    std::function<void(bool multi, std::function<void(std::optional<Destinations>)> done)> chooseDestinations;
    std::function<void(const Destinations& destinations, std::function<void(std::optional<ScheduleResult>)> done)>
        chooseSchedule;
    // A toast: success or failure and its text.
    std::function<void(bool success, const QString& message)> notify;
};

// One cloud destination chip of the keynote panel.
struct DestinationChip
{
    enum class State
    {
        saved,    // green
        modified, // orange: changed since the last cloud save
        notYours, // red: the signed-in user has no access to that organisation
    };
    QString label;
    State state = State::saved;

    bool operator==(const DestinationChip&) const = default;
};

// Saves the open document to the cloud, one service program per destination (an organisation as a
// whole or one of its branches), records the link in the document, and checks the link and the
// schedule when a document loads. State shown by the keynote panel: the chips and the button.
class CloudSaveController : public QObject
{
    Q_OBJECT
public:
    // "orgId:branchId", or "orgId:__org__" for the organisation as a whole.
    static QString destinationKey(const CloudDestination& destination);
    static CloudDestination destinationFromKey(const QString& key);
    static Json destinationsToJson(const std::vector<CloudDestination>& destinations);

    // ---- what the panel shows
    bool isSaving() const { return m_isSaving; }
    // The button is there for a document file while a user is signed in.
    bool showsButton() const;
    QString buttonLabel() const;
    bool buttonEnabled() const;
    std::vector<DestinationChip> chips() const;
    // Whether the destination dialog lets several be chosen: owner or admin of some organisation.
    bool multiDestination() const;

    // ---- the save
    // The cloud button: asks for destinations and a schedule unless the document is linked, then
    // saves. Nothing without a signed-in user or a document file, or while a save runs.
    void saveToCloud(const CloudSaveUi& ui);
    // Saves the payload's plan, the schedule and the tree to every destination in turn and
    // records the outcome. The document counts as saved only when every destination was.
    void performCloudSave(Json payload, std::vector<CloudDestination> destinations, bool wasLinked,
                          const CloudSaveUi& ui);

    // ---- checks at load
    // Drops the link (in the tab and the file) when its cloud program no longer exists.
    void verifyCloudServiceExists();
    // Whether the planned schedule overlaps another loaded cloud program.
    void checkServiceConflict();

    // The organisation's services of a month (local time), for the schedule dialog; empty on
    // failure.
    QFuture<QList<models::Service>> fetchMonth(const QDate& month, const CloudDestination& destination) const;

signals:
    void stateChanged();
    // After a save: how many destinations were saved out of how many.
    void saveFinished(int saved, int total);

private:
    friend class PresentationSession; // builds it
    explicit CloudSaveController(PresentationSession& session);

    struct SaveRun;
    void saveNext(std::shared_ptr<SaveRun> run);
    void finishSave(std::shared_ptr<SaveRun> run);
    void persistLink(std::shared_ptr<SaveRun> run);
    void setSaving(bool saving);
    void onLoaded();
    void restoreNotesLink();
    void removeLinkFromFile();
    CloudState* cloud() const;

    PresentationSession& m_session;
    bool m_isSaving = false;
    bool m_isAsking = false; // a destination or schedule dialog is open
    bool m_loadChecked = false;
};

} // namespace orbek
