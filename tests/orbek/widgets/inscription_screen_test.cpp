// The inscription tab on screen: typing a note, F1 on a passage makes a linked slide, editing the
// passage rewrites the slide, F2 sends it live; the toolbar, the footer and the pop-ups.
#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/utils/spell_checker.h"
#include "orbek/widgets/presentation/inscription/elided_lines.h"
#include "orbek/widgets/presentation/inscription/inscription_popups.h"
#include "orbek/widgets/presentation/inscription/inscription_screen.h"
#include "orbek/widgets/presentation/inscription/note_editor.h"
#include "orbek/widgets/presentation/inscription/note_format_button.h"
#include "orbek/widgets/presentation/slide_grid_model.h"
#include "orbek/widgets/presentation/slide_grid_panel.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/scripture/toggle_switch.h"
#include "orbek/widgets/shell/toast.h"
#include "support/live_session_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The sermon starts without slides, so tests that count slides start from zero. The song is there
// for the notice shown on items that cannot have an inscription.
constexpr const char* kKeynotes = R"json([
  {"id": "f1", "name": "Service", "items": [
    {"id": "sermon", "name": "Sunday Sermon", "type": "sermon", "slides": []},
    {"id": "song", "name": "Hymn", "type": "song", "songId": "s1", "slides": []}
  ]}
])json";

// The screen is a member of this derived class, so it is destroyed before the base fixture that
// provides the session it uses.
class InscriptionScreenTest : public test::LiveSessionFixture
{
protected:
    void SetUp() override
    {
        openSession(kKeynotes, "sermon");
        screen = std::make_unique<InscriptionScreen>(session);
        screen->resize(1000, 600);
        screen->show();
        // Tests read visibility, geometry and drawn pixels, which mean little until the window is
        // on screen. A failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    InscriptionController& ins() { return session.controller<InscriptionController>(); }
    NoteEditor* editor() { return screen->editor(); }

    // The first setPosition places the anchor and the second moves only the caret, so the caret
    // ends at "to". textCursor() returns a copy, hence the setTextCursor at the end.
    void select(int from, int to)
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
    }

    // Looked up by object name on each call, because the screen replaces its buttons when it
    // rebuilds. The result is null when there is no such button.
    QPushButton* button(const QString& name) { return screen->findChild<QPushButton*>(name); }

    std::unique_ptr<InscriptionScreen> screen;
};

} // namespace

TEST_F(InscriptionScreenTest, TypeSelectF1EditF2)
{
    // The slide grid beside the note, as the tab shows them.
    QWidget gridHost;
    // The grid shares the session with the screen but has no direct link to it, so a slide made in
    // the note can reach the grid only through the session.
    auto* grid = new SlideGridPanel(session, &gridHost);
    gridHost.resize(800, 300);
    grid->resize(800, 300);
    gridHost.show();
    ASSERT_EQ(grid->view()->model()->rowCount(), 0);
    screen->activateWindow();
    editor()->setFocus();
    QTest::keyClicks(editor(), "Opening words. Amazing grace how sweet. Closing.");
    EXPECT_EQ(session.currentItem()->smartNote, "Opening words. Amazing grace how sweet. Closing.");
    EXPECT_EQ(screen->footerWords()->text(), "7 words");

    // Created after the typing, so signals caused by the typing are not counted.
    QSignalSpy slidesChanged(&session, &PresentationSession::slidesChanged);
    // "Opening words. " takes 15 characters and the passage 24, which gives the end 39.
    select(15, 39); // "Amazing grace how sweet."
    QTest::keyClick(editor(), Qt::Key_F1);
    ASSERT_EQ(session.currentItem()->slides.size(), 1u);
    const QString slideId = session.currentItem()->slides[0].id;
    EXPECT_EQ(session.currentItem()->slides[0].content, "Amazing grace how sweet.");
    EXPECT_GE(slidesChanged.count(), 1);
    // Runs the waiting events before the grid's rows are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->view()->model()->rowCount(), 1);
    EXPECT_EQ(grid->view()->model()->index(0, 0).data(SlideGridModel::SlideIdRole).toString(), slideId);
    EXPECT_EQ(session.selectedSlideId(), slideId);
    EXPECT_TRUE(screen->footerLinks()->isVisible());
    EXPECT_EQ(screen->footerLinks()->text(), QStringLiteral("│  1 linked slide"));

    // Editing the passage rewrites the slide.
    QTextCursor cursor = editor()->textCursor();
    // The passage starts at 15 and "Amazing grace" is 13 long, so 28 lies inside the linked range
    // and the typed text becomes part of it.
    cursor.setPosition(28); // after "Amazing grace"
    editor()->setTextCursor(cursor);
    QTest::keyClicks(editor(), ", O");
    EXPECT_EQ(session.currentItem()->slides[0].content, "Amazing grace, O how sweet.");
    // The slide holds its text twice, in content and in its first element; both have to follow the
    // note.
    EXPECT_EQ(session.currentItem()->slides[0].elements[0]["content"], "Amazing grace, O how sweet.");

    // F2 sends the slide open on the artboard live.
    QTest::keyClick(editor(), Qt::Key_F2);
    EXPECT_EQ(projector->currentContent(), "Amazing grace, O how sweet.");

    // Ctrl+Enter inside the passage moves the caret to its end without typing a line feed.
    cursor.setPosition(20);
    editor()->setTextCursor(cursor);
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    // The passage grew by the three typed characters to 27, so its end moved from 39 to 15 + 27 =
    // 42.
    EXPECT_EQ(editor()->textCursor().position(), 42);
    EXPECT_EQ(session.currentItem()->smartNote, "Opening words. Amazing grace, O how sweet. Closing.");
}

