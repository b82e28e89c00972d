#pragma once
// A presentation session over keynotes read as a cloud service, whose environment sends slides live
// to a projector state with its preferences in a temporary folder.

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
    // Reads the keynotes (JSON text) and opens the item.
    void openSession(const char* keynotes, const QString& itemId)
    {
        session.init();
        session.folders() = KeynotesJson::read(Json::parse(keynotes), KeynoteSource::cloudService).folders;
        session.openItem(itemId);
        canvas = &session.canvas();
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.projector = projector.get()}};
    ArtboardCanvas* canvas = nullptr;
};

} // namespace orbek::test
