// libFuzzer target for the project user file as the main window reads it: every line offered to every dock, toolbar and header, then the layout rebuilt.
#include "app/Engine.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui/mainwindow/MainWindow.h"

#include "foundation/FileHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

CMainWindow *g_main = nullptr;
QString g_path;

bool IsArea(int area)
{
    return area == 0 || area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea
        || area == Qt::BottomDockWidgetArea || area == CDockWindow::DOCK_AREA_FLOATING;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static CEngine engine;
    g_main = new CMainWindow(engine);
    g_main->resize(1000, 700);
    g_main->show();
    g_path = QDir::temp().filePath(QStringLiteral("tavix-fuzz-%1.vdebug.user").arg(QCoreApplication::applicationPid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!WriteTextFile(g_path, QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)), false))
        return 0;
    const QSize before = g_main->size();
    g_main->LoadProjectUserFile(g_path);
    // The rebuild leaves the window as large as it was and lets go of every constraint.
    if (g_main->size() != before || g_main->minimumSize() != QSize(0, 0)
        || g_main->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        __builtin_trap();
    for (CDockWindow *dock : g_main->GetDockList()) {
        if (!IsArea(dock->GetStoredState(CDockWindow::STATE_DOCK_AREA)))
            __builtin_trap();
        if (dock->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            __builtin_trap();
    }
    // What it wrote back reads again.
    (void)g_main->SaveProjectUserFile(g_path);
    g_main->LoadProjectUserFile(g_path);
    QFile::remove(g_path);
    return 0;
}
