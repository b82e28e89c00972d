// The mirrored OBS state of ObsWebSocketService: the initial fetch, the events, the status poll, the
// screenshot loop, the volume meters and the commands.
#include "common/clock.h"
#include "common/log_categories.h"
#include "orbek/services/obs_websocket_service.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orbek {

namespace {

// Builds the body of a request that takes one name: nameData("sceneName", "Intro") gives
// {"sceneName": "Intro"}. The double braces matter, since they make an object with one key.
Json nameData(const char* key, const QString& value)
{
    return Json{{key, json::toStd(value)}};
}

// "01:02:03.456" -> "01:02:03"; the fraction OBS adds is not shown.
QString wholeSeconds(const QString& timecode)
{
    // A timecode without a dot is returned whole.
    const qsizetype dot = timecode.indexOf(u'.');
    return dot < 0 ? timecode : timecode.left(dot);
}

ObsSceneItem sceneItemFrom(const Json& item)
{
    // A row that is not an object throws here, and the caller then keeps its old list instead of
    // storing part of a new one.
    json::expectObject(item, "sceneItems");
    ObsSceneItem entry;
    entry.sceneItemId = json::readInt(item, "sceneItemId", 0);
    entry.sourceName = json::readString(item, "sourceName");
    entry.sourceType = json::readString(item, "sourceType");
    entry.inputKind = json::readString(item, "inputKind");
    entry.isGroup = json::readBool(item, "isGroup", false);
    // An answer without this field counts the item as visible.
    entry.sceneItemEnabled = json::readBool(item, "sceneItemEnabled", true);
    entry.sceneItemIndex = json::readInt(item, "sceneItemIndex", 0);
    return entry;
}

// "imageData" of a screenshot answer, without the data-URI prefix OBS puts before the Base64.
std::optional<QByteArray> decodeScreenshot(const Json& data)
{
    const QString imageData = json::readString(data, "imageData");
    // An answer without a picture gives no value rather than empty bytes, so the caller can keep
    // the picture it has.
    if (imageData.isEmpty())
        return std::nullopt;
    // Base64 has no comma, so the last one must end the prefix: "data:image/jpg;base64,AAEC"
    // leaves "AAEC", which decodes to the bytes 0, 1, 2. Text without a comma is taken as plain
    // Base64.
    const qsizetype comma = imageData.lastIndexOf(u',');
    const QString base64 = comma < 0 ? imageData : imageData.mid(comma + 1);
    return QByteArray::fromBase64(base64.toLatin1());
}

void logFailure(const char* line, const QString& error)
{
    qCWarning(lcObs).noquote() << line + error;
}

} // namespace

// --- initial fetch ---

void ObsWebSocketService::fetchInitialState()
{
    // dropConnection() raises the generation and then fails the pending requests, which runs their
    // callbacks. Comparing with the number taken here ends the chain at that point, so it cannot
    // go on asking over a later connection.
    const quint64 generation = m_connectionGeneration;
    auto alive = [this, generation] { return generation == m_connectionGeneration; };
    // Each step runs after the one before has finished, whatever its outcome.
    fetchScenes([this, alive] {
        if (!alive())
            return;
        // The sources are those of m_currentScene, which the step before has just filled.
        fetchSceneSources([this, alive] {
            if (!alive())
                return;
            pollStreamRecordStatus([this, alive] {
                if (!alive())
                    return;
                fetchStudioMode([this, alive] {
                    if (!alive())
                        return;
                    fetchTransitions([this, alive] {
                        if (!alive())
                            return;
                        // This step takes up to two further requests per input, which would hold
                        // up any step placed behind it.
                        fetchAudioInputs([] {});
                    });
                });
            });
        });
    });
}

