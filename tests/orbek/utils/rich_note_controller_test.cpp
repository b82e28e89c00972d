#include "orbek/utils/rich_note_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace orbek;

namespace {

// Loads text and ranges, then replaces [at, at + removed) with inserted the way the editor
// reports a typed change: the new value, then onTextChanged.
struct Note
{
    RichNoteController c;

    Note(const QString& text, std::vector<FormatRange> formats = {}, std::vector<SlideHighlight> highlights = {})
    {
        c.load(text, std::move(formats), std::move(highlights));
    }

    void type(int at, int removed, const QString& inserted)
    {
        QString next = c.text();
        next.replace(at, removed, inserted);
        const int caret = at + int(inserted.size());
        c.setValue(next, caret, caret);
        c.onTextChanged(next);
    }
};

SlideHighlight hl(const QString& id, int s, int e)
{
    return SlideHighlight{id, s, e, 0xFF112233, id};
}

void expectSane(const RichNoteController& c)
{
    const int n = int(c.text().size());
    for (const FormatRange& f : c.formats()) {
        EXPECT_GE(f.start, 0);
        EXPECT_LT(f.start, f.end);
        EXPECT_LE(f.end, n);
    }
    for (size_t i = 0; i < c.highlights().size(); ++i) {
        const SlideHighlight& h = c.highlights()[i];
        EXPECT_GE(h.start, 0);
        EXPECT_LT(h.start, h.end);
        EXPECT_LE(h.end, n);
        if (i > 0) {
            EXPECT_LE(c.highlights()[i - 1].end, h.start) << "highlights overlap or are out of order";
        }
    }
}

} // namespace

TEST(RichNoteController, StoredMapsRoundTripAndRefuseBadEntries)
{
    const FormatRange f{3, 9, QStringLiteral("bold")};
    EXPECT_EQ(f.toMap().dump(), R"({"s":3,"e":9,"t":"bold"})");
    EXPECT_EQ(FormatRange::fromMap(f.toMap()), f);
    EXPECT_FALSE(FormatRange::fromMap(Json::parse(R"({"s":3,"e":9})")));
    EXPECT_FALSE(FormatRange::fromMap(Json::parse(R"({"s":3.5,"e":9,"t":"bold"})")));
    EXPECT_FALSE(FormatRange::fromMap(Json::parse(R"({"s":"3","e":9,"t":"bold"})")));

    const SlideHighlight h{QStringLiteral("slide_1"), 2, 7, 0xFF0D47A1, QStringLiteral("Hi")};
    EXPECT_EQ(h.toMap().dump(), R"({"id":"slide_1","s":2,"e":7,"c":4279060385,"l":"Hi"})");
    EXPECT_EQ(SlideHighlight::fromMap(h.toMap()), h);
    EXPECT_EQ(SlideHighlight::fromMap(Json::parse(R"({"id":null,"e":4})")),
              (SlideHighlight{QString(), 0, 4, 0, QString()}));
    EXPECT_FALSE(SlideHighlight::fromMap(Json::parse(R"({"id":5})")));
    EXPECT_EQ(h.toCoPilotMap().dump(), R"({"slideId":"slide_1","start":2,"end":7,"color":4279060385,"label":"Hi"})");
}

TEST(RichNoteController, FirstChangeOfEmptyNoteSchedulesNothing)
{
    Note n{QString()};
    n.type(0, 0, QStringLiteral("a"));
    EXPECT_FALSE(n.c.hasPendingSnapshot());
    n.type(1, 0, QStringLiteral("b"));
    EXPECT_TRUE(n.c.hasPendingSnapshot());
}

