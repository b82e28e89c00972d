#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orbek {

class BiblePanelModel;
class BibleVersionCatalog;
class VerseCardList;

// The scripture browser of the Bible column: language, version, search, book and chapter, the verse
// cards, the Prev/Next bar, the "Themes" section and the "Bible Versions" section. It draws a
// BiblePanelModel and forwards the user's actions to it; projecting and saving go out through the
// model's signals.
class BiblePanel : public QWidget
{
    Q_OBJECT
public:
    // Takes the model over (it becomes a child) and starts it.
    explicit BiblePanel(BiblePanelModel* model, QWidget* parent = nullptr);

    BiblePanelModel& model() const { return *m_model; }
    VerseCardList* verseList() const { return m_verses; }

private:
    QWidget* buildReady();
    QWidget* buildThemes();
    void sync();
    void syncVersions();
    void syncBooks();
    void syncVerseArea();
    void syncThemes();
    void newTheme();
    void editTheme();

    BiblePanelModel* m_model;
    QStackedWidget* m_pages;
    QPushButton* m_english;
    QPushButton* m_tagalog;
    QComboBox* m_version;
    QWidget* m_versionSpinner;
    QLineEdit* m_search;
    QWidget* m_bookRow;
    QComboBox* m_book;
    QComboBox* m_chapter;
    QStackedWidget* m_verseArea;
    QLabel* m_verseMessage;
    QLabel* m_verseIcon;
    VerseCardList* m_verses;
    QWidget* m_navBar;
    QLabel* m_navLabel;
    QPushButton* m_themesHeader;
    QWidget* m_themesBody;
    QComboBox* m_theme;
    QPushButton* m_edit;
    QPushButton* m_dup;
    QPushButton* m_del;
    QList<QPushButton*> m_sizeToggles;
    QList<QPushButton*> m_bracketToggles;
    BibleVersionCatalog* m_catalog;
    QLabel* m_copyright;
    QStringList m_versionKeys;
    QStringList m_bookKeys;
    QString m_booksOf;
    QString m_chaptersOf;
};

} // namespace orbek
