/*
 * Judges addresses and browser origins against one set of local ranges, and turns device text and
 * the machine's own address into strings for people to read. The Origin check reduces a URL to its
 * host and passes a literal address on to the peer check, so a change to the ranges affects both.
 * Nothing is kept between calls except the constant range tables.
 */
#include "orbek/services/companion/peer_policy.h"

#include <QNetworkInterface>
#include <QUrl>

namespace orbek::companion {

bool isLocalNetworkPeer(const QHostAddress& given)
{
    QHostAddress address = given;
    bool isV4 = false;
    const quint32 v4 = given.toIPv4Address(&isV4); // IPv4-mapped IPv6 addresses count as IPv4
    if (isV4)
        address = QHostAddress(v4);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        static const QPair<QHostAddress, int> ranges[] = {
            {QHostAddress(QStringLiteral("10.0.0.0")), 8},
            {QHostAddress(QStringLiteral("172.16.0.0")), 12},
            {QHostAddress(QStringLiteral("192.168.0.0")), 16},
            {QHostAddress(QStringLiteral("169.254.0.0")), 16},
        };
        for (const auto& range : ranges)
            if (address.isInSubnet(range))
                return true;
        return false;
    }
    static const QPair<QHostAddress, int> ranges6[] = {
        {QHostAddress(QStringLiteral("fc00::")), 7},
        {QHostAddress(QStringLiteral("fe80::")), 10},
    };
    for (const auto& range : ranges6)
        if (address.isInSubnet(range))
            return true;
    return false;
}

bool isAllowedOrigin(const QString& origin)
{
    if (origin.isEmpty())
        return true;
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return false;
    const QString host = url.host().toLower();
    if (host == QStringLiteral("localhost"))
        return true;
    // No name lookup is made: a host that is not a literal address is refused, even if it would
    // resolve to a local one.
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return isLocalNetworkPeer(address);
}

QString framePreview(const QString& frame, int maxChars)
{
    QString out;
    // The limit counts characters before escaping, so the result can be longer: 80 line feeds with
    // maxChars 80 give 160 characters.
    const qsizetype shown = std::min<qsizetype>(frame.size(), maxChars);
    out.reserve(shown + 16);
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = frame[i];
        // Doubling the backslash keeps a backslash and n sent as text distinct from an escaped
        // line feed.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format ||
                 c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (frame.size() > shown)
        out += QStringLiteral("... (%1 characters)").arg(frame.size());
    return out;
}

QString firstLocalIPv4()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // The private ranges are not required here, so a public address is returned if it
            // comes first.
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            return ip.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

} // namespace orbek::companion
