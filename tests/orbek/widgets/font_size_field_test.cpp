// The size field on its own: commits of typed text, a value arriving while typing, and the preset
// list.
#include "orbek/services/presentation/font_size_input.h"
#include "orbek/widgets/artboard/font_size_field.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

class FontSizeFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        field = new FontSizeField(48, &window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(200, 100);
        window.show();
        window.activateWindow(); // no window manager does it under Xvfb
        // Keyboard focus, on which the commits depend, is only given to widgets in the active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The owner takes every reported size, as the text panel does.
        QObject::connect(field, &FontSizeField::sizeChosen, field, [this](int size) {
            reported << size;
            // Handing the size back makes it the field's current value, the one that later commits
            // are compared with.
            field->setValue(size);
        });
    }

    QWidget window;
    FontSizeField* field = nullptr;
    QLineEdit* other = nullptr;
    QList<int> reported;
};

TEST_F(FontSizeFieldTest, TypedTextIsCommittedByEnterAndByLeavingTheField)
{
    field->editor()->setFocus();
    // The unit is dropped when the text is read, so "72pt" gives 72.
    field->editor()->setText("72pt");
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(reported, QList<int>{72});

    field->editor()->setText("72");
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(reported, QList<int>{72}) << "the current size reports nothing";

    // With the old text selected, typing replaces it; otherwise the digits would be added to "72".
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), "36");
    other->setFocus(); // clicking into another control
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    EXPECT_EQ(reported, (QList<int>{72, 36}));
}

TEST_F(FontSizeFieldTest, AValueFromOutsideWaitsWhileTheNumberIsBeingTyped)
{
    field->editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->editor()->hasFocus(); }));
    field->editor()->setText("6");
    // The value changes to 24 but the typed text stays, because the editor has the focus.
    field->setValue(24); // another element was selected
    EXPECT_EQ(field->editor()->text(), "6");
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // The typed 6 is raised to 8, which differs from 24 and is therefore reported.
    EXPECT_EQ(reported, QList<int>{8}) << "compared with the new value, held at the minimum";

    // Once the focus is elsewhere, a value from outside shows in the editor at once.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    field->setValue(96);
    EXPECT_EQ(field->editor()->text(), "96");
}

TEST_F(FontSizeFieldTest, PresetListReportsEvenTheCurrentSize)
{
    // Anywhere in the box but the number opens the list.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 8, field->height() / 2));
    ASSERT_TRUE(field->isDropdownOpen());
    QListWidget* list = field->presetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), int(font_size::kPresets.size()));
    EXPECT_LE(list->window()->height(), 260);
    // 48 is the size the fixture gave the field. The row after it is checked too, so that a list
    // with every row in bold would not pass.
    const int current = font_size::presetIndex(48);
    EXPECT_EQ(list->item(current)->font().weight(), QFont::DemiBold) << "the current size is highlighted";
    EXPECT_NE(list->item(current + 1)->font().weight(), QFont::DemiBold);

    // Emits the list's signal directly instead of clicking, so the row need not be scrolled into
    // view.
    emit list->itemClicked(list->item(current));
    EXPECT_EQ(reported, QList<int>{48}) << "picked from the list, the same size is reported again";
    EXPECT_FALSE(field->isDropdownOpen());

    // The same call opens a closed list and closes an open one.
    field->toggleDropdown();
    ASSERT_TRUE(field->isDropdownOpen());
    field->toggleDropdown();
    EXPECT_FALSE(field->isDropdownOpen());
    // 50 lies between the presets, so no row may be highlighted, not even the nearest.
    field->setValue(50);
    field->showDropdown();
    for (int i = 0; i < field->presetList()->count(); ++i)
        EXPECT_NE(field->presetList()->item(i)->font().weight(), QFont::DemiBold) << "50 is no preset";
}

} // namespace