TEST_F(InscriptionScreenTest, ToolbarFormatsTheSelectionAndUndoRestoresIt)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Bold words here");
    select(0, 4);
    QPushButton* bold = button("Bold");
    ASSERT_TRUE(bold);
    bold->click();
    ASSERT_EQ(session.currentItem()->smartNoteFormats.size(), 1u);
    // The end is exclusive: 0 to 4 covers the four letters of "Bold".
    EXPECT_EQ(session.currentItem()->smartNoteFormats[0].dump(), R"({"s":0,"e":4,"t":"bold"})");
    // What reaches the screen: the first characters are drawn bold.
    const QTextBlock block = editor()->document()->firstBlock();
    bool sawBold = false;
    // These are the extra formats laid over the text for drawing, not character formats stored in
    // the document. One range must match the selection exactly, in start and in length.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        sawBold = sawBold || (r.start == 0 && r.length == 4 && r.format.fontWeight() == 700);
    EXPECT_TRUE(sawBold);
    // Widgets given to deleteLater stay findable until this event is handled. Without it the
    // lookup below could return the button from before the rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button("Bold")->property("active").toBool());

    // A single undo takes away the format and leaves the text, so formatting is a step apart from
    // the typing before it.
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(session.currentItem()->smartNoteFormats.empty());
    EXPECT_EQ(editor()->toPlainText(), "Bold words here");
}

TEST_F(InscriptionScreenTest, SongsAndMissingItemsShowNotices)
{
    session.openItem("song");
    screen->refresh();
    EXPECT_TRUE(screen->message()->isVisible());
    EXPECT_TRUE(screen->message()->text().contains("Inscription is available for Notes and Sermons only"));
    // With no current item the screen must show its other message, not keep the one about songs.
    session.setCurrentItemId(std::nullopt);
    screen->refresh();
    EXPECT_EQ(screen->message()->text(), "Select a keynote to view inscription");
}

TEST_F(InscriptionScreenTest, EmojiPickerInsertsAtTheCaretAndStaysInsideTheWindow)
{
    // In a window 1000 wide, a card asked for at 990 is pulled back to 690, and one asked for at 2
    // is pushed in to the margin of 10.
    EXPECT_EQ(EmojiPicker::cardLeft(990, 1000), 690);
    EXPECT_EQ(EmojiPicker::cardLeft(2, 1000), 10);
    EXPECT_EQ(EmojiPicker::table().size(), 5);
    for (const auto& category : EmojiPicker::table())
        EXPECT_EQ(category.emoji.size(), 12);

    editor()->setFocus();
    QTest::keyClicks(editor(), "Pray now");
    // "Pray" is selected so that the emoji has something to replace; with a bare caret it would
    // only be inserted.
    select(0, 4);
    QPushButton* emojiButton = button("Emoji");
    ASSERT_TRUE(emojiButton);
    emojiButton->click();
    // The picker is searched for from the window, as it need not be a child of the screen.
    auto* picker = screen->window()->findChild<EmojiPicker*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->category(), "Worship");
    picker->selectCategory("Nature");
    QList<QPushButton*> cells;
    // Cells are found by their glyph. Exactly one match shows that the category was switched and
    // the emoji is not listed twice.
    for (QPushButton* b : picker->card()->findChildren<QPushButton*>()) {
        if (b->text() == QString::fromUtf8("🌱"))
            cells << b;
    }
    ASSERT_EQ(cells.size(), 1);
    cells[0]->click();
    EXPECT_EQ(editor()->toPlainText(), QString::fromUtf8("🌱 now"));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so the caret behind it is
    // at 2 and not at 1.
    EXPECT_EQ(ins().note().selectionBase(), 2);
}