void ObsWebSocketService::fetchScenes(std::function<void()> then)
{
    request(QStringLiteral("GetSceneList"), std::nullopt, [this, then](const ObsResult& r) {
        // The answer is read into locals and stored at the end, so an exception on a malformed
        // entry leaves the old mirror as it was. then() stands after the try block and runs on
        // failure too; without that the initial fetch would stop here.
        try {
            if (!r.ok)
                throw std::runtime_error(r.error.toStdString());
            QStringList names;
            if (const Json* scenes = json::findArray(r.data, "scenes")) {
                for (const Json& scene : *scenes) {
                    json::expectObject(scene, "scenes");
                    const QString name = json::readString(scene, "sceneName");
                    if (!name.isEmpty())
                        names.append(name);
                }
            }
            // OBS lists scenes bottom-up; its own scene list shows them top-down.
            std::reverse(names.begin(), names.end());
            const QString current = json::readString(r.data, "currentProgramSceneName");
            const QString preview = json::readString(r.data, "currentPreviewSceneName");
            m_scenes = names;
            // Compared before the old name is overwritten. A refetch that finds the same program
            // scene emits changed() but not currentSceneChanged().
            const bool sceneChanged = current != m_currentScene;
            m_currentScene = current;
            m_previewScene = preview;
            emit changed();
            if (sceneChanged)
                emit currentSceneChanged(m_currentScene);
        } catch (const std::exception& e) {
            logFailure("[OBS WS] Error fetching scenes: ", QString::fromUtf8(e.what()));
        }
        then();
    });
}

void ObsWebSocketService::fetchSceneSources(std::function<void()> then)
{
    // With no program scene there is nothing to ask for; then() still runs, so a waiting chain
    // moves on.
    if (m_currentScene.isEmpty()) {
        then();
        return;
    }
    const quint64 generation = m_connectionGeneration;
    request(QStringLiteral("GetSceneItemList"), nameData("sceneName", m_currentScene),
            [this, then, generation](const ObsResult& r) {
                try {
                    if (!r.ok)
                        throw std::runtime_error(r.error.toStdString());
                    QList<ObsSceneItem> items;
                    if (const Json* list = json::findArray(r.data, "sceneItems"))
                        for (const Json& item : *list)
                            items.append(sceneItemFrom(item));
                    // An answer that belongs to an earlier connection must not overwrite the items
                    // of the present one.
                    if (generation == m_connectionGeneration) {
                        m_sceneItems = items;
                        emit changed();
                    }
                } catch (const std::exception& e) {
                    logFailure("[OBS WS] Error fetching sources: ", QString::fromUtf8(e.what()));
                }
                then();
            });
}

// A failure here is silent and keeps the mode known so far; the chain goes on through then()
// either way.
void ObsWebSocketService::fetchStudioMode(std::function<void()> then)
{
    request(QStringLiteral("GetStudioModeEnabled"), std::nullopt, [this, then](const ObsResult& r) {
        try {
            if (r.ok) {
                m_studioModeEnabled = json::readBool(r.data, "studioModeEnabled", false);
                emit changed();
            }
        } catch (const std::exception&) {
        }
        then();
    });
}

// Two requests in a row: the list with the current name, then the duration of the current
// transition. The second is sent even if the first failed, and then() waits for the second, so it
// runs once.
void ObsWebSocketService::fetchTransitions(std::function<void()> then)
{
    request(QStringLiteral("GetSceneTransitionList"), std::nullopt, [this, then](const ObsResult& r) {
        try {
            if (!r.ok)
                throw std::runtime_error(r.error.toStdString());
            QStringList names;
            if (const Json* list = json::findArray(r.data, "transitions")) {
                for (const Json& t : *list) {
                    json::expectObject(t, "transitions");
                    const QString name = json::readString(t, "transitionName");
                    if (!name.isEmpty())
                        names.append(name);
                }
            }
            const QString current = json::readString(r.data, "currentSceneTransitionName");
            m_transitions = names;
            m_currentTransition = current;
            emit changed();
        } catch (const std::exception& e) {
            logFailure("[OBS WS] Error fetching transitions: ", QString::fromUtf8(e.what()));
        }
        request(QStringLiteral("GetCurrentSceneTransition"), std::nullopt, [this, then](const ObsResult& r) {
            try {
                if (r.ok) {
                    // A transition of fixed length has no duration: it shows as the default.
                    m_transitionDuration = int(json::readInt(r.data, "transitionDuration", 300));
                    emit changed();
                }
            } catch (const std::exception&) {
            }
            then();
        });
    });
}

