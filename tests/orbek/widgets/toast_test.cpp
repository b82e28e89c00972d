/*
 * Shows real Toast cards on a host window and judges them by their rendered pixels, their
 * visibility and their lifetime. The fixture shows the window before each test and deletes the
 * cards that are left afterwards. Where a card is expected to delete itself, a QPointer watches
 * it, so that a card that is merely hidden can be told from one that is gone.
 */
#include "orbek/widgets/shell/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace orbek;

namespace {

// How many pixels of the image are close to colour (the icon is anti-aliased, its core is not).
int pixelsNear(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must differ by less than 24: for 0xFF4CAF50, whose red is 76, red may
            // run from 53 to 99. The alpha limit drops the faint edge pixels.
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24
                && std::abs(c.blue() - colour.blue()) < 24)
                ++count;
        }
    }
    return count;
}

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 500);
        window.show();
    }
    void TearDown() override
    {
        // findChildren returns a separate list, so deleting the cards does not disturb the loop.
        for (Toast* toast : window.findChildren<Toast*>())
            delete toast;
    }

    QWidget window;
};

} // namespace

TEST_F(ToastTest, EachKindDrawsItsIconInItsOwnColour)
{
    struct Case
    {
        Toast::Kind kind;
        QRgb colour;
    };
    const Case cases[] = {
        {Toast::Kind::success, 0xFF4CAF50},  {Toast::Kind::failure, 0xFFEF5350},
        {Toast::Kind::warning, 0xFFFF9800},  {Toast::Kind::notified, 0xFF4CAF50},
        {Toast::Kind::reminded, 0xFF42A5F5}, {Toast::Kind::accent, 0xFFAB47BC},
    };
    // Five colours serve six kinds, since success and notified share one. Every card is searched
    // for all five, so an icon in the wrong colour fails both as missing and as unexpected.
    const QColor all[] = {QColor(0xFF4CAF50), QColor(0xFFEF5350), QColor(0xFFFF9800), QColor(0xFF42A5F5),
                          QColor(0xFFAB47BC)};
    for (const Case& c : cases) {
        Toast* toast = Toast::show(&window, c.kind, QStringLiteral("Title"), QStringLiteral("Line"));
        ASSERT_TRUE(toast);
        EXPECT_EQ(Toast::accentOf(c.kind), QColor(c.colour));
        const QImage shot = toast->grab().toImage();
        for (const QColor& colour : all) {
            if (colour == QColor(c.colour))
                EXPECT_GT(pixelsNear(shot, colour), 5) << colour.name().toStdString();
            else
                EXPECT_EQ(pixelsNear(shot, colour), 0) << colour.name().toStdString();
        }
        delete toast;
    }
}

TEST_F(ToastTest, BellAndClockAreDifferentIconsFromTheCheck)
{
    // Success and notified share the green; the ringing bell must still be its own picture.
    Toast* success = Toast::show(&window, Toast::Kind::success, QStringLiteral("A"));
    // The image keeps its own hold on the pixels, so it stays valid after the card is deleted
    // below.
    const QImage check = success->findChild<QLabel*>(QStringLiteral("toastIcon"))->pixmap().toImage();
    delete success;
    Toast* notified = Toast::show(&window, Toast::Kind::notified, QStringLiteral("A"));
    const QImage bell = notified->findChild<QLabel*>(QStringLiteral("toastIcon"))->pixmap().toImage();
    EXPECT_NE(check, bell);
}

TEST_F(ToastTest, TheCloseButtonDismissesTheCardAtOnce)
{
    QPointer<Toast> toast = Toast::show(&window, Toast::Kind::success, QStringLiteral("Success"),
                                        QStringLiteral("Song created successfully."));
    ASSERT_TRUE(toast);
    // Lets pending events run, so that the card is laid out before its geometry is read.
    QTest::qWait(0);
    EXPECT_TRUE(toast->isVisible());
    auto* close = toast->findChild<QToolButton*>(QStringLiteral("toastClose"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isVisible());
    // The button's centre is mapped to the window because the card's geometry is given in its
    // parent's coordinates, not its own.
    EXPECT_TRUE(toast->geometry().contains(close->mapTo(&window, close->rect().center())));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(toast->isVisible());
    // The click hides the card at once but its deletion is still queued; sending the deferred
    // deletes carries it out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull());
}

TEST_F(ToastTest, ACardStaysForTheTimeItIsGiven)
{
    QPointer<Toast> brief = Toast::show(&window, Toast::Kind::warning, QStringLiteral("No text content found in file"),
                                        {}, 150);
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->kind(), Toast::Kind::warning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return brief.isNull(); }, 2000));

    QPointer<Toast> standing = Toast::show(&window, Toast::Kind::success, QStringLiteral("Saved"));
    // This wait is twice the 150 ms of the brief card, so a default as short as that would fail.
    QTest::qWait(300);
    EXPECT_FALSE(standing.isNull()) << "a card without a time of its own stays for the usual time";
}