TEST_F(InscriptionScreenTest, ScripturePopupPastesTheVerseOnANewLine)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Note");
    bool pasted = false;
    // The pop-up does not touch the note itself; it hands the text to this callback. It is never
    // shown here, since click() also works on a hidden button.
    ScripturePopup popup("John 3:16", "For God so loved", [&](const QString& text) {
        pasted = true;
        ins().insertAtCursor(text);
    });
    QPushButton* paste = nullptr;
    QPushButton* copy = nullptr;
    for (QPushButton* b : popup.findChildren<QPushButton*>()) {
        if (b->text() == "Paste to Notes")
            paste = b;
        if (b->text() == "Copy")
            copy = b;
    }
    ASSERT_TRUE(paste && copy);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "For God so loved");
    // Copy fills the clipboard only. Checked before Paste is clicked, so that a change can be
    // traced to the right button.
    EXPECT_EQ(ins().note().text(), "Note");
    paste->click();
    EXPECT_TRUE(pasted);
    EXPECT_EQ(ins().note().text(), "Note\nFor God so loved");
}

TEST_F(InscriptionScreenTest, SidePanelOpensOnSettingsAndShowsSermonDetails)
{
    // While collapsed the panel does not exist at all, as opposed to being hidden.
    EXPECT_FALSE(screen->findChild<QWidget*>("inscriptionSettingsPanel"));
    ins().setPanelExpanded(true);
    auto* panel = screen->findChild<QWidget*>("inscriptionSettingsPanel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(screen->findChild<QPushButton*>("tab_sermon"));
    auto* spell = screen->findChild<ToggleSwitch*>("spellCheckSwitch");
    ASSERT_TRUE(spell);
    EXPECT_FALSE(spell->isOn());
    QTest::mouseClick(spell, Qt::LeftButton);
    EXPECT_TRUE(ins().spellCheckEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the panel was rebuilt
    // The old pointer died with the panel that was rebuilt, so the switch has to be found again
    // before it is used.
    spell = screen->findChild<ToggleSwitch*>("spellCheckSwitch");
    ASSERT_TRUE(spell);
    EXPECT_TRUE(spell->isOn()) << "the rebuilt panel shows the switch on";
    QTest::mouseClick(spell, Qt::LeftButton);
    EXPECT_FALSE(ins().spellCheckEnabled());
    ins().setPanelTab("sermon");
    QTest::qWait(10);
    // The hint belongs to a sermon without scripture slides, which is the state the fixture opens.
    // The label has no name to search by, so its text is compared.
    bool sawHint = false;
    for (QLabel* label : screen->findChildren<QLabel*>())
        sawHint = sawHint || label->text() == "Add scripture slides to auto-generate keywords";
    EXPECT_TRUE(sawHint);
}

TEST_F(InscriptionScreenTest, HoveredHighlightShowsItsSlideBadge)
{
    KeynoteItem& item = *session.currentItem();
    // The ids run from s0 to s3 while the badge counts from one, so s3 must read "Slide 4".
    for (int i = 0; i < 4; ++i)
        item.slides.emplace_back(QStringLiteral("s%1").arg(i), QStringLiteral("Slide text %1").arg(i), QString());
    item.smartNote = "Linked words here";
    // 0 to 12 covers "Linked words", so the start of the text lies within the highlight.
    item.smartNoteHighlights = {SlideHighlight{"s3", 0, 12, 0x00FF0000, "x"}.toMap()};
    // The item was changed directly, without going through the controller, so the editor shows the
    // new note only after a refresh.
    screen->refresh();
    ASSERT_EQ(editor()->toPlainText(), "Linked words here");
    const QRect first = editor()->cursorRect(QTextCursor(editor()->document()));
    // The caret rectangle at the start of the document sits on the edge of the first letter; three
    // pixels to the right puts the pointer on the letter itself.
    const QPoint at = first.center() + QPoint(3, 0);
    // Mouse events of a text edit go to its viewport, and the position is in viewport coordinates.
    // No button is held, so this is a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, at, editor()->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(editor()->viewport(), &move);
    EXPECT_EQ(ins().hoveredHighlightId(), QString("s3"));
    EXPECT_EQ(editor()->badgeText(), "Slide 4");
    EXPECT_FALSE(editor()->badgeRect().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor(), &leave);
    EXPECT_FALSE(ins().hoveredHighlightId());
}

TEST_F(InscriptionScreenTest, CoPilotDialogHidesThePasswordAndCancelGivesNothing)
{
    CoPilotStartDialog dialog;
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
    EXPECT_EQ(dialog.passwordField()->placeholderText(), "Leave empty for no password");
    // ask() blocks in its own event loop, so the answer has to be set up beforehand. The timer
    // fires inside that loop and finds the dialog as the active modal widget.
    QTimer::singleShot(50, [] {
        if (auto* open = qobject_cast<CoPilotStartDialog*>(QApplication::activeModalWidget()))
            open->reject();
    });
    EXPECT_FALSE(CoPilotStartDialog::ask(nullptr));
    QTimer::singleShot(50, [] {
        if (auto* open = qobject_cast<CoPilotStartDialog*>(QApplication::activeModalWidget())) {
            open->passwordField()->setText("  pw ");
            QTest::keyClick(open->passwordField(), Qt::Key_Return);
        }
    });
    // The spaces around the password are part of it and come back untrimmed. Return in the field
    // accepts the dialog.
    EXPECT_EQ(CoPilotStartDialog::ask(nullptr), QString("  pw "));
}

TEST_F(InscriptionScreenTest, NoBreakSpacesSurviveTyping)
{
    KeynoteItem& item = *session.currentItem();
    item.smartNote = QString::fromUtf8("Psalm\u00A023\nline two");
    screen->refresh();
    QTextCursor cursor = editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor()->setTextCursor(cursor);
    editor()->setFocus();
    QTest::keyClicks(editor(), "!");
    // QTextDocument::toPlainText turns no-break spaces into plain ones, so a note stored from that
    // text would lose this one at the first key typed.
    EXPECT_EQ(item.smartNote, QString::fromUtf8("Psalm\u00A023\nline two!"));
}

TEST_F(InscriptionScreenTest, AClickOutsideThePickerClosesItWithoutInserting)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Text");
    QPushButton* emojiButton = button("Emoji");
    ASSERT_TRUE(emojiButton);
    emojiButton->click();
    // A QPointer becomes null when its object is deleted, which lets the test see that the picker
    // is destroyed and not merely hidden.
    QPointer<EmojiPicker> picker = screen->window()->findChild<EmojiPicker*>();
    ASSERT_TRUE(picker);
    // Leaves the default category, so that the check at the end can show that the choice is not
    // carried over to the next picker.
    picker->selectCategory("Nature");
    // The picker reaches beyond its card, and its own top left corner counts as outside.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(picker);
    EXPECT_EQ(editor()->toPlainText(), "Text");
    button("Emoji")->click();
    auto* next = screen->window()->findChild<EmojiPicker*>();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->category(), "Worship");
}

