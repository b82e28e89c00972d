#pragma once

#include <QObject>
#include <QString>

namespace orbek {

class ArtboardHost;

// Quick Text: pasted or typed text put on a slide in one step, as one full-artboard text element on
// the slide open on the artboard, or, with none open, as a new slide of the open item.
class QuickTextController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLabelLength = 30;

    explicit QuickTextController(ArtboardHost& host, QObject* parent = nullptr);

    bool isShown() const { return m_shown; }
    // Showing clears the field and asks for its focus; hiding keeps the text.
    void setShown(bool shown);
    void toggle() { setShown(!m_shown); }

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // Puts the trimmed text on the artboard or on a new slide; false (nothing changed, the panel and
    // its text stay) when the text is blank or there is neither an open slide nor an open item.
    bool submit();

    // A new slide's label: the text, or its first 30 characters followed by "...".
    static QString labelFor(const QString& text);

signals:
    void changed();
    void focusRequested();

private:
    ArtboardHost& m_host;
    bool m_shown = false;
    QString m_text;
};

} // namespace orbek
