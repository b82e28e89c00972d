#pragma once

#include <QFrame>

class QLabel;

namespace orbek {

// A read-only address with a copy icon; a click puts it on the clipboard and shows a green check
// for 1.5 s. A delay that ends after the field is gone does nothing.
class ObsCopyUrlField : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 1500;

    explicit ObsCopyUrlField(const QString& url, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }
    bool isCopied() const { return m_copied; }
    void copy();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setCopied(bool copied);

    QString m_url;
    QLabel* m_text;
    QLabel* m_icon;
    bool m_copied = false;
};

} // namespace orbek
