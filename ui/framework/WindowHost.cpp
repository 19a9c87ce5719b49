// IWindowHost: what a debugger window asks of the main window that holds it.
#include "ui/framework/WindowHost.h"

#include <QWidget>

IWindowHost *IWindowHost::Of(const QWidget *pWidget)
{
    for (const QWidget *w = pWidget; w; w = w->parentWidget())
        if (auto *host = dynamic_cast<IWindowHost *>(const_cast<QWidget *>(w)))
            return host;
    return nullptr;
}
