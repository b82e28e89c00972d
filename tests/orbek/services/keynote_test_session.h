#pragma once

// Shared by the keynote tests: a presentation session over a document written into a temporary
// folder, and waits for its saves.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "presentation_test_docs.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orbek::test {

class KeynoteSessionFixture
{
public:
    KeynoteSessionFixture() : prefs(dir.filePath("prefs.ini")) {}

    QString path(const QString& name) const { return dir.filePath(name); }

    PresentationSession::Environment environment()
    {
        PresentationSession::Environment env;
        env.uiState = &ui;
        env.prefs = &prefs;
        env.autoSaveDelayMs = 20;
        return env;
    }

    // Opens the document in a fresh session and waits for its load (and the write-back after it).
    std::unique_ptr<PresentationSession> open(const QString& file, bool notes = false)
    {
        return open(file, notes, environment());
    }

    std::unique_ptr<PresentationSession> open(const QString& file, bool notes, PresentationSession::Environment env)
    {
        auto session =
            std::make_unique<PresentationSession>(PresentationSource{file, std::nullopt, notes}, std::move(env));
        session->init();
        const bool loaded =
            QTest::qWaitFor([&] { return session->loadState() != PresentationSession::LoadState::loading; }, 10000);
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(waitIdle());
        return session;
    }

    // Until the pending auto-save has run and every document queue is idle.
    static bool settle(PresentationSession& session)
    {
        return QTest::qWaitFor([&] { return !session.autoSavePending(); }, 5000) && waitIdle();
    }

    static Json storedKeynotes(const QString& file) { return readDocument(file).payload.value("keynotes", Json()); }

    static std::vector<KeynoteFolder> storedTree(const QString& file)
    {
        return KeynotesJson::read(storedKeynotes(file), KeynoteSource::serviceDocument).folders;
    }

    QTemporaryDir dir;
    UiState ui;
    Prefs prefs;
};

inline QStringList itemNames(const KeynoteFolder& folder)
{
    QStringList names;
    for (const KeynoteItem& item : folder.items)
        names << item.name;
    return names;
}

inline QStringList folderNames(const std::vector<KeynoteFolder>& folders)
{
    QStringList names;
    for (const KeynoteFolder& folder : folders)
        names << folder.name;
    return names;
}

} // namespace orbek::test
