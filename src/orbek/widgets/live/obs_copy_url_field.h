#pragma once

#include <QFrame>

class QLabel;

namespace orbek {

// A read-only address with a copy icon; a click puts it on the clipboard and shows a green check
// for 1.5 s, the icons changing by a 250 ms scale transition. A delay that ends after the field is
// gone does nothing.
class ObsCopyUrlField : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 1500;
    static constexpr int kIconSwitchMs = 250;

    explicit ObsCopyUrlField(const QString& url, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }
    bool isCopied() const { return m_copied; }
    // The shown icon's scale: 1 at rest, growing from 0 while the icons change.
    double iconScale() const;
    QString shownText() const;
    void copy();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCopied(bool copied);

    QString m_url;
    QLabel* m_text;
    class Glyph;
    Glyph* m_icon;
    bool m_copied = false;
};

} // namespace orbek
