// The inscription: a note with format ranges and slide highlights kept in its keynote item, slides
// made from and linked into the note, the text commands, spell suggestions and sermon details.
#include "keynote_test_session.h"
#include "orbek/services/companion/copilot_server.h"
#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/utils/spell_checker.h"
#include "support/free_port.h"
#include "ws_test_client.h"

#include <QFile>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Opens a session on a document without keynotes and adds one folder in memory, into which addItem
// puts the items. The text exists twice: note() is what the editor shows and current() is what is
// stored in the item. Many tests check both, because an edit has to reach the item as well as the
// editor.
class InscriptionTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    void SetUp() override
    {
        const QString file = path("Service.zps");
        test::writeDocument(file, Json::parse(R"({"keynotes": []})"));
        session = open(file);
        session->folders().push_back(KeynoteFolder{});
        session->folders()[0].id = "f1";
        session->folders()[0].name = "Folder";
    }

    // The returned reference points into the folder's list, so use it only until the next addItem,
    // which may move the items. Formats and highlights are set through it before the item is
    // opened, because loading is what brings them into the note.
    KeynoteItem& addItem(const QString& id, const QString& note, std::vector<SlideData> slides = {},
                         const QString& type = "note")
    {
        KeynoteItem item(id, id);
        item.type = type;
        item.smartNote = note;
        item.slides = std::move(slides);
        session->folders()[0].items.push_back(item);
        return session->folders()[0].items.back();
    }

    InscriptionController& ins() { return session->controller<InscriptionController>(); }
    RichNoteController& note() { return ins().note(); }
    KeynoteItem& current() { return *session->currentItem(); }

    void openItem(const QString& id)
    {
        // Changing the current item is the session's part, and loading its note is the
        // controller's. A test that leaves out the second step has an item that is open but not
        // shown.
        session->setCurrentItemId(id);
        ins().loadOpenItem();
    }

    // The user types: replace [at, at + removed) with text, caret after it.
    void type(int at, int removed, const QString& text)
    {
        // The controller is handed the whole new text and the caret, not the edit, so it has to
        // work out by itself what changed and which ranges move.
        QString next = note().text();
        next.replace(at, removed, text);
        const int caret = at + int(text.size());
        ins().userEdited(next, caret, caret);
    }

    std::unique_ptr<PresentationSession> session;
};

// An empty label is replaced by the content. A test that needs a slide with no label has to clear
// it afterwards.
SlideData slide(const QString& id, const QString& content, const QString& label = {},
                const QString& type = SlideData::defaultSlideType)
{
    return SlideData(id, content, label.isEmpty() ? content : label, SlideData::defaultColor, type);
}

} // namespace

TEST_F(InscriptionTest, SwitchingItemsReloadsEvenWhenTheTextsAreEqual)
{
    // Both items hold the same words, so a reload decided by comparing item texts would leave the
    // ranges of the first in place. Range ends are exclusive: 5 to 10 covers "words".
    KeynoteItem& a = addItem("a", "Same words");
    a.smartNoteFormats = {FormatRange{0, 4, "bold"}.toMap()};
    a.smartNoteHighlights = {SlideHighlight{"slide_x", 5, 10, 0xFF0000FF, "words"}.toMap()};
    addItem("b", "Same words");
    openItem("a");
    EXPECT_EQ(note().formats().size(), 1u);
    EXPECT_EQ(note().highlights().size(), 1u);
    type(10, 0, "!");
    openItem("b");
    EXPECT_EQ(note().text(), "Same words");
    EXPECT_TRUE(note().formats().empty());
    EXPECT_TRUE(note().highlights().empty());
    // A freshly loaded note has one snapshot, which already counts as something to undo, and
    // nothing to redo.
    EXPECT_TRUE(note().canUndo());
    EXPECT_FALSE(note().canRedo());
    EXPECT_EQ(note().undoSnapshots().size(), 1u);
}

TEST_F(InscriptionTest, AnEmptyNoteIsBuiltFromTheSlideTexts)
{
    addItem("a", "Old note");
    addItem("b", "", {slide("s1", "A"), slide("s2", ""), slide("s3", "B")});
    openItem("a");
    openItem("b");
    // The slide without text is skipped and leaves no extra blank lines. The text is written to
    // the item at once, but its parts are not linked to the slides they came from.
    EXPECT_EQ(note().text(), "A\n\nB");
    EXPECT_EQ(current().smartNote, "A\n\nB");
    EXPECT_TRUE(note().highlights().empty());
    EXPECT_TRUE(note().canUndo());
}

