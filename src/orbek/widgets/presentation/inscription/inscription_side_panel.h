#pragma once

#include <QWidget>

namespace orbek {

class InscriptionController;
struct KeynoteItem;

// The strip at the inscription's left edge: "Settings" written upwards; a click opens the panel.
class CollapsedInscriptionPanel : public QWidget
{
    Q_OBJECT
public:
    CollapsedInscriptionPanel(InscriptionController& inscription, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    InscriptionController& m_inscription;
};

// The open side panel: "Settings" (font size, spell check, counts) and, for a sermon, "Sermon"
// (topic, scripture, preacher, description, keywords).
class InscriptionSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    InscriptionSettingsPanel(InscriptionController& inscription, KeynoteItem& item, bool isSermon,
                             QWidget* parent = nullptr);

private:
    QWidget* buildSettingsContent(KeynoteItem& item);
    QWidget* buildSermonDetailsContent(KeynoteItem& item);

    InscriptionController& m_inscription;
};

} // namespace orbek
