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

// Qt's layouts cap a maximum size here; anything above is no constraint.
constexpr int kUnbounded = 524287;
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
    // Kept to the end of the process: destroyed at exit, after Qt's thread
    // storage, they would crash the run's last moments.
    new QApplication(*argc, *argv);
    g_main = new CMainWindow(*new CEngine);
    g_main->resize(1000, 700);
    g_main->show();
    g_path = QDir::temp().filePath(QStringLiteral("tavix-fuzz-%1.vdebug.user").arg(QCoreApplication::applicationPid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!WriteTextFile(g_path, text, false))
        return 0;
    // Whether the file names a dock, so that the dock layout is rebuilt.
    const bool rebuilt = g_main->ApplyDockLayoutText(text);
    const QSize maxBefore = g_main->maximumSize();
    g_main->LoadProjectUserFile(g_path);
    // The rebuild lets go of the main window's fixed size again.
    if (g_main->maximumSize() != maxBefore || g_main->minimumSize() == g_main->maximumSize())
        __builtin_trap();
    for (CDockWindow *dock : g_main->GetDockList()) {
        if (!IsArea(dock->GetStoredState(CDockWindow::STATE_DOCK_AREA)))
            __builtin_trap();
        // Released: as large as a layout allows.
        if (rebuilt && (dock->maximumWidth() < kUnbounded || dock->maximumHeight() < kUnbounded))
            __builtin_trap();
    }
    // What it wrote back reads again.
    (void)g_main->SaveProjectUserFile(g_path);
    g_main->LoadProjectUserFile(g_path);
    QFile::remove(g_path);
    return 0;
}