// Gets the list of inputs and hands it to fetchAudioInput(), which walks it and asks for volume
// and mute, one input after another.
void ObsWebSocketService::fetchAudioInputs(std::function<void()> then)
{
    const quint64 generation = m_connectionGeneration;
    request(QStringLiteral("GetInputList"), std::nullopt, [this, then, generation](const ObsResult& r) {
        try {
            if (!r.ok)
                throw std::runtime_error(r.error.toStdString());
            const Json* inputs = json::findArray(r.data, "inputs");
            // Cleared after a good answer has been read, so a refused request keeps the old list.
            // From here on the list fills up one input at a time.
            m_audioInputs.clear();
            fetchAudioInput(inputs ? *inputs : Json::array(), 0, generation, then);
            // The walk calls then() at its end; falling through would call it twice.
            return;
        } catch (const std::exception& e) {
            logFailure("[OBS WS] Error fetching audio inputs: ", QString::fromUtf8(e.what()));
        }
        then();
    });
}

// One step of an asynchronous loop: it handles inputs[index] and, once the answers are in, calls
// itself with index + 1. With three inputs it runs for 0, 1 and 2, and the call with 3 finds the
// end. Going one at a time keeps the order OBS gave and has at most one request of the walk open.
void ObsWebSocketService::fetchAudioInput(const Json& inputs, size_t index, quint64 generation,
                                          std::function<void()> then)
{
    // The connection has changed since the walk began, so it ends without changed() and without
    // further requests.
    if (generation != m_connectionGeneration) {
        then();
        return;
    }
    if (index >= inputs.size()) {
        // The walk tells the views once, when the list is complete, and not after each input.
        emit changed();
        then();
        return;
    }
    // inputs is captured by value although it arrives as a reference: the list it refers to may be
    // gone when the answers come, so each step carries its own copy.
    auto next = [this, inputs, index, generation, then] { fetchAudioInput(inputs, index + 1, generation, then); };
    // Filled across two answers, so it is shared by both callbacks and outlives this call.
    auto entry = std::make_shared<ObsAudioInput>();
    try {
        json::expectObject(inputs[index], "inputs");
        entry->inputName = json::readString(inputs[index], "inputName");
        entry->inputKind = json::readString(inputs[index], "inputKind");
    } catch (const std::exception&) {
        next();
        return;
    }
    // Inputs without audio refuse both requests and are left out.
    request(QStringLiteral("GetInputVolume"), nameData("inputName", entry->inputName),
            [this, entry, next, generation](const ObsResult& volume) {
                try {
                    if (!volume.ok)
                        throw std::runtime_error("no volume");
                    // Missing numbers read as silence: -100 dB and a factor of 0.
                    entry->inputVolumeDb = json::readDouble(volume.data, "inputVolumeDb", -100.0);
                    entry->inputVolumeMul = json::readDouble(volume.data, "inputVolumeMul", 0.0);
                } catch (const std::exception&) {
                    next();
                    return;
                }
                // Asked once the volume is known, so an input without one costs a single request.
                request(QStringLiteral("GetInputMute"), nameData("inputName", entry->inputName),
                        [this, entry, next, generation](const ObsResult& mute) {
                            try {
                                if (mute.ok) {
                                    entry->inputMuted = json::readBool(mute.data, "inputMuted", false);
                                    // The input enters the list after both answers, which keeps
                                    // half-filled entries out, and only if the connection is still
                                    // the one the walk began on.
                                    if (generation == m_connectionGeneration)
                                        m_audioInputs.append(*entry);
                                }
                            } catch (const std::exception&) {
                            }
                            next();
                        });
            });
}