TEST_F(InscriptionTest, ScriptureDataComesFromVerseSlidesFirstLabelWins)
{
    // Two slides share a label with different texts, and the first text is kept. The third has no
    // label to be filed under and is left out.
    KeynoteItem& item = addItem("a", "x",
                                {slide("bible_1", "For God so loved", "John 3:16"),
                                 slide("bible_2", "Other text", "John 3:16"), slide("bible_3", "No label", "")});
    item.slides[2].label.clear();
    openItem("a");
    ASSERT_EQ(note().scriptureData().size(), 1u);
    EXPECT_EQ(note().scriptureData()[0].second, "For God so loved");
    EXPECT_EQ(current().scriptureData.size(), 1u);
}

TEST_F(InscriptionTest, F1MakesALinkedSlideAndTypingRewritesIt)
{
    addItem("a", "Intro text  Grace  and the rest of it");
    openItem("a");
    note().setSelection(10, 19); // "  Grace  "
    ASSERT_TRUE(ins().handleKey(Qt::Key_F1, Qt::NoModifier, false));
    ASSERT_EQ(current().slides.size(), 1u);
    const SlideData made = current().slides[0];
    EXPECT_TRUE(made.id.startsWith("slide_"));
    EXPECT_EQ(made.content, "Grace");
    EXPECT_EQ(made.label, "Grace");
    EXPECT_EQ(made.color, 0xFF333333u);
    ASSERT_EQ(made.elements.size(), 1u);
    EXPECT_EQ(made.elements[0]["id"], "elem_1");
    EXPECT_EQ(made.elements[0]["content"], "Grace");
    EXPECT_EQ(made.elements[0]["textAlign"], "center");
    ASSERT_EQ(note().highlights().size(), 1u);
    // The two blanks at each end of the selection are cut off, so 10 to 19 becomes 12 to 17, which
    // is just the word.
    EXPECT_EQ(note().highlights()[0].start, 12);
    EXPECT_EQ(note().highlights()[0].end, 17);
    EXPECT_EQ(note().highlights()[0].color, session->theme().slideColor);
    EXPECT_EQ(session->selectedSlideId(), made.id);
    // The new slide is also opened on the canvas, which is why typing in the note can be checked
    // against the artboard below.
    EXPECT_EQ(session->canvas().editingSlideId(), made.id);
    EXPECT_EQ(current().smartNoteHighlights.size(), 1u);

    // Typing inside the highlight rewrites the slide, its first text element and the artboard.
    type(17, 0, "s");
    // Position 17 is the exclusive end of the highlight, yet a letter typed there counts as
    // inside: the highlight now covers "Graces" and the slide follows.
    EXPECT_EQ(current().slides[0].content, "Graces");
    EXPECT_EQ(current().slides[0].label, "Graces");
    EXPECT_EQ(current().slides[0].elements[0]["content"], "Graces");
    ASSERT_GE(session->canvas().elementCount(), 1);
    EXPECT_EQ(session->canvas().elementAt(0)->content, "Graces");

    // F1 without a selection is left to the editor.
    note().collapseSelection(3);
    EXPECT_FALSE(ins().handleKey(Qt::Key_F1, Qt::NoModifier, false));
}

TEST_F(InscriptionTest, LongSelectionGetsAShortLabel)
{
    const QString text = QString(45, 'x');
    addItem("a", text);
    openItem("a");
    note().setSelection(0, 45);
    ins().createSlideFromSelection();
    // The label keeps the first 30 characters and adds three dots.
    EXPECT_EQ(current().slides[0].label, QString(30, 'x') + "...");
}

TEST_F(InscriptionTest, VerseSlidesAreNeverRewrittenFromTheNote)
{
    // The highlight covers the reference, 15 characters, while the slide holds the words of the
    // verse. Typing at 5 is inside the highlight, so without the exception for verse slides the
    // verse would be overwritten by its own reference.
    KeynoteItem& item =
        addItem("a", "John 3:16 (KJV) more", {slide("scr_1", "For God so loved", "John 3:16 (KJV)", "scriptural")});
    item.smartNoteHighlights = {SlideHighlight{"scr_1", 0, 15, 1, "John 3:16 (KJV)"}.toMap()};
    openItem("a");
    type(5, 0, "x");
    EXPECT_EQ(current().slides[0].content, "For God so loved");
}

