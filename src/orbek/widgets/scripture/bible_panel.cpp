/*
 * Draws one BiblePanelModel as a stack of three pages (loading, no data, ready) and turns clicks
 * and typing into calls on that model. Control runs in a circle: a widget calls the model, the
 * model emits a signal, and the sync methods copy its state back into the widgets. Handlers
 * therefore leave the widgets alone, except for opening the Themes section, which is local to the
 * panel. The build methods must run before the first sync, because they create the widgets that
 * sync fills. Book, chapter and version lists are refilled only when a remembered key differs,
 * while the theme list is refilled each time.
 */
#include "orbek/widgets/scripture/bible_panel.h"

#include "orbek/services/bible_panel_model.h"
#include "orbek/widgets/scripture/bible_version_catalog.h"
#include "orbek/widgets/scripture/progress_ring.h"
#include "orbek/widgets/scripture/scripture_theme_editor.h"
#include "orbek/widgets/scripture/verse_card_list.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Setting a style sheet replaces the widget's previous one completely, so each of these strings
// carries the whole look of a button state and not just the difference.
const QString kAccentButton = QStringLiteral("QPushButton { background: #9C27B0; color: white; font-weight: 600; "
                                             "border: none; border-radius: 4px; padding: 4px; }");
// Carries a rule for :disabled, which is what dims Edit, Dup and Del when syncThemes disables
// them.
const QString kPlainButton = QStringLiteral(
    "QPushButton { background: #1E1E1E; color: #CCCCCC; border: 1px solid #333333; border-radius: 4px; padding: 4px; }"
    "QPushButton:disabled { color: #555555; border-color: #2A2A2A; }");
// Marks the chosen verse number toggle; syncThemes swaps it with kPlainButton.
const QString kToggleOn = QStringLiteral(
    "QPushButton { background: #7B1FA2; color: white; font-weight: 600; border: 1px solid #9C27B0; border-radius: 4px; "
    "padding: 3px; }");

// Makes a button in the plain look. Those that show a choice get another sheet later from sync or
// syncThemes, so a style set once on them by hand would not last.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(kPlainButton);
    return b;
}

// The pixel ratio comes in as an argument because a free function has no widget to ask. QColor
// built from a packed 0xAARRGGBB number ignores the alpha byte, so the colour is opaque either
// way.
QIcon searchIcon(qreal ratio)
{
    return QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/search.svg"), QColor(0xFF888888), 14, ratio));
}

// Centred grey text for the empty and waiting states. Plain text format stops Qt from guessing at
// rich text, so characters such as < appear as written.
QLabel* message(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #888888;"));
    return label;
}

} // namespace

// Wires everything in a fixed order: pages first, then signals, then one sync, then start(). The
// signal connections use m_verses, which exists only after buildReady has run.
BiblePanel::BiblePanel(BiblePanelModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("biblePanel"));
    // Ties the model's lifetime to the panel, so the caller must not delete it or keep using it
    // after the panel is gone.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // While the data loads: a turning ring over "Loading Bible...".
    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* loadingRing = new ProgressRing(28, loading);
    loadingRing->setObjectName(QStringLiteral("loadingRing"));
    loadingRing->setColor(QColor(0xFF9C27B0));
    loadingRing->setStrokeWidth(3);
    loadingLayout->addWidget(loadingRing, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(message(QStringLiteral("Loading Bible..."), QStringLiteral("loading"), loading));
    loadingLayout->addStretch(1);
    // The order of these three addWidget calls is a contract with sync, which picks pages by
    // number: 0 is loading, 1 is no data, 2 is ready. A page put in between would shift the later
    // ones.
    m_pages->addWidget(loading);
    m_pages->addWidget(message(QStringLiteral("No Bible data found."), QStringLiteral("noData"), this));
    m_pages->addWidget(buildReady());

    // Three signals for three amounts of work: changed refreshes the controls, versesChanged
    // reloads the cards, and selectionChanged only has the existing cards refreshed.
    connect(m_model, &BiblePanelModel::changed, this, &BiblePanel::sync);
    connect(m_model, &BiblePanelModel::versesChanged, this, &BiblePanel::syncVerseArea);
    connect(m_model, &BiblePanelModel::selectionChanged, m_verses->cards(), &VerseCardModel::refresh);
    // Shows the page for the model's present state before loading begins. start() comes last so
    // that signals it leads to find the connections and widgets in place.
    sync();
    m_model->start();
}