// --- status poll ---

void ObsWebSocketService::startStatusPoll()
{
    // Deleting the token calls off a tick still due from an earlier start; otherwise two chains of
    // ticks would run side by side.
    delete m_statusPollToken.data();
    m_statusPollOutstanding = false;
    scheduleStatusPollTick();
}

void ObsWebSocketService::scheduleStatusPollTick()
{
    // The token is the context of the timer and the handle to stop it: startStatusPoll(),
    // disconnect() and clearMirrorOnDrop() delete it.
    auto* token = new QObject(this);
    m_statusPollToken = token;
    m_clock.singleShot(kStatusPollMs, token, [this, token] {
        // The pointer is cleared first, as scheduleStatusPollTick() stores a new token in it. The
        // old one goes by deleteLater() because its own timer callback is still running.
        m_statusPollToken.clear();
        token->deleteLater();
        // The next tick is set before polling, so the period does not depend on how long OBS takes
        // to answer.
        scheduleStatusPollTick();
        if (m_isConnected)
            pollStreamRecordStatus([] {});
    });
}

void ObsWebSocketService::pollStreamRecordStatus(std::function<void()> then)
{
    // A slow OBS would otherwise pile up polls that all write the same fields.
    if (m_statusPollOutstanding) {
        // The caller's chain goes on although nothing new was read; storing the status is left to
        // the poll under way.
        then();
        return;
    }
    m_statusPollOutstanding = true;
    const quint64 generation = m_connectionGeneration;
    request(QStringLiteral("GetStreamStatus"), std::nullopt, [this, generation, then](const ObsResult& stream) {
        try {
            // Both values are read before either is stored, so a malformed answer changes neither.
            // An answer from an earlier connection is passed over.
            if (stream.ok && generation == m_connectionGeneration) {
                const bool active = json::readBool(stream.data, "outputActive", false);
                const QString timecode =
                    wholeSeconds(json::readString(stream.data, "outputTimecode", QStringLiteral("00:00:00")));
                m_isStreaming = active;
                m_streamTimecode = timecode;
            }
        } catch (const std::exception&) {
        }
        // Sent whatever became of the stream status, so a failure there does not hide the
        // recording state.
        request(QStringLiteral("GetRecordStatus"), std::nullopt, [this, generation, then](const ObsResult& record) {
            try {
                if (record.ok && generation == m_connectionGeneration) {
                    const bool active = json::readBool(record.data, "outputActive", false);
                    const QString timecode =
                        wholeSeconds(json::readString(record.data, "outputTimecode", QStringLiteral("00:00:00")));
                    m_isRecording = active;
                    m_recordTimecode = timecode;
                }
            } catch (const std::exception&) {
            }
            // Reset on success and failure alike; left set, it would make later polls return
            // early. One changed() then covers both answers.
            m_statusPollOutstanding = false;
            emit changed();
            then();
        });
    });
}

// --- screenshots ---

void ObsWebSocketService::addScreenshotViewer(QObject* viewer)
{
    // A null viewer is ignored. Adding the same one twice has no effect, which also keeps
    // destroyed() from being connected twice.
    if (!viewer)
        return;
    for (const QPointer<QObject>& v : m_screenshotViewers)
        if (v == viewer)
            return;
    m_screenshotViewers.append(viewer);
    // A viewer that dies without being removed is taken off the list this way. The captured
    // pointer is compared but not dereferenced.
    QObject::connect(viewer, &QObject::destroyed, this, [this, viewer] { removeScreenshotViewer(viewer); });
    startScreenshotLoop();
}

void ObsWebSocketService::removeScreenshotViewer(QObject* viewer)
{
    // Qt clears a QPointer before destroyed() is emitted, so for a dying viewer the null test is
    // what finds the entry. The loop is not stopped here: its next pass sees an empty list and
    // ends.
    m_screenshotViewers.removeIf([viewer](const QPointer<QObject>& v) { return v.isNull() || v == viewer; });
}

