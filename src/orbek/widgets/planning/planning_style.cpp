#include "orbek/widgets/planning/planning_style.h"

#include <QLabel>
#include <QMimeData>
#include <QStringList>

namespace orbek::planning_style {

QString userIdOf(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(kUserMime))
        return {};
    return QString::fromUtf8(mime->data(kUserMime));
}

QMimeData* userMime(const CloudUser& user)
{
    auto* mime = new QMimeData;
    mime->setData(kUserMime, user.userId.toUtf8());
    return mime;
}

QString initials(const QString& fullName)
{
    const QStringList parts = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (const QString& part : parts) {
        out += part.front().toUpper();
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString nameOf(const QList<CloudUser>& users, const QString& userId)
{
    for (const CloudUser& user : users) {
        if (user.userId == userId)
            return user.fullName;
    }
    return QStringLiteral("?");
}

QLabel* avatar(const QString& fullName, int size, QWidget* parent)
{
    auto* label = new QLabel(fullName == QStringLiteral("?") ? fullName : initials(fullName), parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: rgba(250,250,250,0.2); color: #FAFAFA; border-radius: %1px;"
                                        "font-size: %2px; font-weight: 600;")
                             .arg(size / 2)
                             .arg(std::max(8, size / 2 - 2)));
    return label;
}

QString cardStyle(bool hovering, bool full)
{
    if (hovering)
        return QStringLiteral("background: rgba(46,184,138,0.12); border: 1px solid #2EB88A; border-radius: 8px;");
    return QStringLiteral("background: #111111; border: 1px solid %1; border-radius: 8px;")
        .arg(full ? QStringLiteral("#3F3F46") : QStringLiteral("#27272A"));
}

QLabel* dimText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #71717A; border: none; background: transparent;"));
    return label;
}

} // namespace orbek::planning_style