// Builds the ready page from top to bottom and fills most of the member pointers. It sets no model
// data; the widgets stay empty until sync sees the ready state.
QWidget* BiblePanel::buildReady()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    auto* languages = new QHBoxLayout;
    m_english = button(QStringLiteral("English"), QStringLiteral("english"), page);
    m_tagalog = button(QStringLiteral("Tagalog"), QStringLiteral("tagalog"), page);
    languages->addWidget(m_english, 1);
    languages->addWidget(m_tagalog, 1);
    v->addLayout(languages);
    connect(m_english, &QPushButton::clicked, this, [this] { m_model->setLanguage(BiblePanelModel::kEnglish); });
    connect(m_tagalog, &QPushButton::clicked, this, [this] { m_model->setLanguage(BiblePanelModel::kTagalog); });

    auto* versionRow = new QHBoxLayout;
    m_version = new QComboBox(page);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setMaxVisibleItems(10);
    auto* versionRing = new ProgressRing(14, page);
    versionRing->setColor(QColor(0xFF9C27B0));
    versionRing->setStrokeWidth(1.5);
    // Kept as a plain QWidget, since after this only its visibility changes.
    m_versionSpinner = versionRing;
    m_versionSpinner->setObjectName(QStringLiteral("versionLoading"));
    versionRow->addWidget(m_version, 1);
    versionRow->addWidget(m_versionSpinner);
    v->addLayout(versionRow);
    // activated fires only when the user picks an entry, not on setCurrentIndex, so a sync can't
    // be mistaken for a choice. The row is looked up in a freshly fetched list, which syncVersions
    // also used in the same order; the range check covers a list that has become shorter since.
    connect(m_version, &QComboBox::activated, this, [this](int index) {
        const QList<BibleVersionInfo> infos = m_model->languageVersions();
        if (index >= 0 && index < infos.size())
            m_model->selectVersion(infos.at(index));
    });

    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Search (e.g. John 3:16)"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(searchIcon(devicePixelRatioF()), QLineEdit::LeadingPosition);
    v->addWidget(m_search);
    // Goes to the model on each change of the text, including the clear button, which sends an
    // empty query.
    connect(m_search, &QLineEdit::textChanged, m_model, &BiblePanelModel::setSearchQuery);

    // Wraps both combo boxes in one widget so that sync can hide them together during a search.
    m_bookRow = new QWidget(page);
    auto* bookLayout = new QHBoxLayout(m_bookRow);
    bookLayout->setContentsMargins(0, 0, 0, 0);
    m_book = new QComboBox(m_bookRow);
    m_book->setObjectName(QStringLiteral("book"));
    m_book->setPlaceholderText(QStringLiteral("Book"));
    m_book->setMaxVisibleItems(12);
    m_chapter = new QComboBox(m_bookRow);
    m_chapter->setObjectName(QStringLiteral("chapter"));
    m_chapter->setPlaceholderText(QStringLiteral("Ch"));
    m_chapter->setMaxVisibleItems(10);
    bookLayout->addWidget(m_book, 2);
    bookLayout->addWidget(m_chapter, 1);
    v->addWidget(m_bookRow);
    // The combo shows labels, so the row number is translated through m_bookKeys, which syncBooks
    // fills in the same order. Row 2 selects m_bookKeys.at(2), whatever its label says. Changing
    // one list without the other would select the wrong book.
    connect(m_book, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_bookKeys.size())
            m_model->selectBook(m_bookKeys.at(index));
    });
    // The chapter number is read from the item's data and not worked out from the row, so the list
    // may start at any number or have gaps.
    connect(m_chapter, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_model->selectChapter(m_chapter->itemData(index).toInt());
    });

    m_verseArea = new QStackedWidget(page);
    // The placeholder: a book icon over "Select a book and chapter", or "No results found." alone.
    auto* placeholder = new QWidget(page);
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(1);
    m_verseIcon = new QLabel(placeholder);
    m_verseIcon->setObjectName(QStringLiteral("verseIcon"));
    m_verseIcon->setPixmap(
        SvgIcon::pixmap(QStringLiteral(":/assets/icons/book_open.svg"), QColor(0xFF555555), 36, devicePixelRatioF()));
    m_verseIcon->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(m_verseIcon);
    // Starts empty; syncVerseArea sets the text before it brings this page forward. The label must
    // stay a direct child of the placeholder, because that method finds the page through
    // parentWidget().
    m_verseMessage = message(QString(), QStringLiteral("verseMessage"), placeholder);
    placeholderLayout->addWidget(m_verseMessage);
    placeholderLayout->addStretch(1);
    m_verses = new VerseCardList(*m_model, page);
    m_verseArea->addWidget(placeholder);
    m_verseArea->addWidget(m_verses);
    // The only entry of the page's column with a stretch factor, so the cards take the spare
    // height when the panel grows.
    v->addWidget(m_verseArea, 1);

    // A widget of its own so that the whole bar can be hidden while no verse has been projected.
    m_navBar = new QWidget(page);
    m_navBar->setObjectName(QStringLiteral("navBar"));
    auto* nav = new QHBoxLayout(m_navBar);
    nav->setContentsMargins(0, 0, 0, 0);
    auto* prev = button(QStringLiteral("\u2039"), QStringLiteral("prev"), m_navBar);
    prev->setToolTip(QStringLiteral("Prev"));
    auto* next = button(QStringLiteral("\u203A"), QStringLiteral("next"), m_navBar);
    next->setToolTip(QStringLiteral("Next"));
    m_navLabel = new QLabel(m_navBar);
    m_navLabel->setObjectName(QStringLiteral("navLabel"));
    m_navLabel->setAlignment(Qt::AlignCenter);
    m_navLabel->setTextFormat(Qt::PlainText);
    nav->addWidget(prev);
    nav->addWidget(m_navLabel, 1);
    nav->addWidget(next);
    v->addWidget(m_navBar);
    // The argument is a step relative to the current verse: -1 goes back, +1 goes forward. What
    // happens at either end is up to the model.
    connect(prev, &QPushButton::clicked, this, [this] { m_model->navigateVerse(-1); });
    connect(next, &QPushButton::clicked, this, [this] { m_model->navigateVerse(+1); });

    v->addWidget(buildThemes());
    m_catalog = new BibleVersionCatalog(*m_model, page);
    v->addWidget(m_catalog);

    m_copyright = new QLabel(page);
    m_copyright->setObjectName(QStringLiteral("copyright"));
    m_copyright->setAlignment(Qt::AlignCenter);
    m_copyright->setWordWrap(true);
    m_copyright->setTextFormat(Qt::PlainText);
    m_copyright->setStyleSheet(QStringLiteral("color: #777777; font-size: 9px;"));
    v->addWidget(m_copyright);
    return page;
}