void ObsWebSocketService::startScreenshotLoop()
{
    m_screenshotViewers.removeIf([](const QPointer<QObject>& v) { return v.isNull(); });
    // A loop starts only if none is running and the connection, the active flag and at least one
    // viewer are all there. A new viewer and a completed handshake both lead here, so either may
    // come last.
    if (m_screenshotLoopRunning || !m_screenshotLoopActive || !m_isConnected || m_screenshotViewers.isEmpty())
        return;
    m_screenshotLoopRunning = true;
    // The new number turns away a timer left from an earlier loop, as runScreenshotPass() compares
    // it first.
    runScreenshotPass(++m_screenshotLoopGeneration);
}

void ObsWebSocketService::runScreenshotPass(quint64 generation)
{
    if (generation != m_screenshotLoopGeneration)
        return;
    m_screenshotViewers.removeIf([](const QPointer<QObject>& v) { return v.isNull(); });
    // The loop ends here once it has lost its connection, its active flag or its last viewer.
    // Clearing the running flag is what lets startScreenshotLoop() start it again.
    if (!m_screenshotLoopActive || !m_isConnected || m_screenshotViewers.isEmpty()) {
        m_screenshotLoopRunning = false;
        return;
    }

    // Started before the requests, so the pause can allow for the time OBS needed.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto outstanding = std::make_shared<int>(0);
    auto finishPass = [this, generation, started] {
        emit changed();
        emit screenshotsChanged();
        // The next pass begins kScreenshotMinPassMs after this one began, but no sooner than
        // kScreenshotPauseMs after its end. If those were 1000 and 200, a pass of 300 ms would be
        // followed by a pause of 700 ms, and one of 950 ms by 200 ms, not 50.
        const int pause = std::max<int>(kScreenshotPauseMs, kScreenshotMinPassMs - int(started->elapsed()));
        m_clock.singleShot(pause, this, [this, generation] { runScreenshotPass(generation); });
    };
    const Json base = {{"imageFormat", "jpg"}, {"imageWidth", 192}, {"imageCompressionQuality", 25}};
    // The target is a pointer to member, so one lambda fills either picture. It may capture by
    // reference because it is used within this call alone; the answer callback runs later and
    // copies what it needs.
    auto screenshot = [&](const QString& source, std::optional<QByteArray> ObsWebSocketService::*target) {
        Json data = base;
        data["sourceName"] = json::toStd(source);
        ++*outstanding;
        request(QStringLiteral("GetSourceScreenshot"), data,
                [this, target, outstanding, finishPass](const ObsResult& r) {
                    try {
                        // A failed request or an answer without a picture keeps the previous
                        // picture.
                        if (r.ok)
                            if (std::optional<QByteArray> image = decodeScreenshot(r.data))
                                this->*target = std::move(image);
                    } catch (const std::exception&) {
                    }
                    // With two requests out the counter goes 2, 1, 0, so the second answer ends
                    // the pass, whichever picture it carries.
                    if (--*outstanding == 0)
                        finishPass();
                });
    };

    // Both pictures are asked for before either answer is awaited.
    const QString program = m_currentScene;
    const QString preview = m_previewScene;
    const bool studio = m_studioModeEnabled;
    // Outside studio mode no preview is requested, so an old picture would otherwise stay on view.
    if (!studio)
        m_previewScreenshot.reset();
    bool sent = false;
    if (!program.isEmpty()) {
        screenshot(program, &ObsWebSocketService::m_programScreenshot);
        sent = true;
    }
    if (studio && !preview.isEmpty()) {
        screenshot(preview, &ObsWebSocketService::m_previewScreenshot);
        sent = true;
    }
    // With no scene name known, no answer will come to call finishPass(), so a timer has to carry
    // the loop to the next pass.
    if (!sent)
        m_clock.singleShot(kScreenshotMinPassMs, this, [this, generation] { runScreenshotPass(generation); });
}

