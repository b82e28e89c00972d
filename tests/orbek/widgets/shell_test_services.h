/*
 * Builds a set of real shell services around one temporary directory and hands them to a widget as
 * a ShellServices aggregate. Members without a dependency on the backend URL or network setup are
 * initialised in place; the constructor body creates the other four once the proxy and URL are
 * set. The aggregate is built from the members of this struct, so the struct must outlive the
 * widgets that use it.
 */
#pragma once
// The services of the main window's shell, each over its own temporary files, for widget tests.
// The backend address is a closed loopback port unless a test points it at its own server.

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/update_service.h"
#include "orbek/widgets/shell/shell_services.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/temp_env.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <memory>

namespace orbek::test {

struct ShellTestServices
{
    // Declared first, so it is destroyed last: the paths of prefs, root and fonts lie inside it.
    // Moving it below them would initialise them from an unconstructed directory.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    QString root = QDir(dir.path()).filePath("Documents/Zephane");
    BackendSettings settings{prefs};
    InMemorySessionStore sessions;
    QNetworkAccessManager network;
    // Held by pointer so that construction can wait until the constructor has stored the backend
    // URL.
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<CloudState> cloud;
    UiState ui;
    TabScreenFactory tabScreens;
    TopSheetState topSheet{prefs};
    MediaPanelState mediaPanel{prefs};
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<ProjectorState> projector;
    LocalStorageState storage{root};
    ArrangementService arrangements{prefs};
    CustomFontService fonts{prefs, dir.filePath("fonts")};
    FileOpenService fileOpen{0, &ui};
    QuitGate quit{ui};

    explicit ShellTestServices(const QString& backendUrl = QStringLiteral("http://127.0.0.1:1"))
    {
        // Bypasses a system proxy, which could otherwise intercept loopback requests.
        network.setProxy(QNetworkProxy::NoProxy);
        prefs.setString(BackendSettings::kUrlKey, backendUrl);
        client = std::make_unique<BackendClient>(settings, sessions, &network);
        cloud = std::make_unique<CloudState>(*client, prefs);
        updates = std::make_unique<UpdateService>(prefs, &network, dir.filePath("cache"));
        projector = std::make_unique<ProjectorState>(prefs);
    }

    ShellServices services()
    {
        return {ui,      tabScreens,   topSheet, mediaPanel, *updates, *cloud, *projector,
                storage, arrangements, fonts,    fileOpen,   quit,     prefs};
    }

    QString doc(const QString& relative) const { return QDir(root).filePath(relative); }
    // The default content is an empty JSON object, enough for tests that need just the file's
    // presence.
    void addDoc(const QString& relative, const QByteArray& bytes = "{}") { writeFile(doc(relative), bytes); }
};

} // namespace orbek::test