// Builds the collapsible theme section. Whether it is open is held in the header button's checked
// state and not in the model, so a sync neither opens nor closes it.
QWidget* BiblePanel::buildThemes()
{
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // Header: the palette icon (in the accent colour while open), "Themes" and a chevron at the right.
    m_themesHeader = new QPushButton(box);
    m_themesHeader->setObjectName(QStringLiteral("themesHeader"));
    m_themesHeader->setCheckable(true);
    m_themesHeader->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, and this one has neither; the
    // labels in its layout don't count. Without a minimum height the row could come out too low
    // for them.
    m_themesHeader->setMinimumHeight(28);
    m_themesHeader->setStyleSheet(QStringLiteral("QPushButton#themesHeader { background: transparent; border: none; }"));
    auto* headerRow = new QHBoxLayout(m_themesHeader);
    headerRow->setContentsMargins(4, 2, 4, 2);
    headerRow->setSpacing(6);
    auto* paletteIcon = new QLabel(m_themesHeader);
    paletteIcon->setObjectName(QStringLiteral("themesIcon"));
    auto* themesTitle = new QLabel(QStringLiteral("Themes"), m_themesHeader);
    themesTitle->setStyleSheet(QStringLiteral("color: #DDDDDD; font-weight: 600;"));
    auto* chevron = new QLabel(m_themesHeader);
    chevron->setObjectName(QStringLiteral("themesChevron"));
    chevron->setStyleSheet(QStringLiteral("color: #AAAAAA;"));
    // The labels lie on top of the button and would otherwise receive the mouse themselves.
    // Passing events through makes the whole header clickable.
    for (QLabel* label : {paletteIcon, themesTitle, chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(paletteIcon);
    headerRow->addWidget(themesTitle);
    headerRow->addStretch(1);
    headerRow->addWidget(chevron);
    // Draws the open or closed look. The icon is rendered anew on each toggle, since its colour is
    // part of the pixmap, and with the pixel ratio of that moment.
    const auto showOpen = [this, paletteIcon, chevron](bool open) {
        paletteIcon->setPixmap(SvgIcon::pixmap(QStringLiteral(":/assets/icons/palette.svg"),
                                               open ? QColor(0xFFCE93D8) : QColor(0xFF888888), 16,
                                               devicePixelRatioF()));
        chevron->setText(open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    };
    // The button starts unchecked and toggled is emitted only on a change, so the closed look has
    // to be drawn once by hand.
    showOpen(false);
    connect(m_themesHeader, &QPushButton::toggled, this, showOpen);
    v->addWidget(m_themesHeader);

    m_themesBody = new QWidget(box);
    auto* body = new QVBoxLayout(m_themesBody);
    body->setContentsMargins(0, 0, 0, 0);
    m_theme = new QComboBox(m_themesBody);
    m_theme->setObjectName(QStringLiteral("theme"));
    m_theme->setMaxVisibleItems(8); // about 250 high
    body->addWidget(m_theme);
    // The theme's id travels as item data, so the choice holds even when two themes share a name.
    // An item without an id is ignored.
    connect(m_theme, &QComboBox::activated, this, [this](int index) {
        const QString id = m_theme->itemData(index).toString();
        if (!id.isEmpty())
            m_model->selectTheme(id);
    });

    auto* actions = new QHBoxLayout;
    // Each an icon and a short label.
    auto* add = button(QStringLiteral("New"), QStringLiteral("themeNew"), m_themesBody);
    add->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/plus.svg"), QColor(0xFFCCCCCC), 12,
                                       devicePixelRatioF())));
    m_edit = button(QStringLiteral("\u270E Edit"), QStringLiteral("themeEdit"), m_themesBody);
    m_dup = button(QStringLiteral("\u29C9 Dup"), QStringLiteral("themeDup"), m_themesBody);
    m_del = button(QStringLiteral("Del"), QStringLiteral("themeDel"), m_themesBody);
    m_del->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/delete.svg"), QColor(0xFFCCCCCC), 12,
                                         devicePixelRatioF())));
    for (QPushButton* b : {add, m_edit, m_dup, m_del})
        actions->addWidget(b, 1);
    body->addLayout(actions);
    // New and Edit go through the panel because they open an editor first. Dup and Del go straight
    // to the model without naming a theme, so the model decides which one they act on.
    connect(add, &QPushButton::clicked, this, &BiblePanel::newTheme);
    connect(m_edit, &QPushButton::clicked, this, &BiblePanel::editTheme);
    connect(m_dup, &QPushButton::clicked, m_model, &BiblePanelModel::duplicateTheme);
    connect(m_del, &QPushButton::clicked, m_model, &BiblePanelModel::deleteTheme);

    auto* caption = new QLabel(QStringLiteral("VERSE NUMBER"), m_themesBody);
    caption->setStyleSheet(QStringLiteral("color: #888888; font-size: 10px; font-weight: 600;"));
    body->addWidget(caption);
    // Builds one row of exclusive choices. The outer lambda may capture by reference because it
    // runs only inside this function, while the click handler outlives it and so copies the setter
    // and the value. The value is also stored as a property, which syncThemes compares with the
    // model to find the lit button.
    auto toggleRow = [&](const QList<std::pair<QString, QString>>& entries, QList<QPushButton*>& toggles,
                         void (BiblePanelModel::*set)(const QString&)) {
        auto* row = new QHBoxLayout;
        for (const auto& [label, value] : entries) {
            auto* toggle = button(label, QStringLiteral("verseNumber_") + value, m_themesBody);
            toggle->setProperty("value", value);
            connect(toggle, &QPushButton::clicked, this, [this, set, value] { (m_model->*set)(value); });
            toggles << toggle;
            row->addWidget(toggle, 1);
        }
        body->addLayout(row);
    };
    toggleRow({{QStringLiteral("Hidden"), QStringLiteral("hidden")},
               {QStringLiteral("Small"), QStringLiteral("small")},
               {QStringLiteral("Normal"), QStringLiteral("normal")}},
              m_sizeToggles, &BiblePanelModel::setVerseNumberSize);
    toggleRow({{QStringLiteral("[ ]"), QStringLiteral("square")},
               {QStringLiteral("( )"), QStringLiteral("round")},
               {QStringLiteral("None"), QStringLiteral("none")}},
              m_bracketToggles, &BiblePanelModel::setVerseNumberBracket);
    v->addWidget(m_themesBody);
    // An explicit hide matches the unchecked header and also keeps the body hidden when its parent
    // is shown; without it the body would appear along with the page.
    m_themesBody->hide();
    connect(m_themesHeader, &QPushButton::toggled, m_themesBody, &QWidget::setVisible);
    return box;
}

