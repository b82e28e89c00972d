/*
 * Holds the presentation tab's input rules as plain functions: each result follows from the
 * arguments alone, so nothing here changes the tab. The key map tries the tab-wide shortcuts first
 * and the slide commands afterwards, and the caller carries out the action it returns. The other
 * functions decide which keys go on to the companion tab and which dropped texts are taken, and
 * word a fade time.
 */
#include "orbek/services/presentation/presentation_key_map.h"

#include "orbek/services/zp_file_service.h"

#include <QFileInfo>

namespace orbek {

PresentationKeyAction mapPresentationKey(int key, Qt::KeyboardModifiers modifiers, const PresentationKeyContext& c)
{
    using A = PresentationKeyAction;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    // Undo and redo stand before every focus check, so they match even while a text field has the
    // focus.
    if (ctrl && key == Qt::Key_Z)
        return shift ? A::redo : A::undo;
    if (ctrl && key == Qt::Key_Y)
        return A::redo;
    if (ctrl && key == Qt::Key_T && !c.textFieldFocused)
        return A::toggleQuickText;
    if (key == Qt::Key_Escape && c.quickTextShown)
        return A::hideQuickText;
    if (((ctrl && key == Qt::Key_M) || key == Qt::Key_Insert) && !c.textFieldFocused && c.itemOpen)
        return A::addEmptySlide;

    // The slide commands below need selected slides and no element or text field in use; otherwise
    // Delete while typing would remove slides instead of characters.
    const bool slideCondition =
        !c.elementSelected && !c.elementEditing && c.slidesSelected && !c.textFieldFocused && c.itemOpen;
    if (!slideCondition)
        return A::none;
    // Holding Delete or Ctrl+D must not eat or multiply the service one repeat at a time.
    if (c.autoRepeat)
        return ctrl && key == Qt::Key_C ? A::copySlides : A::none;
    if (ctrl && key == Qt::Key_D)
        return A::duplicateSlides;
    if (ctrl && key == Qt::Key_X)
        return A::cutSlides;
    if (ctrl && key == Qt::Key_C)
        return A::copySlides;
    // With an empty slide clipboard Ctrl+V matches no later row either and ends as none.
    if (ctrl && key == Qt::Key_V && !c.slideClipboardEmpty)
        return A::pasteSlides;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return A::deleteSlides;
    return A::none;
}

bool isCompanionNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool acceptsNotesDrop(const QString& payload, const QString& ownFilePath)
{
    if (payload.startsWith(QStringLiteral("cloudnote:")))
        return true;
    if (!ZpFileService::isNotesFile(QFileInfo(payload).fileName()))
        return false;
    if (ownFilePath.isEmpty())
        return true;
    // Both paths are made absolute first, so a relative spelling of the tab's own file is still
    // recognised and refused.
    return QFileInfo(payload).absoluteFilePath() != QFileInfo(ownFilePath).absoluteFilePath();
}

QString fadeLabel(int milliseconds)
{
    if (milliseconds <= 0)
        return QStringLiteral("Off");
    return QString::number(milliseconds / 1000.0, 'f', 1) + QLatin1Char('s');
}

} // namespace orbek