// --- events ---

void ObsWebSocketService::handleEvent(const Json& data)
{
    const QString type = json::readString(data, "eventType");
    const Json* eventData = json::findObject(data, "eventData");
    // Used when the event has no data, so that the branches below read their defaults. It is a
    // named local because d refers to it. An event type without a branch has no effect.
    const Json empty = Json::object();
    const Json& d = eventData ? *eventData : empty;

    if (type == u"CurrentProgramSceneChanged") {
        m_currentScene = json::readString(d, "sceneName");
        emit changed();
        emit currentSceneChanged(m_currentScene);
        // The items held so far belong to the scene that was just left.
        fetchSceneSources([] {});
    } else if (type == u"CurrentPreviewSceneChanged") {
        m_previewScene = json::readString(d, "sceneName");
        emit changed();
    } else if (type == u"SceneListChanged") {
        // The whole list is fetched again, which also brings its order and the current scene names
        // up to date.
        fetchScenes([] {});
    } else if (type == u"SceneItemEnableStateChanged") {
        fetchSceneSources([] {});
    } else if (type == u"StreamStateChanged") {
        // A missing flag reads as not streaming. The timecode is not touched here and follows with
        // the next status poll.
        m_isStreaming = json::readBool(d, "outputActive", false);
        emit changed();
    } else if (type == u"RecordStateChanged") {
        m_isRecording = json::readBool(d, "outputActive", false);
        emit changed();
    } else if (type == u"StudioModeStateChanged") {
        m_studioModeEnabled = json::readBool(d, "studioModeEnabled", false);
        emit changed();
    } else if (type == u"CurrentSceneTransitionChanged") {
        m_currentTransition = json::readString(d, "transitionName");
        emit changed();
    } else if (type == u"CurrentSceneTransitionDurationChanged") {
        m_transitionDuration = int(json::readInt(d, "transitionDuration", 300));
        emit changed();
    } else if (type == u"InputVolumeChanged") {
        const QString name = json::readString(d, "inputName");
        const double db = json::readDouble(d, "inputVolumeDb", -100.0);
        // An event for an input that the list does not hold changes no entry.
        for (ObsAudioInput& input : m_audioInputs)
            if (input.inputName == name)
                input.inputVolumeDb = db;
        emit changed();
    } else if (type == u"InputMuteStateChanged") {
        const QString name = json::readString(d, "inputName");
        const bool muted = json::readBool(d, "inputMuted", false);
        for (ObsAudioInput& input : m_audioInputs)
            if (input.inputName == name)
                input.inputMuted = muted;
        emit changed();
    } else if (type == u"InputVolumeMeters") {
        // No changed() here: handleVolumeMeters() sends its signals at a limited rate.
        handleVolumeMeters(d);
    }
}

