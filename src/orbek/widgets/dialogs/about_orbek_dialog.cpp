/*
 * Builds a fixed-width modal box from top to bottom in the constructor and keeps one part of it
 * live: the update banner with its error line. The update service holds the state; each changed
 * signal from it runs rebuildBanner, which reads that state afresh and resizes the box. A click on
 * the banner goes the other way and asks the service to download and install, so progress and
 * failures come back through the same signal.
 */
#include "orbek/widgets/dialogs/about_orbek_dialog.h"

#include "orbek/services/update_service.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek_version.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The assets live in a static library: their resource must be registered by hand.
static void initAboutAssets()
{
    // The macro declares an external function, so it has to expand outside a namespace; within
    // orbek the name would not match the generated one and linking would fail.
    Q_INIT_RESOURCE(assets);
}

namespace orbek {

namespace {

constexpr int kWidth = 420;
constexpr int kLogoSize = 80;
constexpr int kMargin = 28;

// Reaches QString as a char pointer, which is read as UTF-8, so the dash escape must be encoded
// that way.
const char* kDescription =
    "Zephane Orbek is an all-in-one worship presentation platform designed for churches and ministries. Create and "
    "manage song lyrics with chords, project scripture and slides to your congregation, sync live with musicians via "
    "the Tunora app, and stream seamlessly to OBS \u2014 all from one powerful desktop application.";

// A top-level dialog does not ask its layout for height-for-width: wrapped text is sized up front.
void fitHeight(QLabel* label)
{
    // Applies the style sheet first; otherwise the height would be measured with the default font
    // instead of the styled size.
    label->ensurePolished();
    label->setMinimumHeight(label->heightForWidth(label->width()));
}

QLabel* centredLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    // 420 - 2 * 28 leaves 364 for the text. The width and the style must both be set before
    // fitHeight, which measures with them.
    label->setFixedWidth(kWidth - 2 * kMargin);
    fitHeight(label);
    return label;
}

} // namespace

AboutOrbekDialog::AboutOrbekDialog(QWidget* parent) : AboutOrbekDialog(UpdateService::instance(), parent) {}

// The service is held by reference and must outlive the dialog.
AboutOrbekDialog::AboutOrbekDialog(UpdateService& updates, QWidget* parent) : QDialog(parent), m_updates(updates)
{
    initAboutAssets();
    setModal(true);
    setWindowTitle("About Zephane Orbek");
    setFixedWidth(kWidth);
    setObjectName("aboutOrbekDialog");
    // The selector matches the object name set above, which keeps the background off the child
    // widgets.
    setStyleSheet("#aboutOrbekDialog { background-color: #111111; }");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, 24);
    layout->setSpacing(0);

    auto* logo = new QLabel(this);
    logo->setObjectName("aboutLogo");
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setPixmap(roundedLogo(kLogoSize, 18)); // an empty square when the image is missing
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto* name = centredLabel("Zephane Orbek", "color: #FAFAFA; font-size: 22px; font-weight: bold;", this);
    name->setObjectName("aboutName");
    layout->addWidget(name);
    layout->addSpacing(4);

    auto* version =
        centredLabel(QStringLiteral("Version %1").arg(kAppVersion), "color: #A1A1AA; font-size: 12px;", this);
    version->setObjectName("aboutVersion");
    layout->addWidget(version);
    layout->addSpacing(16);

    m_banner = new QPushButton(this);
    m_banner->setObjectName("aboutUpdateBanner");
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_banner->setStyleSheet(
        "QPushButton { color: white; font-weight: 600; padding: 10px 14px; border: none; border-radius: 8px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #7C3AED, stop:1 #C026D3); }"
        "QPushButton:disabled { color: #E9D5FF; }");
    connect(m_banner, &QPushButton::clicked, this, [this] { m_updates.downloadAndInstall(); });
    layout->addWidget(m_banner);

    // Starts empty; rebuildBanner fills it in and measures it again.
    m_bannerError = centredLabel({}, "color: #F87171; font-size: 12px; padding-top: 6px;", this);
    m_bannerError->setObjectName("aboutUpdateError");
    layout->addWidget(m_bannerError);
    layout->addSpacing(16);

    auto* description = centredLabel(kDescription, "color: #D4D4D8; font-size: 13px;", this);
    description->setObjectName("aboutDescription");
    layout->addWidget(description);
    layout->addSpacing(20);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet("background-color: #27272A;");
    layout->addWidget(divider);
    layout->addSpacing(16);

    layout->addWidget(centredLabel(QStringLiteral("Built with \u2764\uFE0F for the Church"),
                                   "color: #A1A1AA; font-size: 12px;", this));
    layout->addSpacing(4);
    layout->addWidget(centredLabel("Soli Deo gloria.", "color: #71717A; font-size: 12px; font-style: italic;", this));
    layout->addSpacing(20);

    auto* close = new QPushButton("Close", this);
    close->setObjectName("aboutClose");
    close->setStyleSheet("QPushButton { color: #FAFAFA; background-color: #27272A; border: none; border-radius: 6px;"
                         " padding: 9px; } QPushButton:hover { background-color: #3F3F46; }");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);

    // Comes last because rebuildBanner needs both banner widgets, and its adjustSize should count
    // the finished layout. The direct call shows the state the service already has, without
    // waiting for a signal.
    connect(&m_updates, &UpdateService::changed, this, &AboutOrbekDialog::rebuildBanner);
    rebuildBanner();
}

void AboutOrbekDialog::rebuildBanner()
{
    const bool offered = m_updates.updateAvailable();
    m_banner->setVisible(offered);
    // An error shows just while an update is offered, so a failure left over without an offer
    // stays hidden.
    m_bannerError->setVisible(offered && !m_updates.lastDownloadError().isEmpty());
    m_bannerError->setText("Update failed: " + m_updates.lastDownloadError());
    // The text may have grown or shrunk since the last call, so the old minimum height no longer
    // fits.
    fitHeight(m_bannerError);
    if (m_updates.isDownloading()) {
        // Disabled so that a second click cannot ask for the download again while one is running.
        m_banner->setEnabled(false);
        // Progress is a fraction: 0.426 gives 42.6, shown as 43%. The last percent sign in the
        // pattern is literal.
        m_banner->setText(QStringLiteral("Downloading v%1\u2026 %2%")
                              .arg(m_updates.latestVersion())
                              .arg(qRound(m_updates.downloadProgress() * 100)));
    } else {
        m_banner->setEnabled(true);
        m_banner->setText(QStringLiteral("v%1 available \u2014 Click to restart").arg(m_updates.latestVersion()));
    }
    // Hidden widgets take no room in the layout, so the box gets shorter or taller as the banner
    // and error come and go; its width is fixed.
    adjustSize();
}

} // namespace orbek
