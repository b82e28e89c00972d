/*
 * Checks the preferences screen for section colours, shortcut keys and the default font. Edits go
 * into an ArrangementSettingsDraft, a working copy filled from the two services, and reach them
 * only through save; cancelling drops the draft. The first tests use the draft alone, the later
 * ones type and click through the dialog, with the file picker replaced where fonts are imported.
 * Each test that needs services gets its own folder and preferences.
 */
#include "orbek/widgets/dialogs/arrangement_settings_dialog.h"

#include "common/prefs.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "support/temp_env.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

struct Settings
{
    // Declared first because the preferences and the font folder take their paths from it, and it
    // must outlive them.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    ArrangementService arrangements{prefs};
    CustomFontService fonts{prefs, dir.filePath("fonts")};

    // Keeps the order of the entries, so a test can ask which section was added last.
    QStringList colourNames(const SectionColors& colours) const
    {
        QStringList names;
        for (const auto& [name, colour] : colours.entries())
            names << name;
        return names;
    }
};

} // namespace

TEST(ArrangementSettingsDraft, OpensWithTheServicesValuesAndTheSongsSections)
{
    Settings s;
    s.arrangements.setShortcut("Chorus", "c");
    // Opened without a song, the draft holds just the eight sections the service knows.
    const ArrangementSettingsDraft fromMenu(s.arrangements, s.fonts);
    EXPECT_EQ(fromMenu.colors(), s.arrangements.sectionColors());
    EXPECT_EQ(fromMenu.colors().size(), 8);
    EXPECT_EQ(fromMenu.selectedFont(), "Segoe UI");

    const ArrangementSettingsDraft fromSong(s.arrangements, s.fonts, {"Verse 1", "Chorus"});
    // Chorus is among the eight already, so only "Verse 1" is new: 8 + 1 = 9.
    EXPECT_EQ(fromSong.colors().size(), 9);
    EXPECT_EQ(s.colourNames(fromSong.colors()).last(), "Verse 1");
    // A numbered section starts with the colour of its base name, so "Verse 1" looks like Verse
    // until it is changed.
    EXPECT_EQ(fromSong.colors().find("Verse 1"), s.arrangements.getColorForSection("Verse"));
    // Keys are shown as capitals whatever case they were stored in; this one was set as "c".
    EXPECT_EQ(fromSong.shortcutShown("Chorus"), "C");
}

TEST(ArrangementSettingsDraft, EditsStayInTheDraftUntilSaved)
{
    Settings s;
    s.arrangements.setShortcut("Bridge", "b");
    ArrangementSettingsDraft draft(s.arrangements, s.fonts);

    // Names are trimmed before they are checked: blanks alone are refused, " Chorus " counts as
    // the listed Chorus, and " Solo " is stored as "Solo".
    EXPECT_FALSE(draft.addSection("  "));
    EXPECT_FALSE(draft.addSection(" Chorus "));
    EXPECT_TRUE(draft.addSection(" Solo "));
    EXPECT_EQ(draft.colors().find("Solo"), ArrangementSettingsDraft::newSectionColor);
    draft.setShortcutText("Verse", "V");
    draft.setShortcutText("Chorus", "v"); // the same key twice is allowed
    // A blank text clears the key. The draft must remember that it was cleared, or saving would
    // leave the old "b" in the service.
    draft.setShortcutText("Bridge", " ");
    draft.setColor("Verse", 0xFF795548);
    draft.setSelectedFont("Georgia");
    EXPECT_EQ(draft.shortcutShown("Verse"), "V");
    EXPECT_EQ(draft.shortcutShown("Bridge"), "");
    // Nothing has reached the services yet.
    EXPECT_FALSE(s.arrangements.sectionColors().find("Solo"));
    // The service still answers with the old key, though the draft has already cleared it.
    EXPECT_EQ(s.arrangements.sectionForShortcut("b"), "Bridge");

    draft.save(s.arrangements, s.fonts);
    EXPECT_EQ(s.arrangements.sectionColors().find("Solo"), ArrangementSettingsDraft::newSectionColor);
    EXPECT_EQ(s.arrangements.getColorForSection("Verse"), 0xFF795548u);
    // Verse and Chorus were both given this key, and the lookup settles on Verse.
    EXPECT_EQ(s.arrangements.sectionForShortcut("v"), "Verse");
    EXPECT_EQ(s.arrangements.sectionForShortcut("b"), std::nullopt) << "a cleared key is removed";
    EXPECT_EQ(s.fonts.defaultFontFamily(), "Georgia");
    // Read from the preferences directly, to show that the choice is stored and not just held by
    // the service.
    EXPECT_EQ(s.prefs.getString("custom_default_font"), "Georgia");
}