// Format ranges after one typed change in a 12-character note.
TEST(RichNoteController, FormatRangesFollowTyping)
{
    struct Case
    {
        const char* name;
        FormatRange before;
        int at, removed;
        QString inserted;
        std::optional<FormatRange> after;
    };
    const QString bold = QStringLiteral("bold");
    const QString scripture = QStringLiteral("scripture");
    const std::vector<Case> cases = {
        {"type at start joins", {4, 8, bold}, 4, 0, "x", FormatRange{4, 9, bold}},
        {"type at end joins", {4, 8, bold}, 8, 0, "x", FormatRange{4, 9, bold}},
        {"type before moves", {4, 8, bold}, 3, 0, "x", FormatRange{5, 9, bold}},
        {"type after stays", {4, 8, bold}, 9, 0, "x", FormatRange{4, 8, bold}},
        {"scripture: type at start moves it", {4, 8, scripture}, 4, 0, "x", FormatRange{5, 9, scripture}},
        {"scripture: type inside leaves it", {4, 8, scripture}, 6, 0, "x", FormatRange{4, 8, scripture}},
        {"delete over the start clamps to the edit", {4, 6, bold}, 2, 3, "", FormatRange{2, 3, bold}},
        {"delete over the end keeps the rest", {4, 8, bold}, 6, 4, "", FormatRange{4, 6, bold}},
        {"delete the whole range drops it", {4, 8, bold}, 3, 6, "", std::nullopt},
        {"delete inside shrinks", {4, 8, bold}, 5, 2, "", FormatRange{4, 6, bold}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n(QStringLiteral("abcdefghijkl"), {c.before});
        n.type(c.at, c.removed, c.inserted);
        if (c.after) {
            ASSERT_EQ(n.c.formats().size(), 1u);
            EXPECT_EQ(n.c.formats()[0], *c.after);
        } else {
            EXPECT_TRUE(n.c.formats().empty());
        }
    }
}

TEST(RichNoteController, DeletionNeverWidensAFormatOverOutsideCharacters)
{
    // An 8-character note with "ef" bold; deleting "cde" leaves "f" bold, nothing else.
    Note n(QStringLiteral("abcdefgh"), {{4, 6, QStringLiteral("bold")}});
    n.type(2, 3, QString());
    ASSERT_EQ(n.c.text(), QStringLiteral("abfgh"));
    ASSERT_EQ(n.c.formats().size(), 1u);
    EXPECT_EQ(n.c.text().mid(n.c.formats()[0].start, n.c.formats()[0].end - n.c.formats()[0].start),
              QStringLiteral("f"));
}

TEST(RichNoteController, HighlightRules)
{
    struct Case
    {
        const char* name;
        std::vector<SlideHighlight> before;
        int at, removed;
        QString inserted;
        bool skipEnd;
        std::vector<std::pair<int, int>> after;
        QSet<QString> changed;
    };
    const QString text = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    const std::vector<Case> cases = {
        {"inside grows", {hl("slide_a", 10, 20)}, 15, 0, "x", false, {{10, 21}}, {"slide_a"}},
        {"at end grows", {hl("slide_a", 10, 20)}, 20, 0, "x", false, {{10, 21}}, {"slide_a"}},
        {"at end with skip stays", {hl("slide_a", 10, 20)}, 20, 0, "x", true, {{10, 20}}, {}},
        {"at end with neighbour stays",
         {hl("slide_a", 10, 20), hl("slide_b", 20, 25)},
         20,
         0,
         "x",
         false,
         {{10, 20}, {20, 26}},
         {"slide_b"}},
        {"before shifts", {hl("slide_a", 10, 20)}, 3, 0, "xy", false, {{12, 22}}, {}},
        {"scripture inside removed", {hl("bible_1", 10, 20)}, 15, 0, "x", false, {}, {}},
        {"scripture at end stays", {hl("bible_1", 10, 20)}, 20, 0, "x", false, {{10, 20}}, {}},
        {"deleting the whole highlight removes it", {hl("slide_a", 10, 20)}, 8, 14, "", false, {}, {}},
        {"deleting over its end keeps its rest", {hl("slide_a", 10, 20)}, 15, 10, "", false, {{10, 15}}, {"slide_a"}},
        {"deleting over its start keeps its rest", {hl("slide_a", 10, 20)}, 5, 10, "", false, {{5, 10}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n(text, {}, c.before);
        n.c.setSkipEndExpand(c.skipEnd);
        n.type(c.at, c.removed, c.inserted);
        std::vector<std::pair<int, int>> got;
        for (const SlideHighlight& h : n.c.highlights())
            got.emplace_back(h.start, h.end);
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(n.c.changedHighlightIds(), c.changed);
        EXPECT_FALSE(n.c.skipEndExpand());
    }
}

TEST(RichNoteController, OverlapsAreClippedAndTouchingScriptureRemoved)
{
    const QString text = QStringLiteral("0123456789abcdefghijklmnop");
    {
        Note n(text, {}, {hl("slide_b", 5, 15), hl("slide_a", 0, 10)});
        n.type(20, 0, QStringLiteral("x"));
        ASSERT_EQ(n.c.highlights().size(), 2u);
        EXPECT_EQ(n.c.highlights()[0], hl("slide_a", 0, 5));
        EXPECT_EQ(n.c.highlights()[1], hl("slide_b", 5, 15));
    }
    {
        Note n(text, {}, {hl("slide_a", 0, 10), hl("bible_x", 5, 15)});
        n.type(20, 0, QStringLiteral("x"));
        ASSERT_EQ(n.c.highlights().size(), 1u);
        EXPECT_EQ(n.c.highlights()[0].slideId, QStringLiteral("slide_a"));
    }
}

TEST(RichNoteController, SurrogatePairsAreNeverSplit)
{
    // 🙏 and 🙌 share their high surrogate: replacing one with the other is a change at the pair's
    // first unit, so a range starting right after the emoji does not move.
    const QString pray = QString::fromUtf8("🙏");
    const QString raise = QString::fromUtf8("🙌");
    Note n(pray + QStringLiteral("abc"), {{2, 5, QStringLiteral("bold")}}, {hl("slide_a", 0, 2)});
    n.type(0, 2, raise);
    EXPECT_EQ(n.c.formats()[0], (FormatRange{2, 5, QStringLiteral("bold")}));
    EXPECT_EQ(n.c.highlights()[0].start, 0);
    EXPECT_EQ(n.c.highlights()[0].end, 2);

    // Typing an emoji before a range moves it by two units.
    Note m(QStringLiteral("abcdef"), {{3, 5, QStringLiteral("italic")}});
    m.type(1, 0, pray);
    EXPECT_EQ(m.c.formats()[0], (FormatRange{5, 7, QStringLiteral("italic")}));
}

TEST(RichNoteController, IdenticalRunIsSeenAfterTheRun)
{
    Note n(QStringLiteral("aaab"), {{1, 3, QStringLiteral("bold")}});
    n.type(0, 0, QStringLiteral("a")); // "aaaab": the prefix is 3 long
    EXPECT_EQ(n.c.formats()[0], (FormatRange{1, 4, QStringLiteral("bold")}));
}

TEST(RichNoteController, StoredRangesBeyondTheTextAreClamped)
{
    Note n(QStringLiteral("abc"), {{1, 40, QStringLiteral("bold")}, {10, 20, QStringLiteral("italic")}},
           {hl("slide_a", 2, 99)});
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{1, 3, QStringLiteral("bold")}}));
    EXPECT_EQ(n.c.highlights()[0].end, 3);
}