void ObsWebSocketService::handleVolumeMeters(const Json& eventData)
{
    // Read the whole event first, so a malformed one stores nothing.
    QList<QPair<QString, double>> levels;
    if (const Json* inputs = json::findArray(eventData, "inputs")) {
        for (const Json& input : *inputs) {
            json::expectObject(input, "inputs");
            const QString name = json::readString(input, "inputName");
            // The level is the highest second value over the channels: [[0.1, 0.4, 0.5], [0.2,
            // 0.7, 0.9]] gives 0.7. Starting from 0.0 makes an input without channels read as
            // silent.
            double level = 0.0;
            if (const Json* channels = json::findArray(input, "inputLevelsMul")) {
                for (const Json& channel : *channels) {
                    // The exception is caught and logged in onMessage(), and the levels read so
                    // far are discarded with it.
                    if (!channel.is_array())
                        throw std::runtime_error("inputLevelsMul: a channel is not a list");
                    if (channel.size() < 2)
                        continue;
                    if (channel[1].is_null())
                        continue; // JSON's stand-in for a peak that is not a number
                    if (!channel[1].is_number())
                        throw std::runtime_error("inputLevelsMul: a peak is not a number");
                    const double peak = channel[1].get<double>();
                    if (peak > level) // NaN is never greater
                        level = peak;
                }
            }
            // Peaks above full scale are cut, so 1.3 is stored as 1.0. Levels are stored by name,
            // so an input without one is left out.
            if (!name.isEmpty())
                levels.append({name, std::clamp(level, 0.0, 1.0)});
        }
    }
    // Stored even while a signal is pending, so the views find the newest level when it fires.
    // Inputs not named in this event keep their last level.
    for (const auto& [name, level] : levels)
        m_audioLevels[name] = level;
    if (levels.isEmpty() || m_meterThrottlePending)
        return;
    // Meters arrive many times a second; views hear of them at most once per throttle period.
    m_meterThrottlePending = true;
    m_clock.singleShot(kMeterThrottleMs, this, [this] {
        // The flag falls before the signals go out, so the next meter event can start a new
        // period.
        m_meterThrottlePending = false;
        emit changed();
        emit audioLevelsChanged();
    });
}

void ObsWebSocketService::clearMirrorOnDrop()
{
    // Emits nothing itself; dropConnection() does so after it has failed the pending requests.
    m_scenes.clear();
    m_currentScene.clear();
    m_sceneItems.clear();
    m_isStreaming = false;
    m_isRecording = false;
    m_programScreenshot.reset();
    m_previewScreenshot.reset();
    // The screenshot loop is not cut off at once but finds this flag at its next pass and ends
    // there, unless handleIdentified() has set it again by then.
    m_screenshotLoopActive = false;
    // Stops the ticks until handleIdentified() starts them again. A poll lost with the connection
    // must not count as outstanding either, or it would block the first one after a reconnect.
    delete m_statusPollToken.data();
    m_statusPollOutstanding = false;
}

// --- commands ---

void ObsWebSocketService::command(const char* failureLine, const QString& requestType, const std::optional<Json>& data,
                                  std::function<void(const Json&)> onSuccess)
{
    // The mirror changes through onSuccess alone, so a refused command leaves it as it was.
    // failureLine is kept as a bare pointer until the answer comes, so callers must pass text that
    // lives that long, such as a literal. If onSuccess throws, that is logged under the same line.
    request(requestType, data, [this, failureLine, onSuccess](const ObsResult& r) {
        try {
            if (!r.ok)
                throw std::runtime_error(r.error.toStdString());
            onSuccess(r.data);
        } catch (const std::exception& e) {
            logFailure(failureLine, QString::fromUtf8(e.what()));
        }
    });
}

void ObsWebSocketService::switchScene(const QString& sceneName)
{
    command("[OBS WS] Error switching scene: ", QStringLiteral("SetCurrentProgramScene"),
            nameData("sceneName", sceneName), [this, sceneName](const Json&) {
                // The CurrentProgramSceneChanged event may have stored the name before this
                // answer; then currentSceneChanged() is not emitted again from here.
                const bool sceneChanged = m_currentScene != sceneName;
                m_currentScene = sceneName;
                emit changed();
                if (sceneChanged)
                    emit currentSceneChanged(m_currentScene);
                fetchSceneSources([] {});
            });
}

void ObsWebSocketService::switchPreviewScene(const QString& sceneName)
{
    command("[OBS WS] Error switching preview scene: ", QStringLiteral("SetCurrentPreviewScene"),
            nameData("sceneName", sceneName), [this, sceneName](const Json&) {
                // The scene items are not fetched, as m_sceneItems follows the program scene.
                m_previewScene = sceneName;
                emit changed();
            });
}