TEST_F(InscriptionScreenTest, TypingASermonFieldKeepsItsFocusThroughRebuilds)
{
    ins().setPanelExpanded(true);
    ins().setPanelTab("sermon");
    auto* topic = screen->findChild<QLineEdit*>("Topic");
    ASSERT_TRUE(topic);
    screen->activateWindow();
    topic->setFocus();
    QTest::keyClicks(topic, "Gra");
    // Stands for any change in the session while the user types; a rebuild that replaced the field
    // here would take the focus and the caret with it.
    session.notifyChanged();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<QLineEdit> same(topic);
    ASSERT_TRUE(same);
    QTest::keyClicks(topic, "ce");
    // "Gra" and "ce" were typed on either side of the change, so the whole word shows that no
    // typed text was lost or reset.
    EXPECT_EQ(session.currentItem()->sermonTopic, "Grace");
}

TEST_F(InscriptionScreenTest, ImportNoticesShowInTheirColours)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.txt");
    const QString words = dir.filePath("words.txt");
    // The first file is not empty but holds only blanks, which must give the same notice as an
    // empty one. Each QFile closes at the end of its turn, so the bytes are on disk before the
    // import.
    for (const auto& [path, text] : {std::pair{empty, QByteArray("  \n ")}, std::pair{words, QByteArray("Grace")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Toasts are matched by title because an earlier one may still be on screen. Null means not
    // shown yet, which lets the waits below use it as their condition.
    auto shown = [&](const QString& title) -> Toast* {
        for (Toast* toast : screen->window()->findChildren<Toast*>()) {
            if (toast->isVisible() && toast->title() == title)
                return toast;
        }
        return nullptr;
    };

    ins().importFile(empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("No text content found in file"); }));
    // Nothing to import is a warning and not an error; a successful import uses the accent kind.
    EXPECT_EQ(shown("No text content found in file")->kind(), Toast::Kind::warning) << "orange";

    ins().importFile(words);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("Imported \"words.txt\""); }));
    EXPECT_EQ(shown("Imported \"words.txt\"")->kind(), Toast::Kind::accent) << "purple";
}