// Brings the controls in line with the model. Outside the ready state only the page is switched
// and the rest keeps its old content, which is not visible then. It may run at any time and as
// often as needed.
void BiblePanel::sync()
{
    switch (m_model->state()) {
    case BiblePanelModel::State::loading:
        m_pages->setCurrentIndex(0);
        return;
    case BiblePanelModel::State::noData:
        m_pages->setCurrentIndex(1);
        return;
    case BiblePanelModel::State::ready:
        // Runs on entering the ready page only. syncVerseArea does nothing before the model is
        // ready, so the verse area has to catch up here; later changes reach it through
        // versesChanged.
        if (m_pages->currentIndex() != 2) {
            m_pages->setCurrentIndex(2);
            syncVerseArea();
        }
        break;
    }
    const bool english = m_model->language() == BiblePanelModel::kEnglish;
    const bool tagalog = m_model->language() == BiblePanelModel::kTagalog;
    m_english->setStyleSheet(english ? kAccentButton : kPlainButton);
    m_tagalog->setStyleSheet(tagalog ? kAccentButton : kPlainButton);
    syncVersions();
    m_versionSpinner->setVisible(m_model->isVersionLoading());
    // A search takes the place of browsing, so the book and chapter boxes disappear while one is
    // active.
    m_bookRow->setVisible(!m_model->isSearching());
    syncBooks();
    m_navBar->setVisible(m_model->lastProjectedVerse().has_value());
    m_navLabel->setText(m_model->lastProjectedLabel());
    syncThemes();
    m_catalog->sync();
    const auto copyright = m_model->copyright();
    m_copyright->setVisible(copyright.has_value() && !copyright->text.isEmpty());
    m_copyright->setText(copyright ? copyright->text : QString());
}

