/*
 * Checks that a failed picture load is logged under the right category and that filter rules can
 * silence it. The fixture writes a file that is no picture; each test starts a capture, loads the
 * file and looks at the caught lines. The capture swaps in a process-wide message handler and
 * keeps its lines in static storage, so two captures alive at once would mix their lines.
 */
#include "common/log_categories.h"
#include "orbek/render/slide_renderer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace orbek;

namespace {

struct LoggedLine
{
    QtMsgType type;
    QString category;
    QString text;
};

// Every line logged while it lives, with its category; puts the handler and the rules back after.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_lines.clear(); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    const QList<LoggedLine>& lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        s_lines.append(LoggedLine{type, QString::fromUtf8(context.category), text});
    }
    // Static because the message handler is a plain function pointer with no object behind it; the
    // constructor empties the list, so lines from an earlier test don't count.
    static inline QList<LoggedLine> s_lines;
    QtMessageHandler m_previous;
};

class LogCategoriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        brokenPath = dir.filePath("broken.png");
        QFile file(brokenPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    // A picture that cannot be decoded: the renderer logs one warning for it.
    void loadBroken()
    {
        // A new cache for each call, so the second load in a test can't be answered from the
        // first.
        ImageCache cache;
        EXPECT_TRUE(cache.load(brokenPath).isNull());
    }

    QTemporaryDir dir;
    QString brokenPath;
};

TEST_F(LogCategoriesTest, ALineGoesToItsSubsystemsCategoryAndStartsWithItsPrefix)
{
    LogCapture log;
    loadBroken();
    ASSERT_EQ(log.lines().size(), 1);
    const LoggedLine& line = log.lines().front();
    EXPECT_EQ(line.type, QtWarningMsg);
    EXPECT_EQ(line.category, "orbek.projector");
    EXPECT_TRUE(line.text.startsWith("[Projector] Image load error: " + brokenPath)) << line.text.toStdString();
}

TEST_F(LogCategoriesTest, ARuleSwitchesOneCategoryOffAndLeavesTheOthers)
{
    LogCapture log;
    QLoggingCategory::setFilterRules("orbek.projector.debug=false");
    loadBroken();
    EXPECT_EQ(log.lines().size(), 1) << "switching the debug lines off keeps the warnings";

    // Setting rules replaces the former ones, so the debug rule is gone here; the count stays at 1
    // because the second load's warning is dropped.
    QLoggingCategory::setFilterRules("orbek.projector.warning=false");
    loadBroken();
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_FALSE(lcProjector().isWarningEnabled());
    EXPECT_TRUE(lcNdi().isWarningEnabled());

    QLoggingCategory::setFilterRules("orbek.*=false");
    EXPECT_FALSE(lcCloud().isDebugEnabled());
    EXPECT_FALSE(lcBackend().isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(lcProjector().isDebugEnabled());
}

} // namespace