TEST_F(InscriptionScreenTest, KeywordChipsWrapAndTheirCloseMarkRemovesOne)
{
    // "Grace" is both first and last, so the removal at the end can tell which of two equal
    // entries goes.
    session.currentItem()->sermonKeywords = {"Grace", "Faith", "Salvation", "Eternal Life", "Love", "Hope",
                                             "Mercy", "Grace"};
    ins().setPanelExpanded(true);
    ins().setPanelTab("sermon");
    QTest::qWait(300); // the panel's width animation
    auto* chips = screen->findChild<QWidget*>("keywordChips");
    ASSERT_TRUE(chips);
    // Only direct children are wanted: the chips themselves, without anything nested inside them.
    const QList<QWidget*> shown = chips->findChildren<QWidget*>("keyword", Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), 8);
    // A wrapping row: the chips run left to right and go on below, all inside the 260 px panel.
    QSet<int> rows;
    for (QWidget* chip : shown) {
        EXPECT_GE(chip->x(), 0);
        EXPECT_LE(chip->geometry().right(), chips->width());
        rows.insert(chip->y());
    }
    EXPECT_GE(rows.size(), 2);
    EXPECT_EQ(shown[0]->y(), shown[1]->y()) << "two short chips share a row";
    EXPECT_LT(shown[0]->x(), shown[1]->x());
    auto* add = chips->findChild<QPushButton*>("addKeyword");
    ASSERT_TRUE(add);
    // Compared with >= because the Add chip may share the last row or begin a new one.
    EXPECT_GE(add->y(), shown.last()->y()) << "the Add chip comes after the keywords";

    // A click on the chip's text does nothing; its close mark removes the first equal entry.
    QTest::mouseClick(shown[0]->findChild<QLabel*>("keywordText"), Qt::LeftButton);
    EXPECT_EQ(session.currentItem()->sermonKeywords.size(), 8);
    // The mark of the last chip is clicked, yet the entry at index 0 goes: "Faith" now leads and
    // "Grace" is still at the end.
    shown.last()->findChild<QPushButton*>("removeKeyword")->click();
    EXPECT_EQ(session.currentItem()->sermonKeywords,
              QStringList({"Faith", "Salvation", "Eternal Life", "Love", "Hope", "Mercy", "Grace"}));
}

TEST_F(InscriptionScreenTest, ScripturePopupDimsTheWindowAndAClickOutsideClosesIt)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Note");
    bool pasted = false;
    ScripturePopup popup("John 3:16", "For God so loved the world", [&](const QString&) { pasted = true; },
                         screen.get());
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_EQ(popup.geometry(), screen->window()->geometry()) << "the pop-up covers the window it dims";
    QWidget* card = popup.card();
    EXPECT_EQ(card->width(), 420);
    EXPECT_LE(card->height(), 380);
    // A tolerance of one pixel covers the rounding when the free space around the card is odd.
    EXPECT_NEAR(card->geometry().center().x(), popup.width() / 2, 1);
    EXPECT_NEAR(card->geometry().center().y(), popup.height() / 2, 1);
    auto* body = popup.findChild<QTextEdit*>("verseText");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_EQ(body->toPlainText(), "For God so loved the world");
    EXPECT_EQ(body->document()->firstBlock().blockFormat().lineHeight(), 180);
    // The dimmed area around the card: black at 54 %.
    const QImage shot = popup.grab().toImage();
    // 0.54 * 255 is 137.7, rounded to 138. The grab holds the pop-up alone, so the pixel keeps its
    // own alpha and is not blended with the window below.
    EXPECT_NEAR(qAlpha(shot.pixel(3, 3)), 138, 2);

    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(popup.isVisible());
    // Closing this way must count as a refusal, so the paste callback stays uncalled and the note
    // unchanged.
    EXPECT_EQ(popup.result(), QDialog::Rejected);
    EXPECT_FALSE(pasted);
    EXPECT_EQ(ins().note().text(), "Note");

    // A long verse scrolls inside a card of at most 380.
    ScripturePopup longer("Psalm 119", QString("Blessed are the undefiled in the way. ").repeated(60), {},
                          screen.get());
    longer.show();
    EXPECT_EQ(longer.card()->height(), 380);
}