TEST(ArrangementSettingsDialog, KeysColoursAndSaveThroughTheScreen)
{
    Settings s;
    ArrangementSettingsDialog dialog(s.arrangements, s.fonts);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Preferences");

    QLineEdit* key = dialog.shortcutField("Chorus");
    ASSERT_NE(key, nullptr);
    QTest::keyClicks(key, "C");
    EXPECT_EQ(key->text(), "C");
    // The field shows "C" while the draft keeps "c", so a key works the same however it was typed.
    EXPECT_EQ(dialog.draft().shortcuts().last(), std::make_pair(QString("Chorus"), QString("c")));

    QTest::keyClicks(dialog.newSectionField(), "Tag");
    dialog.addNewSection();
    // An accepted name empties the field, ready for the next one. The second attempt below is
    // refused, and its text stays so that the user can correct it.
    EXPECT_EQ(dialog.newSectionField()->text(), "");
    ASSERT_NE(dialog.shortcutField("Tag"), nullptr);
    QTest::keyClicks(dialog.newSectionField(), "Tag");
    dialog.addNewSection();
    EXPECT_EQ(dialog.newSectionField()->text(), "Tag") << "a listed name stays in the field";

    dialog.reject();
    EXPECT_FALSE(s.arrangements.sectionColors().find("Tag")) << "cancel drops the draft";

    // A fresh dialog reads the services again, so nothing of the cancelled edits is carried over.
    ArrangementSettingsDialog again(s.arrangements, s.fonts);
    again.show();
    QTest::keyClicks(again.shortcutField("Chorus"), "x");
    again.findChild<QPushButton*>("arrangementSave")->click();
    EXPECT_EQ(s.arrangements.sectionForShortcut("x"), "Chorus");
    EXPECT_FALSE(again.isVisible());
}

TEST(ArrangementSettingsDialog, PickerChoosesFromThePalette)
{
    SectionColorPicker picker("Verse", 0xFF4CAF50);
    EXPECT_EQ(picker.windowTitle(), "Pick Color for Verse");
    EXPECT_EQ(ArrangementSettingsDraft::palette().size(), 18);
    // Sets the choice without a click on a swatch, and the picker reports it back at once.
    picker.choose(0xFFFF9800);
    EXPECT_EQ(picker.choice(), 0xFFFF9800u);
}

TEST(ArrangementSettingsDialog, ImportedFontsComeFirstAndBecomeTheChoice)
{
    Settings s;
    QTemporaryDir picked;
    const QString font = QDir(picked.path()).filePath("Chapel Sans.ttf");
    // The copy's file name differs from the family name inside the font, so the name expected
    // below shows that the family is taken from the file name.
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font));
    FileDialogs& dialogs = FileDialogs::instance();
    // The dialog functions sit in one shared instance, so the old one is kept here and put back
    // once the import is done.
    const auto previous = dialogs.openFiles;
    // Stands in for the system's file picker, which would wait for a user. The path is captured by
    // value.
    dialogs.openFiles = [font](QWidget*, const QString&, const QString&) { return QStringList{font}; };

    ArrangementSettingsDialog dialog(s.arrangements, s.fonts);
    dialog.show();
    EXPECT_EQ(dialog.fontBox()->itemText(0), "Segoe UI");
    dialog.findChild<QPushButton*>("importFontsButton")->click();
    // The import finishes after the click returns, so the test waits until the draft has taken up
    // the new family.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.draft().selectedFont() == "Chapel Sans"; }, 5000));
    dialogs.openFiles = previous;

    QComboBox* box = dialog.fontBox();
    EXPECT_EQ(box->itemText(0), "Chapel Sans");
    EXPECT_TRUE(box->itemText(1).isEmpty()) << "a divider after the custom families";
    EXPECT_EQ(box->itemText(2), "Segoe UI");
    EXPECT_EQ(box->currentText(), "Chapel Sans");
    // Each family is drawn in its own font in the list, which serves as a preview.
    EXPECT_EQ(box->itemData(2, Qt::FontRole).value<QFont>().family(), "Segoe UI");
    // Importing changes the draft's choice only; the service keeps its default until the dialog is
    // saved.
    EXPECT_EQ(s.fonts.defaultFontFamily(), "Segoe UI") << "the default waits for Save";
}