TEST(RichNoteController, ToggleFormatCases)
{
    struct Case
    {
        const char* name;
        std::vector<FormatRange> before;
        int s, e;
        std::vector<FormatRange> after;
    };
    const QString b = QStringLiteral("bold");
    const QString i = QStringLiteral("italic");
    const std::vector<Case> cases = {
        {"merge into one", {{0, 3, b}, {7, 8, i}, {5, 9, b}}, 2, 6, {{7, 8, i}, {0, 9, b}}},
        {"cut out of a range", {{0, 9, b}}, 2, 4, {{0, 2, b}, {4, 9, b}}},
        {"two touching ranges count as covered", {{0, 3, b}, {3, 6, b}}, 0, 6, {}},
        {"partly formatted becomes whole", {{0, 2, b}}, 1, 5, {{0, 5, b}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n(QStringLiteral("0123456789"), c.before);
        n.c.setSelection(c.s, c.e);
        n.c.toggleFormat(b);
        EXPECT_EQ(n.c.formats(), c.after);
    }
    Note n(QStringLiteral("0123"), {{0, 2, b}});
    n.c.setSelection(1, 1);
    EXPECT_FALSE(n.c.selectionHasFormat(b));
    n.c.toggleFormat(b);
    EXPECT_EQ(n.c.formats().size(), 1u);
}

TEST(RichNoteController, ToggleIsOneUndoStepAndFormatChangesCountEvenAtEqualCount)
{
    const QString b = QStringLiteral("bold");
    Note n(QStringLiteral("0123456789"), {{0, 2, b}});
    n.c.setSelection(4, 6);
    n.c.toggleFormat(b); // two ranges now
    n.c.setSelection(0, 2);
    n.c.toggleFormat(b); // one range [4, 6) again, but another one than at load
    n.c.pushSnapshot();  // same count as the load, different ranges: still recorded
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{4, 6, b}}));
    n.c.undo();
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{0, 2, b}, {4, 6, b}}));
    n.c.undo();
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{0, 2, b}}));
    n.c.undo(); // the loaded state is the oldest: nothing further back
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{0, 2, b}}));
    n.c.redo();
    n.c.redo();
    EXPECT_EQ(n.c.formats(), (std::vector<FormatRange>{{4, 6, b}}));
}