TEST_F(InscriptionScreenTest, TheCaretIsPurpleWhileTheTextStaysLightGrey)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "MMMMMMMM");
    EXPECT_EQ(editor()->cursorWidth(), 2);
    // The text edit takes its caret colour from the palette's Text role, which would also colour
    // plain text. The glyphs therefore need a colour of their own, and the pixels are checked
    // below.
    EXPECT_EQ(editor()->palette().color(QPalette::Text), QColor(0x8B, 0x5C, 0xF6)) << "the caret's colour";
    EXPECT_EQ(editor()->palette().color(QPalette::PlaceholderText), QColor(0x71, 0x71, 0x7A));
    // The glyphs on screen: bright pixels inside the first line are grey (no purple cast).
    QTextCursor first(editor()->document());
    first.setPosition(1);
    const QRect line = editor()->cursorRect(first);
    QTextCursor last(editor()->document());
    last.setPosition(7);
    // Spans positions 1 to 7 of the eight letters, which leaves out both ends of the line.
    const QRect glyphs(line.left(), line.top(), editor()->cursorRect(last).left() - line.left(), line.height());
    // Position 0 lies left of the measured area, so the purple caret cannot add pixels to it.
    editor()->setTextCursor(QTextCursor(editor()->document())); // the caret out of the way, at the start
    const QImage shot = editor()->viewport()->grab().toImage();
    int bright = 0;
    for (int y = glyphs.top(); y <= glyphs.bottom(); ++y) {
        for (int x = glyphs.left(); x <= glyphs.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Skips the background and the dim edges of the glyphs. The caret's purple has a
            // lightness of 169 and would not be skipped.
            if (c.lightness() < 150)
                continue;
            ++bright;
            // Grey has nearly equal channels. The caret's purple would fail both checks: red minus
            // green is 139 - 92 = 47, and blue minus green is 246 - 92 = 154.
            EXPECT_LT(std::abs(c.red() - c.green()), 24) << x << "," << y;
            EXPECT_LT(std::abs(c.blue() - c.green()), 24) << x << "," << y;
        }
    }
    // Without this the loop would also pass on an empty picture, where no pixel is ever compared.
    EXPECT_GT(bright, 10) << "the text was drawn";
}

TEST(ElidedLines, TextIsCutToTheGivenNumberOfLines)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics metrics(font);
    const QString longText = QString("Amazing grace how sweet the sound that saved a wretch like me ").repeated(6);
    const QString shown = elideToLines(longText, font, 200, 2);
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The ellipsis stands on the last allowed line only, and the width checked below includes it.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << shown.toStdString();
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 200) << line.toStdString();
    EXPECT_TRUE(longText.startsWith(lines[0])) << "the first line is the text's beginning";

    // Short texts are shown whole; a line feed in the text does not add a line.
    EXPECT_EQ(elideToLines("Short", font, 200, 2), "Short");
    EXPECT_EQ(elideToLines("One\ntwo", font, 200, 2), "One two");
    // With no width there is room for nothing, not even the ellipsis.
    EXPECT_EQ(elideToLines("Anything", font, 0, 2), "");
    // One line allowed: the whole text cut on that line.
    const QString one = elideToLines(longText, font, 200, 1);
    EXPECT_FALSE(one.contains('\n'));
    EXPECT_TRUE(one.endsWith(QChar(0x2026)));

    ElidedLinesLabel label(longText, 2);
    label.resize(200, 60);
    label.show();
    // Measured with the label's own font, which need not be the one used above.
    EXPECT_EQ(label.text(), elideToLines(longText, label.font(), 200, 2));
    EXPECT_EQ(label.toolTip(), longText);
    // Counts the characters on the first line at 200 px, to be compared after the label has been
    // widened.
    const int narrowFirst = int(label.text().split('\n').first().size());
    label.resize(400, 60);
    EXPECT_EQ(label.text(), elideToLines(longText, label.font(), 400, 2)) << "elided again for the new width";
    EXPECT_GT(label.text().split('\n').first().size(), narrowFirst);
}

