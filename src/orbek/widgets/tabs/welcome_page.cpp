/*
 * Builds a static page with the logo, the name and the version, centred vertically by equal
 * stretches above and below. The constructor registers the assets before it loads the logo, since
 * the resource path cannot be found earlier.
 */
#include "orbek/widgets/tabs/welcome_page.h"

#include "orbek_version.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// The assets live in a static library: their resource must be registered by hand.
static void initAssets()
{
    // Qt does not allow this macro inside a namespace, hence the function at global scope.
    Q_INIT_RESOURCE(assets);
}

namespace orbek {

namespace {

QPixmap logoPixmap()
{
    const QImage logo(":/assets/zp-logo.png");
    QPixmap result(64, 64);
    // A new pixmap starts with undefined contents, which would show around the rounded corners.
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (logo.isNull()) {
        // Placeholder icon when the asset cannot be loaded.
        p.setPen(QPen(QColor(0xFF333333), 4));
        // The 4 pixel stroke is centred on the outline, so it spans 4 to 60 and is not cut off.
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
        return result;
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 64, 64), 16, 16);
    p.setClipPath(clip);
    // The image is stretched to 64 by 64 whatever its own proportions.
    p.drawImage(QRectF(0, 0, 64, 64), logo);
    return result;
}

QLabel* textLabel(const QString& text, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    // The colour name leaves out alpha: 0xFF666666 becomes "#666666".
    label->setStyleSheet(QString("color: %1; font-size: %2px;").arg(QColor(colour).name()).arg(size));
    return label;
}

} // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent)
{
    initAssets();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* logo = new QLabel(this);
    logo->setObjectName("welcomeLogo");
    logo->setPixmap(logoPixmap());
    logo->setAlignment(Qt::AlignHCenter);
    layout->addWidget(logo);
    layout->addSpacing(16);
    layout->addWidget(textLabel("Orbek", 0xFF666666, 18, this));
    layout->addSpacing(4);
    layout->addWidget(textLabel(QString("v") + kAppVersion, 0xFF444444, 12, this));
    layout->addStretch(1);
}

} // namespace orbek