TEST(RichNoteController, HistoryKeepsTheNewestHundred)
{
    Note n(QStringLiteral("x"));
    for (int i = 0; i < 101; ++i) {
        n.c.replaceText(0, 0, QStringLiteral("a"));
        n.c.pushSnapshot();
    }
    EXPECT_EQ(n.c.undoSnapshots().size(), 100u);
    EXPECT_EQ(n.c.undoSnapshots().back().text, n.c.text());

    // Repeating the newest state adds nothing and keeps the redo list.
    n.c.pushSnapshot();
    EXPECT_EQ(n.c.undoSnapshots().size(), 100u);
    n.c.undo();
    ASSERT_EQ(n.c.redoSnapshots().size(), 1u);
    n.c.pushSnapshot();
    EXPECT_EQ(n.c.redoSnapshots().size(), 1u);
    EXPECT_EQ(n.c.undoSnapshots().size(), 99u);
}

TEST(RichNoteController, BurstIsOneStepAndUndoCancelsThePendingSnapshot)
{
    Note n(QStringLiteral("Hello"));
    n.type(5, 0, QStringLiteral("a"));
    n.type(6, 0, QStringLiteral("b"));
    n.type(7, 0, QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n.c.hasPendingSnapshot(); }, 2000));
    EXPECT_EQ(n.c.undoSnapshots().size(), 2u);
    n.c.undo(); // one undo takes the whole burst back
    EXPECT_EQ(n.c.text(), QStringLiteral("Hello"));
    n.c.redo();
    EXPECT_EQ(n.c.text(), QStringLiteral("Helloabc"));

    // Undo straight after typing: the pending snapshot is dropped and never empties the redo list.
    n.type(8, 0, QStringLiteral("d"));
    ASSERT_TRUE(n.c.hasPendingSnapshot());
    n.c.undo();
    EXPECT_FALSE(n.c.hasPendingSnapshot());
    EXPECT_EQ(n.c.text(), QStringLiteral("Helloabc"));
    QTest::qWait(RichNoteController::snapshotDelayMs + 100);
    EXPECT_TRUE(n.c.canRedo());
    n.c.redo();
    EXPECT_EQ(n.c.text(), QStringLiteral("Helloabcd"));
}

TEST(RichNoteController, UndoRestoresHighlightsWithTheirText)
{
    Note n(QStringLiteral("intro body outro"), {}, {hl("slide_a", 6, 10)});
    n.type(0, 6, QString()); // "body outro": the highlight moves to [0, 4)
    n.c.pushSnapshot();
    EXPECT_EQ(n.c.highlights()[0].start, 0);
    n.c.undo();
    EXPECT_EQ(n.c.text(), QStringLiteral("intro body outro"));
    EXPECT_EQ(n.c.highlights()[0], hl("slide_a", 6, 10));
}