TEST_F(InscriptionTest, CtrlEnterLeavesTheHighlightBeforeItsLineFeeds)
{
    KeynoteItem& item = addItem("a", "01234abcdefghijklm\n\nrest", {slide("s1", "abc")});
    item.smartNoteHighlights = {SlideHighlight{"s1", 5, 20, 1, "abc"}.toMap()};
    openItem("a");
    note().collapseSelection(10);
    EXPECT_TRUE(ins().handleKey(Qt::Key_Return, Qt::ControlModifier, false));
    // The letters end at 18 and the two line feeds take 18 and 19, so the highlight from 5 to 20
    // includes them. The caret goes to 18 and the highlight is shortened to end there, before the
    // line feeds.
    EXPECT_EQ(note().selectionBase(), 18);
    EXPECT_EQ(note().highlights()[0].end, 18);
    // Once the highlight has been left, a letter typed at its end stays outside. In the F1 test
    // the same position still counted as inside.
    type(18, 0, "z");
    EXPECT_EQ(note().highlights()[0].end, 18);
}

// The verse is slide 3 of 6. It goes after the nearest linked slide before it, else before the
// nearest linked one after it, else at the end of the note. With slides 1 and 5 linked the note is
// "[S1]", a blank line and "[S5]"; the verse goes in at 4 and "[S5]" moves from 6 to 15.
TEST_F(InscriptionTest, InsertedSlidesFindTheirAnchors)
{
    struct Case
    {
        const char* name;
        std::vector<int> linked; // slide indices that have highlights
        QString expected;
    };
    const std::vector<Case> cases = {
        {"after the previous", {1, 5}, "[S1]\n\nVerse 3\n\n[S5]"},
        {"before the next", {5}, "Verse 3\n\n[S5]"},
        {"at the end", {}, "Note text\n\nVerse 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SlideData> slides;
        for (int i = 0; i < 6; ++i)
            slides.push_back(slide(QStringLiteral("s%1").arg(i), QStringLiteral("[S%1]").arg(i)));
        // A verse slide is written into the note by its label, here "Verse 3", and not by its
        // text.
        slides[3] = slide("bible_3", "In the beginning", "Verse 3", "scriptural");
        QString text;
        std::vector<Json> maps;
        for (int i : c.linked) {
            if (!text.isEmpty())
                text += "\n\n";
            // The range is made before the tag is appended, while the length of the text is still
            // the tag's start. A tag such as "[S1]" is 4 characters long.
            maps.push_back(
                SlideHighlight{QStringLiteral("s%1").arg(i), int(text.size()), int(text.size()) + 4, 1, ""}.toMap());
            text += QStringLiteral("[S%1]").arg(i);
        }
        if (text.isEmpty())
            text = "Note text";
        const QString id = QStringLiteral("item_%1").arg(c.name);
        KeynoteItem& item = addItem(id, text, slides);
        item.smartNoteHighlights = maps;
        openItem(id);
        ins().insertSlideIntoInscription(current().slides[3]);
        EXPECT_EQ(note().text(), c.expected);
        EXPECT_EQ(current().smartNote, c.expected);
        const auto& hs = note().highlights();
        const auto verse =
            std::find_if(hs.begin(), hs.end(), [](const SlideHighlight& h) { return h.slideId == "bible_3"; });
        ASSERT_NE(verse, hs.end());
        // The new highlight covers the label without the blank lines around it.
        EXPECT_EQ(note().text().mid(verse->start, verse->end - verse->start), "Verse 3");
        EXPECT_EQ(verse->color, session->theme().scriptureColor);
        // Highlights stay sorted by position and do not overlap, though they may touch.
        for (size_t i = 1; i < hs.size(); ++i)
            EXPECT_LE(hs[i - 1].end, hs[i].start);
    }
}

TEST_F(InscriptionTest, InsertionMovesFormatsLikeHighlights)
{
    std::vector<SlideData> slides = {slide("s0", "First"), slide("s1", "Second")};
    KeynoteItem& item = addItem("a", "First tail", slides);
    item.smartNoteHighlights = {SlideHighlight{"s0", 0, 5, 1, "First"}.toMap()};
    // The insertion at 5 adds 8 characters, a blank line and "Second". The bold range lies after
    // it and moves from 6 to 14. The italic range spans it and grows, from 0 to 8 into 0 to 16.
    item.smartNoteFormats = {FormatRange{6, 10, "bold"}.toMap(), FormatRange{0, 8, "italic"}.toMap()};
    openItem("a");
    ins().insertSlideIntoInscription(current().slides[1]); // right after "First"
    EXPECT_EQ(note().text(), "First\n\nSecond tail");
    EXPECT_EQ(note().text().mid(note().formats()[0].start, 4), "tail");
    EXPECT_EQ(note().formats()[1], (FormatRange{0, 16, "italic"}));
    EXPECT_EQ(current().smartNoteFormats[0]["s"], 14);
}

TEST_F(InscriptionTest, ScriptRebuildsTheNoteAndCanBeUndone)
{
    const QString original = "Opening words\nSecond\n\nlinked bit\n\nClosing words";
    KeynoteItem& item = addItem("a", original, {slide("s0", "One"), slide("s1", ""), slide("s2", "Three")});
    item.smartNoteHighlights = {SlideHighlight{"s0", 22, 32, 1, "x"}.toMap()};
    item.smartNoteFormats = {FormatRange{0, 3, "bold"}.toMap()};
    openItem("a");
    ins().generateScriptFromSlides();
    // Text that belongs to a highlight is taken out, and the remaining lines are joined with
    // single line feeds. Then come the slides that have text, separated by blank lines, so the
    // empty slide s1 adds nothing. Each written slide gets a new highlight, and the old formats
    // are dropped because their positions no longer fit.
    EXPECT_EQ(note().text(), "Opening words\nSecond\nClosing words\n\nOne\n\nThree");
    EXPECT_TRUE(note().formats().empty());
    ASSERT_EQ(note().highlights().size(), 2u);
    EXPECT_EQ(note().text().mid(note().highlights()[1].start, 5), "Three");
    // Undo brings back text, formats and highlights together, and stores the text in the item
    // again.
    ins().undoNote();
    EXPECT_EQ(note().text(), original);
    EXPECT_EQ(note().formats().size(), 1u);
    EXPECT_EQ(note().highlights()[0].start, 22);
    EXPECT_EQ(current().smartNote, original);
}

TEST_F(InscriptionTest, ClearCanBeUndone)
{
    KeynoteItem& item = addItem("a", "Some text");
    item.smartNoteHighlights = {SlideHighlight{"s0", 0, 4, 1, "x"}.toMap()};
    openItem("a");
    // Clearing empties the stored highlights too, so undo has to restore them in the item as well
    // as in the note.
    ins().clearNote();
    EXPECT_TRUE(note().text().isEmpty());
    EXPECT_TRUE(current().smartNoteHighlights.empty());
    ins().undoNote();
    EXPECT_EQ(note().text(), "Some text");
    EXPECT_EQ(note().highlights().size(), 1u);
    EXPECT_EQ(current().smartNoteHighlights.size(), 1u);
}

TEST_F(InscriptionTest, LinePrefixes)
{
    // s and e are the selection before the command, selStart and selEnd the one after it.
    struct Case
    {
        const char* name;
        QString text;
        int s, e;
        QString prefix;
        QString expected;
        int selStart, selEnd;
    };
    // The new selection starts at the start of the first touched line and ends at the old end
    // moved by the prefixes put in before it. In the first case the caret at 8 gives 4 to 10; in
    // the third, the end 3 moves by two prefixes of 2 to 7. A selection that ends right at a line
    // start takes in that line too. A numbered prefix counts up, and empty lines are numbered as
    // well.
    const std::vector<Case> cases = {
        {"heading at a caret", "one\ntwo words\nthree", 8, 8, "# ", "one\n# two words\nthree", 4, 10},
        {"numbers with an empty line", "a\n\nb", 0, 4, "1. ", "1. a\n2. \n3. b", 0, 13},
        {"selection ending at a line start", "ab\ncd\nef", 1, 3, "> ", "> ab\n> cd\nef", 0, 7},
        {"first line empty", "\nxy", 0, 2, "• ", "• \n• xy", 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addItem(c.name, c.text);
        openItem(c.name);
        note().setSelection(c.s, c.e);
        ins().insertLinePrefix(c.prefix);
        EXPECT_EQ(note().text(), c.expected);
        EXPECT_EQ(note().selectionStart(), c.selStart);
        EXPECT_EQ(note().selectionEnd(), c.selEnd);
        EXPECT_EQ(current().smartNote, c.expected);
    }
    // Twice on the same line gives two bullets.
    addItem("twice", "line");
    openItem("twice");
    note().collapseSelection(0);
    ins().insertLinePrefix("• ");
    // The caret is set again because the command leaves a selection behind, not a caret at the
    // line start.
    note().collapseSelection(0);
    ins().insertLinePrefix("• ");
    EXPECT_EQ(note().text(), "• • line");
}

TEST_F(InscriptionTest, EachLinesRangesMoveByThatLinesPrefix)
{
    KeynoteItem& item = addItem("a", "alpha\nbeta\ngamma");
    // The prefixes are 3 characters each and add up from line to line: "alpha" moves by 3, "beta"
    // by 6 and "gamma" by 9, to 3, 12 and 20. Moving all the ranges by the total, or by one
    // prefix, would put them on the wrong letters.
    item.smartNoteFormats = {FormatRange{0, 5, "bold"}.toMap(), FormatRange{6, 10, "italic"}.toMap(),
                             FormatRange{11, 16, "strikethrough"}.toMap()};
    openItem("a");
    note().setSelection(0, 16);
    ins().insertLinePrefix("1. ");
    const QString& t = note().text();
    ASSERT_EQ(t, "1. alpha\n2. beta\n3. gamma");
    // The ranges are told apart by type, so the test does not depend on their order.
    for (const FormatRange& f : note().formats()) {
        const QString covered = t.mid(f.start, f.end - f.start);
        if (f.type == "bold")
            EXPECT_EQ(covered, "alpha");
        else if (f.type == "italic")
            EXPECT_EQ(covered, "beta");
        else
            EXPECT_EQ(covered, "gamma");
    }
}

TEST_F(InscriptionTest, InsertAtCursorReplacesTheSelection)
{
    KeynoteItem& item = addItem("a", "abcdefgh", {slide("s1", "gh")});
    item.smartNoteHighlights = {SlideHighlight{"s1", 6, 8, 1, "gh"}.toMap()};
    openItem("a");
    note().setSelection(1, 4);
    ins().insertAtCursor("\n---\n");
    // Three characters go and five come in, so the caret lands at 1 + 5 = 6 and the highlight
    // moves from 6 to 8.
    EXPECT_EQ(note().text(), "a\n---\nefgh");
    EXPECT_EQ(note().selectionBase(), 6);
    EXPECT_EQ(note().text().mid(note().highlights()[0].start, 2), "gh");
    EXPECT_EQ(current().smartNoteHighlights[0]["s"], 8);

    // Without a valid selection nothing happens.
    note().setSelection(-1, -1);
    ins().insertAtCursor("x");
    EXPECT_EQ(note().text(), "a\n---\nefgh");
}

TEST_F(InscriptionTest, ASuggestionFollowsTheWordAsItIsTypedOn)
{
    QTemporaryDir words;
    QFile list(words.filePath("words.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("the\ngrace\n");
    // Closed before the checker reads the list, so that the words are really in the file.
    list.close();
    SpellChecker checker(list.fileName());
    checker.init();
    ins().setSpellChecker(&checker);
    addItem("a", "");
    openItem("a");
    ins().setSpellCheckEnabled(true);
    // Typed letter by letter: "gra" and "graace" both suggest "grace" from the same start.
    for (const QString typed : {"The gra", "The graa", "The graac", "The graace"}) {
        // The suggestion and the start at 4 are the same in each round, while the end moves from 7
        // to 10. If an unchanged suggestion kept its old end, accepting would replace just "gra"
        // and leave "The graceace".
        ins().userEdited(typed, int(typed.size()), int(typed.size()));
        ASSERT_EQ(ins().spellSuggestion(), QString("grace")) << typed.toStdString();
        EXPECT_EQ(ins().spellWord(), typed.mid(4)) << "the bar names the whole word";
        EXPECT_EQ(ins().spellWordEnd(), typed.size());
    }
    ins().acceptSpellSuggestion();
    EXPECT_EQ(note().text(), "The grace") << "the whole word is replaced, nothing of it left behind";
    EXPECT_EQ(current().smartNote, "The grace");
}

TEST_F(InscriptionTest, SpellSuggestionsAreTakenOnlyWhileTheWordIsThere)
{
    QTemporaryDir words;
    QFile list(words.filePath("words.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("the\ngrace\nof\nlord\nbe\n");
    list.close();
    SpellChecker checker(list.fileName());
    checker.init();
    ins().setSpellChecker(&checker);

    KeynoteItem& item = addItem("a", "The graace of the Lord");
    // The range lies wholly after the misspelt word, which runs from 4 to 10, so it shows whether
    // accepting a suggestion moves what follows.
    item.smartNoteFormats = {FormatRange{14, 22, "bold"}.toMap()}; // "the Lord"
    openItem("a");
    ins().setSpellCheckEnabled(true);
    note().collapseSelection(6); // in the middle of "graace"
    ins().updateSpellCheck();
    ASSERT_EQ(ins().spellSuggestion(), QString("grace"));
    EXPECT_EQ(ins().spellWordStart(), 4);
    EXPECT_EQ(ins().spellWordEnd(), 10);

    // The spy is made after the first check, so it counts just what the second one sends. The
    // caret moved within the word, which must not cause a redraw.
    QSignalSpy rebuilt(&ins(), &InscriptionController::changed);
    note().collapseSelection(7);
    ins().updateSpellCheck();
    EXPECT_EQ(rebuilt.count(), 0); // same word, same suggestion

    // Accepting goes the way of typing: the ranges after the word move with it.
    EXPECT_TRUE(ins().handleKey(Qt::Key_Right, Qt::NoModifier, false));
    // The Right key was consumed because a suggestion was showing. "graace" loses one letter, so
    // the caret ends at 4 + 5 = 9 and the bold range moves from 14 to 13.
    EXPECT_EQ(note().text(), "The grace of the Lord");
    EXPECT_EQ(note().selectionBase(), 9);
    EXPECT_FALSE(ins().spellSuggestion());
    EXPECT_EQ(current().smartNote, "The grace of the Lord");
    EXPECT_EQ(note().formats()[0], (FormatRange{13, 21, "bold"}));
    EXPECT_EQ(current().smartNoteFormats[0]["s"], 13);
    // The replacement leaves a snapshot pending, so it can become a step in the undo history.
    EXPECT_TRUE(note().hasPendingSnapshot());

    // A single letter is not looked up; a word that changed since is not replaced.
    type(21, 0, " b");
    EXPECT_FALSE(ins().spellSuggestion());
    type(23, 0, "x");
    ASSERT_TRUE(ins().spellSuggestion());
    // The text is changed behind the controller's back, not through userEdited, so the suggestion
    // made for "bx" is still there while the note says "bY". Accepting has to compare the word
    // first, and it drops the stale suggestion without touching the text.
    note().setValue("The grace of the Lord bY", 24, 24);
    note().setPreviousText(note().text());
    ins().acceptSpellSuggestion();
    EXPECT_EQ(note().text(), "The grace of the Lord bY");
    EXPECT_FALSE(ins().spellSuggestion());
    // With no suggestion left the Right key is not consumed and moves the caret as usual.
    EXPECT_FALSE(ins().handleKey(Qt::Key_Right, Qt::NoModifier, false));
}

TEST_F(InscriptionTest, UndoKeysAreConsumedAndStoreTheNote)
{
    addItem("a", "Hello");
    openItem("a");
    type(5, 0, "!");
    // A result of true tells the editor that the key was handled, so it does not run an undo of
    // its own. Ctrl+Shift+Z and Ctrl+Y both redo, and other Ctrl keys such as Ctrl+A are passed
    // on.
    EXPECT_TRUE(ins().handleKey(Qt::Key_Z, Qt::ControlModifier, false));
    EXPECT_EQ(current().smartNote, "Hello");
    EXPECT_TRUE(ins().handleKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false));
    EXPECT_EQ(current().smartNote, "Hello!");
    EXPECT_TRUE(ins().handleKey(Qt::Key_Z, Qt::ControlModifier, false));
    EXPECT_TRUE(ins().handleKey(Qt::Key_Y, Qt::ControlModifier, false));
    EXPECT_EQ(current().smartNote, "Hello!");
    EXPECT_FALSE(ins().handleKey(Qt::Key_A, Qt::ControlModifier, false));
}

TEST_F(InscriptionTest, SermonDetails)
{
    KeynoteItem& sermon = addItem("s", "", {}, "sermon");
    SlideData topic1 = slide("t1", "Grace");
    topic1.group = "Topic";
    SlideData topic2 = slide("t2", "Hope");
    topic2.group = "Topic";
    SlideData scripture1 = slide("r1", "text", "John 3:16");
    scripture1.group = "Scripture";
    SlideData scripture2 = slide("r2", "other", "John 3:16");
    scripture2.group = "Scripture";
    SlideData preacher = slide("p1", "", "Pastor Ann");
    preacher.content.clear();
    preacher.group = "Preacher";
    // The slides and the typed preacher are set before the next addItem, after which this
    // reference may no longer be valid.
    sermon.slides = {topic1, topic2, scripture1, scripture2, preacher};
    sermon.sermonPreacher = "Typed by hand";
    KeynoteItem& other = addItem("n", "note");
    // The item passed in is left out of the search: the note finds the sermon beside it, while the
    // sermon does not find itself.
    EXPECT_TRUE(ins().hasExistingSermon(other));
    EXPECT_FALSE(ins().hasExistingSermon(session->folders()[0].items[0]));

    openItem("s");
    // Opening a sermon fills its fields from the slides by group. Topics are joined with commas, a
    // reference that occurs twice is named once, and a preacher that is already set is not
    // replaced by the one on the slide.
    EXPECT_EQ(current().sermonTopic, "Grace, Hope");
    EXPECT_EQ(current().sermonText, "John 3:16");
    EXPECT_EQ(current().sermonPreacher, "Typed by hand");

    // The last slide is the preacher's. Once no slide of that group is left, a refresh empties the
    // field, even though its value was typed.
    current().slides.pop_back();
    ins().refreshSermonAutoFill(current());
    EXPECT_EQ(current().sermonPreacher, "");

    // Keywords are trimmed before they are compared, so a repeated one and one of blanks are both
    // refused with false.
    EXPECT_TRUE(ins().addKeyword("  Mercy  "));
    EXPECT_FALSE(ins().addKeyword("Mercy"));
    EXPECT_FALSE(ins().addKeyword("   "));
    EXPECT_EQ(current().sermonKeywords, QStringList{"Mercy"});
    ins().removeKeyword("Mercy");
    EXPECT_TRUE(current().sermonKeywords.isEmpty());
    // A refresh does not keep what was there: a keyword set by hand is gone afterwards.
    current().sermonKeywords = {"Hand"};
    ins().refreshKeywords();
    EXPECT_TRUE(current().sermonKeywords.isEmpty());

    // The note cannot become a second sermon; the sermon can become a note, then the other a sermon.
    openItem("n");
    // There can be one sermon at a time, so the toggle is refused while another item is the
    // sermon. Turning that one into a note frees the place.
    EXPECT_FALSE(ins().toggleItemType());
    openItem("s");
    EXPECT_TRUE(ins().toggleItemType());
    EXPECT_EQ(current().type, "note");
    openItem("n");
    EXPECT_TRUE(ins().toggleItemType());
    EXPECT_EQ(current().type, "sermon");
}

TEST_F(InscriptionTest, Counts)
{
    // Words are split at line feeds as well as at runs of blanks. A text of blanks gives an empty
    // string and not "0 words".
    EXPECT_EQ(InscriptionController::wordCountText("  one  two\nthree "), "3 words");
    EXPECT_EQ(InscriptionController::wordCountText(" \n "), "");
    EXPECT_EQ(InscriptionController::wordCount(""), 0);
    EXPECT_EQ(InscriptionController::linkCountText(1), "1 linked slide");
    EXPECT_EQ(InscriptionController::linkCountText(2), "2 linked slides");
}

// Does not use InscriptionTest, because the server has to be in the environment before the session
// is opened. The server is declared before the session and so outlives it.
TEST(InscriptionCoPilot, DevicesFollowTheNoteAndSuggestionsGoIn)
{
    test::KeynoteSessionFixture fixture;
    const quint16 port = test::freeLoopbackPort();
    // The address is a fixed one, so the result does not depend on the network of the machine. The
    // device below connects through the free loopback port.
    CoPilotServer server({.port = port, .localAddress = [] { return QStringLiteral("10.0.0.5"); }});
    PresentationSession::Environment env = fixture.environment();
    env.coPilot = &server;
    const QString file = fixture.path("Service.zps");
    test::writeDocument(file, Json::parse(R"({"keynotes": []})"));
    auto session = fixture.open(file, false, env);
    session->folders().push_back(KeynoteFolder{});
    KeynoteItem item("n1", "Sunday");
    item.type = "sermon";
    item.smartNote = "Grace and peace";
    item.smartNoteFormats = {FormatRange{10, 15, "bold"}.toMap()};
    item.smartNoteHighlights = {SlideHighlight{"s1", 10, 15, 7, "peace"}.toMap()};
    session->folders()[0].items.push_back(item);
    session->setCurrentItemId(QStringLiteral("n1"));
    InscriptionController& ins = session->controller<InscriptionController>();
    ins.loadOpenItem();

    ins.startCoPilot("   "); // blanks only: no password
    ASSERT_TRUE(server.isRunning());
    EXPECT_FALSE(server.hasPassword());
    EXPECT_EQ(server.inscription().text, "Grace and peace");
    EXPECT_EQ(server.inscription().itemType, "sermon");
    ASSERT_EQ(server.inscription().highlights.size(), 1);
    EXPECT_EQ(server.inscription().highlights[0].start, 10);

    // Typing reaches the devices.
    QString typed = "Grace, and peace";
    ins.userEdited(typed, 6, 6);
    // The comma goes in at 5, so the highlight on "peace" moves from 10 to 11, and the server has
    // the new text and range as soon as userEdited returns.
    EXPECT_EQ(server.inscription().text, typed);
    EXPECT_EQ(server.inscription().highlights[0].start, 11);

    // A suggestion from a device goes in after the selection; the ranges after it move.
    test::WsTestClient device(port);
    ASSERT_TRUE(device.waitConnected());
    // Waits for the first frame from the server, so the connection works in both directions before
    // the device sends anything.
    ASSERT_TRUE(device.waitFrames(1));
    device.send(R"({"type":"copilot_suggestion","text":" truly"})");
    ASSERT_TRUE(test::waitUntil([&] { return server.suggestions().size() == 1; }));
    // The selection covers "Grace". The suggestion is put in at its end, 5, and replaces nothing;
    // its 6 characters move "peace" from 11 to 17 in the note, its highlight and the stored
    // format.
    ins.note().setSelection(0, 5);
    ins.acceptSuggestion(server.suggestions()[0]);
    EXPECT_EQ(ins.note().text(), "Grace truly, and peace");
    EXPECT_EQ(session->currentItem()->smartNote, "Grace truly, and peace");
    EXPECT_EQ(ins.note().highlights()[0].start, 17);
    EXPECT_EQ(session->currentItem()->smartNoteFormats[0]["s"], 17);
    // Accepting takes the suggestion off the server's list. The later waits for a size of 1 rely
    // on this, since they would otherwise end on the old entry.
    EXPECT_TRUE(server.suggestions().isEmpty());
    EXPECT_EQ(server.inscription().text, "Grace truly, and peace");

    // Without a selection it is appended at the end.
    device.send(R"({"type":"copilot_suggestion","text":"!"})");
    ASSERT_TRUE(test::waitUntil([&] { return server.suggestions().size() == 1; }));
    ins.acceptSuggestion(server.suggestions()[0]);
    EXPECT_EQ(ins.note().text(), "Grace truly, and peace!");

    device.send(R"({"type":"copilot_suggestion","text":"no"})");
    ASSERT_TRUE(test::waitUntil([&] { return server.suggestions().size() == 1; }));
    // Dismissing removes the suggestion as accepting does, but leaves the note as it was.
    ins.dismissSuggestion(server.suggestions()[0]);
    EXPECT_TRUE(server.suggestions().isEmpty());
    EXPECT_EQ(ins.note().text(), "Grace truly, and peace!");

    ins.stopCoPilot();
    EXPECT_FALSE(server.isRunning());
}

TEST_F(InscriptionTest, TagColoursReachTheHighlights)
{
    KeynoteItem& item = addItem("a", "one two", {slide("s1", "one"), slide("s2", "two")});
    item.smartNoteHighlights = {SlideHighlight{"s1", 0, 3, 1, "one"}.toMap(),
                                SlideHighlight{"s2", 4, 7, 2, "two"}.toMap()};
    openItem("a");
    // Colours are given by slide id. A highlight whose slide is not named keeps its own, and the
    // new colour is stored in the item as well.
    ins().recolorHighlights({{"s2", 0xFFAA0000}});
    EXPECT_EQ(note().highlights()[0].color, 1u);
    EXPECT_EQ(note().highlights()[1].color, 0xFFAA0000u);
    EXPECT_EQ(current().smartNoteHighlights[1]["c"], 0xFFAA0000u);
}

TEST_F(InscriptionTest, VerseSlidesDroppedTogetherFollowEachOtherInTheNote)
{
    addItem("a", "Intro", {slide("s0", "Intro")});
    openItem("a");
    // Two verse slides added after the first slide, linked one after another in slide order.
    current().slides.push_back(slide("bible_1_0", "In the beginning", "Genesis 1:1 (KJV)", "scriptural"));
    current().slides.push_back(slide("bible_1_1", "And the earth", "Genesis 1:2 (KJV)", "scriptural"));
    // The first slide has no highlight, so the first verse finds no anchor and goes to the end.
    // Its new highlight then is the anchor for the second verse, so the calls have to come in
    // slide order. An unknown id changes nothing.
    ins().linkSlideById("bible_1_0");
    ins().linkSlideById("bible_1_1");
    ins().linkSlideById("missing");
    EXPECT_EQ(note().text(), "Intro\n\nGenesis 1:1 (KJV)\n\nGenesis 1:2 (KJV)");
    ASSERT_EQ(note().highlights().size(), 2u);
    EXPECT_EQ(note().highlights()[1].slideId, "bible_1_1");
}

TEST_F(InscriptionTest, LinkingIntoAnItemNeverShownWritesThatItemsOwnNote)
{
    addItem("a", "Note of A");
    addItem("b", "Note of B", {slide("b0", "x"), slide("bible_9", "Verse", "Psalm 23:1 (KJV)", "scriptural")});
    openItem("a");
    session->setCurrentItemId(QStringLiteral("b")); // opened while the inscription is not shown
    // The editor still holds the note of A. The open item's note has to be loaded before the verse
    // is linked; otherwise A's text with the verse added would be stored in B.
    ins().linkSlideById("bible_9");
    EXPECT_EQ(current().smartNote, "Note of B\n\nPsalm 23:1 (KJV)");
    EXPECT_EQ(session->findItem("a")->smartNote, "Note of A");
}

TEST_F(InscriptionTest, VerseLinkingIsASlotThatASessionSignalCanReach)
{
    // The lookup is by the normalized signature, without const or reference. indexOfSlot gives -1
    // when the method is not declared as a slot, and a connection made by name would then fail at
    // run time, not when building.
    EXPECT_GE(ins().metaObject()->indexOfSlot("linkSlideById(QString)"), 0);
}