TEST_F(InscriptionScreenTest, AReleaseBesideTheFieldShowsCreateSlideForASelection)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Grace upon grace");
    // The selection is set through the cursor with no mouse event, which must not bring up the
    // button by itself.
    select(0, 5); // made without the pointer: nothing shown yet
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->createSlideButton()->isVisible());
    QWidget* area = editor()->parentWidget();
    // The release goes to the area around the editor, as when a drag ends beyond the text; the
    // editor itself never receives it.
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(3, 3)); // the margin around the field
    EXPECT_FALSE(screen->createSlideButton()->isVisible()) << "checked 50 ms later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->createSlideButton()->isVisible(); }, 1000));
    EXPECT_EQ(static_cast<QPushButton*>(screen->createSlideButton())->text(), QStringLiteral("＋ Create Slide"));
    // 16 px from the area's top and right edges.
    EXPECT_EQ(screen->createSlideButton()->y(), 16);
    // QRect::right() is x + width - 1, hence the extra 1: in an area 800 wide, a button whose
    // right() is 783 leaves a gap of 16.
    EXPECT_EQ(area->width() - screen->createSlideButton()->geometry().right() - 1, 16);
}

TEST_F(InscriptionScreenTest, SpellBarSitsBottomLeftAndAcceptsOrDismisses)
{
    QTemporaryDir words;
    QFile list(words.filePath("words.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("the\ngrace\nof\nlord\n");
    // Closing flushes the list to disk before the checker opens it by name.
    list.close();
    SpellChecker checker(list.fileName());
    checker.init();
    ins().setSpellChecker(&checker);
    ins().setSpellCheckEnabled(true);
    editor()->setFocus();
    // The word is still being typed, with the caret right behind it, and is not in the list;
    // "grace" differs from it by one letter.
    QTest::keyClicks(editor(), "The graace");
    ASSERT_TRUE(screen->spellBar());
    QWidget* bar = screen->spellBar();
    QWidget* area = editor()->parentWidget();
    EXPECT_EQ(bar->x(), 10);
    EXPECT_EQ(area->height() - bar->geometry().bottom() - 1, 10) << "10 px from the area's bottom edge";
    auto* word = bar->findChild<QLabel*>("spellWord");
    EXPECT_EQ(word->text(), "graace");
    EXPECT_TRUE(word->styleSheet().contains("line-through"));
    EXPECT_EQ(bar->findChild<QLabel*>("spellSuggestion")->text(), "grace");
    EXPECT_EQ(bar->findChild<QPushButton*>("addToDictionary")->toolTip(), "Add to dictionary");

    bar->findChild<QPushButton*>("acceptSpelling")->click();
    // Only the misspelt word is replaced; the text before it stays as typed.
    EXPECT_EQ(session.currentItem()->smartNote, "The grace");
    // The bar may outlive the click until its deferred deletion, so that is carried out before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen->spellBar());
}

TEST_F(InscriptionScreenTest, KeywordAndCoPilotDialogsCloseOnAClickOutside)
{
    AddKeywordDialog keyword(screen.get());
    keyword.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyword));
    // The dialog covers the whole window, which is how it can receive clicks beside its card.
    EXPECT_EQ(keyword.geometry(), screen->window()->geometry());
    EXPECT_TRUE(keyword.field()->hasFocus()) << "the field is focused on opening";
    EXPECT_EQ(keyword.field()->placeholderText(), "Enter keyword...");
    EXPECT_TRUE(keyword.card()->geometry().contains(keyword.rect().center()));
    QTest::mouseClick(&keyword, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(keyword.isVisible());
    EXPECT_EQ(keyword.result(), QDialog::Rejected);

    // A click inside the card leaves it open.
    CoPilotStartDialog start(screen.get());
    start.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&start));
    // Four pixels in from the card's corner is inside it but clear of its fields and buttons.
    QTest::mouseClick(&start, Qt::LeftButton, {}, start.card()->geometry().topLeft() + QPoint(4, 4));
    EXPECT_TRUE(start.isVisible());
    // The opposite corner from the one used for the keyword dialog, so the far side of the card is
    // covered too.
    QTest::mouseClick(&start, Qt::LeftButton, {}, QPoint(start.width() - 3, start.height() - 3));
    EXPECT_FALSE(start.isVisible());
    EXPECT_EQ(start.result(), QDialog::Rejected);
}