TEST(RichNoteController, StyledRuns)
{
    Note n(
        QStringLiteral("abcdefgh"),
        {{0, 4, QStringLiteral("bold")}, {2, 6, QStringLiteral("scripture")}, {4, 6, QStringLiteral("strikethrough")}},
        {SlideHighlight{QStringLiteral("s"), 6, 8, 0x00FF0000, QString()}});
    const auto runs = n.c.buildTextSpan();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_TRUE(runs[0].bold && !runs[0].italic);
    EXPECT_TRUE(runs[1].bold && runs[1].italic);
    EXPECT_EQ(runs[1].line, NoteStyleRun::Line::dottedUnderline);
    EXPECT_EQ(runs[1].textColor, 0xFF64B5F6u);
    EXPECT_EQ(runs[2].line, NoteStyleRun::Line::lineThrough); // the later range's line wins
    EXPECT_EQ(runs[3].background, 0x59FF0000u);               // alpha 0 stored, drawn at 0.35
    EXPECT_EQ(runs[3].start, 6);
    EXPECT_EQ(runs[3].end, 8);

    Note empty{QString()};
    EXPECT_EQ(empty.c.buildTextSpan(), std::vector<NoteStyleRun>{NoteStyleRun{}});
}

// Random edits never leave a range outside the text or highlights out of order, and undoing every
// step (each followed by a pause) gives back exactly the earlier states.
TEST(RichNoteController, RandomEditsKeepRangesSaneAndUndoRestoresEveryState)
{
    const QStringList pieces = {QStringLiteral("a"),    QStringLiteral(" "),     QStringLiteral("\n"),
                                QString::fromUtf8("🙏"), QStringLiteral("word "), QString::fromUtf8("é")};
    const QStringList types = {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("strikethrough"),
                               QStringLiteral("scripture")};
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        Note n(QStringLiteral("The quick brown fox jumps over the lazy dog"),
               {{4, 9, QStringLiteral("bold")}, {10, 15, QStringLiteral("scripture")}},
               {hl("slide_a", 0, 3), hl("bible_b", 16, 19), hl("slide_c", 20, 25)});
        std::vector<NoteSnapshot> states{n.c.undoSnapshots().back()};
        for (int step = 0; step < 60; ++step) {
            const int len = int(n.c.text().size());
            const int op = rng.bounded(4);
            int at = rng.bounded(len + 1);
            if (at > 0 && at < len && n.c.text()[at].isLowSurrogate())
                --at;
            if (op == 0 || len == 0) {
                n.type(at, 0, pieces[rng.bounded(pieces.size())]);
            } else if (op == 1) {
                int removed = rng.bounded(std::min(6, len - at) + 1);
                if (at + removed < len && n.c.text()[at + removed].isLowSurrogate())
                    ++removed;
                n.type(at, removed, QString());
            } else if (op == 2) {
                const int e = std::min(len, at + rng.bounded(8));
                n.c.setSelection(at, e);
                n.c.toggleFormat(types[rng.bounded(types.size())]);
            } else {
                n.c.replaceText(at, std::min(len, at + rng.bounded(3)), pieces[rng.bounded(pieces.size())]);
            }
            expectSane(n.c);
            n.c.pushSnapshot();
            if (!(n.c.undoSnapshots().back().text == states.back().text &&
                  n.c.undoSnapshots().back().formats == states.back().formats &&
                  n.c.undoSnapshots().back().highlights == states.back().highlights))
                states.push_back(n.c.undoSnapshots().back());
        }
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            n.c.undo();
            ASSERT_EQ(n.c.text(), states[i].text) << "undo step " << i;
            ASSERT_EQ(n.c.formats(), states[i].formats);
            ASSERT_EQ(n.c.highlights(), states[i].highlights);
        }
        n.c.undo();
        EXPECT_EQ(n.c.text(), states[0].text);
        for (size_t i = 1; i < states.size(); ++i) {
            n.c.redo();
            ASSERT_EQ(n.c.text(), states[i].text) << "redo step " << i;
            ASSERT_EQ(n.c.highlights(), states[i].highlights);
        }
    }
}
