#pragma once
// A presentation session over keynotes read as a cloud service, its live controller sending to a
// projector state whose preferences live in a temporary folder.

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace orbek::test {

class LiveSessionFixture : public ::testing::Test
{
protected:
    // Reads the keynotes (JSON text), opens the item and gives the live controller the projector.
    void openSession(const char* keynotes, const QString& itemId)
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        projector = std::make_unique<ProjectorState>(*prefs);
        session.init();
        session.folders() = KeynotesJson::read(Json::parse(keynotes), KeynoteSource::cloudService).folders;
        session.openItem(itemId);
        canvas = &session.canvas();
        LiveSlideController::of(session).setProjector(projector.get());
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<ProjectorState> projector;
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{}};
    ArtboardCanvas* canvas = nullptr;
};

} // namespace orbek::test