TEST_F(InscriptionScreenTest, ToolbarButtonsFadeTheirBackgroundOnHover)
{
    screen->refresh();
    auto* bold = screen->toolbar()->findChild<NoteFormatButton*>("Bold");
    auto* redo = screen->toolbar()->findChild<NoteFormatButton*>("Redo (Ctrl+Y)");
    ASSERT_TRUE(bold && redo);
    EXPECT_EQ(bold->size(), QSize(28, 28));
    EXPECT_EQ(bold->background().alpha(), 0);
    EXPECT_EQ(bold->glyphColor(), QColor(0xA1, 0xA1, 0xAA));
    // Sent by hand, so the hover does not depend on where the real pointer is. The three points
    // are the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bold->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(bold, &enter);
    EXPECT_EQ(bold->glyphColor(), QColor(0xC4, 0xB5, 0xFD)) << "light purple while hovered";
    // The glyph colour changes at once while the background is animated, so right after the event
    // it must still differ from its target.
    EXPECT_NE(bold->background(), bold->targetBackground()) << "the background fades in, not at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bold->background() == bold->targetBackground(); }, 1000));
    EXPECT_EQ(bold->background(), QColor(0x27, 0x27, 0x2A));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bold, &leave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bold->background().alpha() == 0; }, 1000));

    // A disabled button: dim glyph, no hover background, the arrow cursor.
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->glyphColor(), QColor(0x3F, 0x3F, 0x46));
    EXPECT_EQ(redo->cursor().shape(), Qt::ArrowCursor);
    // A disabled button must not even aim for a hover colour, so the target is checked and no fade
    // has to be waited for.
    QApplication::sendEvent(redo, &enter);
    EXPECT_EQ(redo->targetBackground().alpha(), 0);

    // Bold on a bold selection: the active look, translucent purple.
    editor()->setFocus();
    QTest::keyClicks(editor(), "Bold words");
    select(0, 4);
    bold->click();
    // Looked up again because formatting the selection can rebuild the toolbar.
    auto* active = screen->toolbar()->findChild<NoteFormatButton*>("Bold");
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->isActive());
    // This is the caret's purple, 8B 5C F6 in hex, with an alpha of 77 out of 255, about 30 %.
    EXPECT_EQ(active->background(), QColor(139, 92, 246, 77));
}

TEST_F(InscriptionScreenTest, TheHeaderActionsKeepTheirScrollThroughRebuilds)
{
    editor()->setFocus();
    QTest::keyClicks(editor(), "Some words"); // Copy and Clear join the strip
    // A minimum size would stop the resize below from going down to 300.
    screen->setMinimumSize(0, 0);
    screen->resize(300, 600); // narrower than the actions
    screen->refresh();
    QTest::qWait(20);
    // A function and not a pointer, because each refresh may replace the header and its scroll
    // area.
    auto strip = [&] { return screen->header()->findChild<QScrollArea*>("headerActions"); };
    ASSERT_TRUE(strip());
    QScrollBar* bar = strip()->horizontalScrollBar();
    // The range has to reach past 30, or setValue would clamp and the later comparison would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 30) << "the actions are wider than the header";
    bar->setValue(30);
    screen->refresh();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(strip());
    EXPECT_EQ(strip()->horizontalScrollBar()->value(), 30);
    // The wheel's vertical turn scrolls it sideways, within its range.
    QWheelEvent wheel(QPointF(5, 5), strip()->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip()->viewport(), &wheel);
    // One notch of the wheel is 120 units and a downward turn is negative, so 30 becomes 150, or
    // the end of the range if that comes sooner.
    EXPECT_EQ(strip()->horizontalScrollBar()->value(), std::min(150, strip()->horizontalScrollBar()->maximum()));
}

TEST_F(InscriptionScreenTest, TheSidePanelKeepsItsScrollThroughRebuilds)
{
    screen->resize(1000, 360); // the sermon details are taller than the panel
    ins().setPanelExpanded(true);
    ins().setPanelTab("sermon");
    QTest::qWait(300);
    // A replaced panel may still exist until its deferred deletion, so only a visible area counts;
    // null means there is none.
    auto body = [&] {
        QScrollArea* shown = nullptr;
        for (QScrollArea* area : screen->findChildren<QScrollArea*>("panelBody"))
            if (area->isVisible())
                shown = area;
        return shown;
    };
    ASSERT_TRUE(body());
    // As with the header, a smaller range would clamp the value set next.
    ASSERT_GT(body()->verticalScrollBar()->maximum(), 40);
    body()->verticalScrollBar()->setValue(40);
    // Setting and clearing the hover gives two changes in a row, and refresh() a third, so the
    // position has to survive repeated rebuilds.
    ins().setHoveredHighlightId(QString("s1")); // the pointer over a linked passage rebuilds the screen
    ins().setHoveredHighlightId(std::nullopt);
    screen->refresh();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(body());
    EXPECT_EQ(body()->verticalScrollBar()->value(), 40);

    // Another tab starts at the top.
    ins().setPanelTab("settings");
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(body());
    // The kept position belongs to the tab it was set on; carrying 40 over would open the settings
    // part way down.
    EXPECT_EQ(body()->verticalScrollBar()->value(), 0);
}