// Refills the version box only if the labels changed, then sets the current row in any case. The
// first comparison is against an empty list, which is right, since the box is empty too.
void BiblePanel::syncVersions()
{
    const QList<BibleVersionInfo> infos = m_model->languageVersions();
    QStringList keys;
    for (const BibleVersionInfo& info : infos)
        keys << BiblePanelModel::versionLabel(info);
    const QSignalBlocker block(m_version);
    if (keys != m_versionKeys) {
        m_versionKeys = keys;
        m_version->clear();
        m_version->addItems(keys);
    }
    m_version->setPlaceholderText(infos.isEmpty() ? QStringLiteral("No Local Version")
                                                  : QStringLiteral("Select Version"));
    // Stays -1 when nothing is selected or the selected version isn't in this language's list, and
    // the box then shows its placeholder. Filling the box can move its current row, so the row
    // must be set after the items.
    int current = -1;
    if (const auto& selected = m_model->selectedVersionInfo()) {
        for (int i = 0; i < infos.size(); ++i) {
            if (infos.at(i).abbreviation == selected->abbreviation)
                current = i;
        }
    }
    m_version->setCurrentIndex(current);
}

// Fills the book and chapter boxes, each guarded by a key naming what its list was built from. The
// separator is in the key even with no version or book, so it never equals the initial empty
// string and the first call always fills.
void BiblePanel::syncBooks()
{
    const QString versionKey = m_model->selectedVersion() ? m_model->selectedVersion()->abbreviation : QString();
    const QSignalBlocker blockBook(m_book);
    const QSignalBlocker blockChapter(m_chapter);
    // The language is part of the key because the labels can differ by language while the version
    // stays the same. Whatever else the book list comes to depend on must be added here, or the
    // box keeps old entries.
    const QString booksOf = versionKey + QLatin1Char('|') + m_model->language();
    if (booksOf != m_booksOf) {
        m_booksOf = booksOf;
        m_bookKeys = m_model->books();
        m_book->clear();
        for (const QString& code : m_bookKeys)
            m_book->addItem(m_model->bookLabel(code));
    }
    // indexOf gives -1 for a book that this version lacks, which clears the choice and shows the
    // placeholder.
    m_book->setCurrentIndex(m_model->selectedBook() ? int(m_bookKeys.indexOf(*m_model->selectedBook())) : -1);
    // Version V with book B1 gives "V|B1"; picking B2 gives "V|B2", so the chapters are refilled.
    // Picking another chapter of B2 leaves the key alone and only moves the current row.
    const QString chaptersOf = versionKey + QLatin1Char('|') + m_model->selectedBook().value_or(QString());
    if (chaptersOf != m_chaptersOf) {
        m_chaptersOf = chaptersOf;
        m_chapter->clear();
        for (int chapter : m_model->chapters())
            m_chapter->addItem(QString::number(chapter), chapter);
    }
    m_chapter->setCurrentIndex(m_model->selectedChapter() ? m_chapter->findData(*m_model->selectedChapter()) : -1);
}

