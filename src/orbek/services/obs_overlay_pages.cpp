/*
 * Builds the two overlay pages from templates held as Qt resources. Each template is read once,
 * kept for the life of the process, and copied for every request so that fill() can put in the
 * font rules, the shared script and the initial state. The state passes through scriptJson() and
 * the font names through cssString() or percent-encoding, so neither can break out of the place it
 * is put in.
 */
#include "orbek/services/obs_overlay_pages.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QUrl>

// Stays outside the namespaces because Q_INIT_RESOURCE can't be used inside one.
static void initObsPageResources()
{
    Q_INIT_RESOURCE(obs_pages);
}

namespace orbek::obs_pages {

namespace {

QByteArray resource(const QString& name)
{
    static const bool registered = (initObsPageResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/obs_pages/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QByteArray& commonScript()
{
    static const QByteArray script = resource(QStringLiteral("common.js"));
    return script;
}

// The state goes in last, so slide text that happens to contain another marker is left as it is.
// Its marker takes in the null behind it, which the JSON replaces.
QByteArray fill(QByteArray page, const Json& init, const QByteArray& fontCss)
{
    page.replace("<!--ORBEK_FONTS-->", fontCss);
    page.replace("/*ORBEK_COMMON*/", commonScript());
    page.replace("/*ORBEK_INIT*/null", scriptJson(init));
    return page;
}

// An escape is padded to six hex digits, so a letter or digit after it can't be read as part of
// it: U+00E9 becomes a backslash and 0000e9.
QByteArray cssString(const QString& text)
{
    QByteArray out = "'";
    for (const char32_t c : text.toUcs4()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '_' || c == '-';
        if (plain)
            out += char(c);
        else
            out += '\\' + QByteArray::number(uint(c), 16).rightJustified(6, '0');
    }
    return out + "'";
}

} // namespace

QByteArray scriptJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    QByteArray out;
    out.reserve(qsizetype(text.size() + 16));
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                 (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // The three UTF-8 bytes (E2 80 A8 or A9) are one character: this skips two and the
            // loop's step the third.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray fontFaceCss(const QStringList& families)
{
    QByteArray rules;
    for (const QString& family : families) {
        if (family.isEmpty())
            continue;
        rules += "@font-face { font-family: " + cssString(family) +
                 "; src: url('/obs-font?f=" + QUrl::toPercentEncoding(family) + "'); }\n";
    }
    if (families.isEmpty())
        return {};
    return "<style>\n" + rules + "</style>\n";
}

QByteArray slidePage(const Json& init, const QByteArray& fontCss)
{
    static const QByteArray page = resource(QStringLiteral("slide_page.html"));
    return fill(page, init, fontCss);
}

QByteArray customOverlayPage(const Json& init, const QByteArray& fontCss)
{
    static const QByteArray page = resource(QStringLiteral("custom_page.html"));
    return fill(page, init, fontCss);
}

} // namespace orbek::obs_pages
