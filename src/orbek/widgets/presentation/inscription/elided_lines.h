#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace orbek {

// The text wrapped at width into at most maxLines lines; when it needs more, the last line shown
// ends with an ellipsis. Lines are joined with line feeds.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

// A label that shows its text in at most a given number of lines, cut with an ellipsis, and
// elides again whenever its width changes. The whole text is its tooltip.
class ElidedLinesLabel : public QLabel
{
public:
    ElidedLinesLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
    int m_maxLines;
};

} // namespace orbek
