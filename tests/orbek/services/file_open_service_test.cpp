/*
 * Runs the service on a real loopback socket and checks what a message does to the tabs of a
 * UiState. A Listener starts the service, a test sends a path through sendToRunningInstance or as
 * raw bytes, and then lets the event loop run until the state changes. A new UiState already has
 * one tab, so an opened document makes two and a refused one leaves one.
 */
#include "orbek/services/file_open_service.h"
#include "orbek/services/ui_state.h"
#include "support/temp_env.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

struct Listener
{
    UiState state;
    // Port 0 lets the system pick a free port, which serverPort() then reports. The service is
    // given a pointer to state, so state is declared before it and destroyed after it.
    FileOpenService service{0, &state};
    QTemporaryDir dir;

    Listener()
    {
        service.startListening();
        EXPECT_TRUE(service.isListening());
        EXPECT_NE(service.serverPort(), 0);
    }

    QString makeDoc(const QString& name)
    {
        const QString path = dir.filePath(name);
        test::writeFile(path, "{}");
        return path;
    }

    // Sends raw bytes in the given chunks, as a peer would, then closes.
    void sendRaw(const QList<QByteArray>& chunks)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.serverPort());
        ASSERT_TRUE(socket.waitForConnected(2000));
        for (const QByteArray& chunk : chunks) {
            socket.write(chunk);
            socket.flush();
            // The wait runs the event loop between chunks, so the service can read one before the
            // next is written.
            QTest::qWait(30);
        }
        socket.disconnectFromHost();
        QTest::qWait(100);
    }

    bool waitForTabs(int count)
    {
        return QTest::qWaitFor([&] { return state.tabs().size() == count; }, 3000);
    }
};

} // namespace

TEST(FileOpenService, ForwardedPathOpensATabAndASecondForwardFocusesIt)
{
    Listener l;
    const QString path = l.makeDoc("Sunday.zps");
    ASSERT_TRUE(FileOpenService::sendToRunningInstance(path, l.service.serverPort()));
    ASSERT_TRUE(l.waitForTabs(2));
    EXPECT_EQ(l.state.tabs().at(1).id, "present_" + path);
    EXPECT_EQ(l.state.tabs().at(1).title, "Sunday");
    EXPECT_EQ(l.state.tabs().at(1).type, TabType::presentation);
    EXPECT_EQ(l.state.selectedServicePath(), path);

    // Focus goes back to the first tab, so that index 1 can come only from the second forward.
    l.state.setFocusedIndex(0);
    ASSERT_TRUE(FileOpenService::sendToRunningInstance(path, l.service.serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.state.focusedIndex() == 1; }, 3000));
    EXPECT_EQ(l.state.tabs().size(), 2);
}

TEST(FileOpenService, ForwardedTextIsTrimmedAndMayArriveInPieces)
{
    Listener l;
    const QString path = l.makeDoc("Sermon.zp_notes");
    const QByteArray bytes = ("  " + path + "\r\n").toUtf8();
    // Seven bytes are the two blanks and the first five characters of the path, so the cut falls
    // inside the path.
    l.sendRaw({bytes.left(7), bytes.mid(7)});
    ASSERT_TRUE(l.waitForTabs(2));
    EXPECT_EQ(l.state.tabs().at(1).id, "notes_" + path);
    EXPECT_EQ(l.state.tabs().at(1).type, TabType::notesPresentation);
}

TEST(FileOpenService, RefusesWhatIsNoDocumentPath)
{
    Listener l;
    QSignalSpy failures(&l.service, &FileOpenService::openFailed);
    const QString text = l.makeDoc("notes.txt");
    l.makeDoc("rel.zps");
    // In order: nothing, blanks, an existing file with another extension, a relative name, bytes
    // that are not valid UTF-8, and a directory.
    const QList<QByteArray> messages{
        "", "   \n", text.toUtf8(), "rel.zps", QByteArray("\xff\xfe/x.zps", 8), l.dir.path().toUtf8() + "/"};
    for (const QByteArray& message : messages)
        l.sendRaw({message});
    // A refusal gives no signal to wait for, so the test waits a fixed time before it checks that
    // nothing changed.
    QTest::qWait(200);
    EXPECT_EQ(l.state.tabs().size(), 1);
    EXPECT_EQ(failures.count(), 0); // not a document path at all: nothing to tell the user
}

// A document double-clicked while the program runs, but gone by the time it arrives (or named
// wrongly), is reported rather than dropped.
TEST(FileOpenService, AForwardedDocumentThatDoesNotExistIsReported)
{
    Listener l;
    QSignalSpy failures(&l.service, &FileOpenService::openFailed);
    const QString missing = l.dir.filePath("Easter Sunday.zps");
    ASSERT_TRUE(FileOpenService::sendToRunningInstance(missing, l.service.serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, 3000));
    const QString message = failures.at(0).at(0).toString();
    EXPECT_TRUE(message.contains("“Easter Sunday.zps” could not be found")) << message.toStdString();
    EXPECT_FALSE(message.contains(l.dir.path())); // the full path is for the log
    EXPECT_EQ(l.state.tabs().size(), 1);

    // The same goes for the document named on the command line.
    l.service.openDocument(l.dir.filePath("Gone.zpn"));
    // openDocument reports before it returns, so no wait is needed here.
    ASSERT_EQ(failures.count(), 2);
    EXPECT_TRUE(failures.at(1).at(0).toString().contains("“Gone.zpn”"));
    const QString present = l.makeDoc("Here.zps");
    l.service.openDocument(present);
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(l.state.tabs().size(), 2);
}

TEST(FileOpenService, SendFailsWhenNobodyListens)
{
    quint16 port = 0;
    {
        // The listener is destroyed at the end of this block, which leaves a port number that was
        // in use a moment ago and now has no listener.
        Listener l;
        port = l.service.serverPort();
    }
    EXPECT_FALSE(FileOpenService::sendToRunningInstance("/x.zps", port));
}

TEST(FileOpenService, BusyPortLeavesTheServiceWithoutListener)
{
    Listener first;
    // The second service asks for the very port the first one holds.
    FileOpenService second(first.service.serverPort(), &first.state);
    second.startListening();
    EXPECT_FALSE(second.isListening());
}

TEST(FileOpenService, OpenFileInTabIgnoresMissingFiles)
{
    UiState state;
    FileOpenService::openFileInTab("/nowhere/at/all.zps", state);
    EXPECT_EQ(state.tabs().size(), 1);
    EXPECT_FALSE(state.selectedServicePath());
}
