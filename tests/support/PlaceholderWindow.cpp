// CPlaceholderWindow: a window without content, for tests of the frame around windows.
#include "PlaceholderWindow.h"

CPlaceholderWindow::CPlaceholderWindow(QWidget *pParent, const QString &Name)
    : CWindow(pParent, Name)
{
    // Nothing to clear, and no content for the Clear action.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE | WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    // The base constructor asked the base's IsEmpty.
    UpdateActions();
}

QString CPlaceholderWindow::GetName()
{
    return GetDock() ? CWindow::GetName() : objectName();
}