void ObsWebSocketService::toggleSourceVisibility(qint64 sceneItemId, bool enabled)
{
    // Item ids are unique within one scene only, so the request has to name the scene whose items
    // are mirrored.
    const Json data = {
        {"sceneName", json::toStd(m_currentScene)}, {"sceneItemId", sceneItemId}, {"sceneItemEnabled", enabled}};
    command("[OBS WS] Error toggling source: ", QStringLiteral("SetSceneItemEnabled"), data,
            [this, sceneItemId, enabled](const Json&) {
                for (ObsSceneItem& item : m_sceneItems)
                    if (item.sceneItemId == sceneItemId)
                        item.sceneItemEnabled = enabled;
                emit changed();
            });
}

void ObsWebSocketService::setInputVolume(const QString& inputName, double volumeDb)
{
    const Json data = {{"inputName", json::toStd(inputName)}, {"inputVolumeDb", volumeDb}};
    command("[OBS WS] Error setting volume: ", QStringLiteral("SetInputVolume"), data,
            [this, inputName, volumeDb](const Json&) {
                // The value sent is stored, since nothing is read from the answer.
                for (ObsAudioInput& input : m_audioInputs)
                    if (input.inputName == inputName)
                        input.inputVolumeDb = volumeDb;
                emit changed();
            });
}

void ObsWebSocketService::toggleInputMute(const QString& inputName)
{
    command("[OBS WS] Error toggling mute: ", QStringLiteral("ToggleInputMute"), nameData("inputName", inputName),
            [this, inputName](const Json& data) {
                // OBS does the flipping and reports the new state. Reading it from the answer,
                // instead of inverting the mirrored flag, gives the right result even if the
                // mirror was out of date.
                const bool muted = json::readBool(data, "inputMuted", false);
                for (ObsAudioInput& input : m_audioInputs)
                    if (input.inputName == inputName)
                        input.inputMuted = muted;
                emit changed();
            });
}

void ObsWebSocketService::triggerStudioTransition()
{
    // There is nothing to store on success: a change of the program scene arrives as an event.
    command("[OBS WS] Error triggering transition: ", QStringLiteral("TriggerStudioModeTransition"), std::nullopt,
            [](const Json&) {});
}

void ObsWebSocketService::setTransitionDuration(int milliseconds)
{
    command("[OBS WS] Error setting transition duration: ", QStringLiteral("SetCurrentSceneTransitionDuration"),
            Json{{"transitionDuration", milliseconds}}, [this, milliseconds](const Json&) {
                // Stored after OBS has accepted it, so a refused duration does not show.
                m_transitionDuration = milliseconds;
                emit changed();
            });
}

void ObsWebSocketService::setTransition(const QString& transitionName)
{
    command("[OBS WS] Error setting transition: ", QStringLiteral("SetCurrentSceneTransition"),
            nameData("transitionName", transitionName), [this, transitionName](const Json&) {
                m_currentTransition = transitionName;
                emit changed();
            });
}

void ObsWebSocketService::toggleStudioMode()
{
    // Worked out once from the mirror and kept with the request, so the answer stores what was
    // asked for even if an event changes m_studioModeEnabled meanwhile.
    const bool wanted = !m_studioModeEnabled;
    command("[OBS WS] Error toggling studio mode: ", QStringLiteral("SetStudioModeEnabled"),
            Json{{"studioModeEnabled", wanted}}, [this, wanted](const Json&) {
                m_studioModeEnabled = wanted;
                emit changed();
            });
}

void ObsWebSocketService::toggleRecord()
{
    // The empty handler leaves m_isRecording alone; RecordStateChanged and the status poll set it.
    command("[OBS WS] Error toggling record: ", QStringLiteral("ToggleRecord"), std::nullopt, [](const Json&) {});
}

void ObsWebSocketService::toggleStream()
{
    // As with recording, m_isStreaming follows StreamStateChanged and the status poll, not this
    // answer.
    command("[OBS WS] Error toggling stream: ", QStringLiteral("ToggleStream"), std::nullopt, [](const Json&) {});
}

} // namespace orbek