// Reloads the cards and chooses between them and the placeholder. The cards are reloaded even if
// there are none to show, so that old ones don't linger behind the placeholder.
void BiblePanel::syncVerseArea()
{
    if (m_model->state() != BiblePanelModel::State::ready)
        return;
    m_verses->cards()->reload();
    if (!m_model->shownVerses().isEmpty()) {
        m_verseArea->setCurrentWidget(m_verses);
        return;
    }
    m_verseMessage->setText(m_model->isSearching() ? QStringLiteral("No results found.")
                                                   : QStringLiteral("Select a book and chapter"));
    m_verseIcon->setVisible(!m_model->isSearching());
    m_verseArea->setCurrentWidget(m_verseMessage->parentWidget());
    // versesChanged is connected to this method alone, so the book and chapter boxes are brought
    // up to date here as well.
    syncBooks();
}

// Refills the theme box without comparing, so a renamed theme shows up even though its id is the
// same. The inner block limits the signal blocking to the refill.
void BiblePanel::syncThemes()
{
    const QList<ScriptureTheme>& themes = m_model->themes();
    {
        const QSignalBlocker block(m_theme);
        m_theme->clear();
        for (const ScriptureTheme& theme : themes)
            m_theme->addItem(theme.name, theme.id);
        const auto selected = m_model->selectedTheme();
        m_theme->setCurrentIndex(selected ? m_theme->findData(selected->id) : -1);
        m_theme->setVisible(!themes.isEmpty());
    }
    m_edit->setEnabled(m_model->canEditTheme());
    m_dup->setEnabled(m_model->canEditTheme());
    m_del->setEnabled(m_model->canDeleteTheme());
    // Lights the toggle whose stored value equals the model's. With the size at "small", Small
    // gets kToggleOn and Hidden and Normal go plain; a value that matches none leaves the row
    // unlit.
    for (QPushButton* toggle : m_sizeToggles)
        toggle->setStyleSheet(toggle->property("value").toString() == m_model->verseNumberSize() ? kToggleOn
                                                                                                 : kPlainButton);
    for (QPushButton* toggle : m_bracketToggles)
        toggle->setStyleSheet(toggle->property("value").toString() == m_model->verseNumberBracket() ? kToggleOn
                                                                                                    : kPlainButton);
}

// Opens the editor on a fresh theme and adds it only if a result comes back. The callback may run
// after the panel is gone, so it holds a QPointer, which turns null on deletion. The model is the
// panel's child, so this one check covers both.
void BiblePanel::newTheme()
{
    ScriptureThemeEditor::open(this, m_model->makeNewTheme(), true, [panel = QPointer<BiblePanel>(this)](auto result) {
        if (panel && result)
            panel->m_model->addTheme(*result);
    });
}

// Works like newTheme, but starts from the selected theme and replaces it instead of adding one.
// With no selection there is nothing to edit and no editor opens.
void BiblePanel::editTheme()
{
    const auto selected = m_model->selectedTheme();
    if (!selected)
        return;
    ScriptureThemeEditor::open(this, *selected, false, [panel = QPointer<BiblePanel>(this)](auto result) {
        if (panel && result)
            panel->m_model->replaceTheme(*result);
    });
}

} // namespace orbek
