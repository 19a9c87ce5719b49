// libFuzzer target for the dock and toolbar state texts, which come from project user files.
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

// Each input is tried as a state text on one dock window and one toolbar, built once at start-up
// and reused for every run, so state left by one input carries into the next. A refused text is
// skipped. An accepted one must leave stored values inside their known sets, or the trap ends the
// process and libFuzzer keeps the input.
CDockWindow *g_dock = nullptr;
CToolBar *g_toolbar = nullptr;

bool IsArea(int area)
{
    // Zero passes as well, but the top area does not, so a stored Qt::TopDockWidgetArea would
    // trap.
    return area == 0 || area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea
        || area == Qt::BottomDockWidgetArea || area == CDockWindow::DOCK_AREA_FLOATING;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    g_dock = new CDockWindow(nullptr);
    // This name has to equal the one in the OpenWindow prefix the test puts before the input.
    g_dock->setObjectName(QStringLiteral("Call Stack"));
    g_toolbar = new CToolBar(QStringLiteral("Debug"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // As written, and behind the names, so the items after the name are read too.
    for (const QString &text : {input, QStringLiteral("OpenWindow=\"Call Stack\", ") + input,
                                QStringLiteral("OpenToolbar=\"Debug\", ") + input}) {
        if (g_dock->SetStateText(text)) {
            if (!IsArea(g_dock->GetStoredState(CDockWindow::STATE_DOCK_AREA)))
                __builtin_trap();
            for (int k : {CDockWindow::STATE_FILTER_BAR_SHOWN, CDockWindow::STATE_EXEC_COUNTERS_SHOWN})
                if (g_dock->GetStoredState(k) != 0 && g_dock->GetStoredState(k) != 1)
                    __builtin_trap();
            (void)g_dock->sizeHint();
        }
        if (g_toolbar->SetStateText(text)) {
            const int floating = g_toolbar->GetStoredState(CToolBar::STATE_FLOATING);
            if (floating != 0 && floating != CToolBar::STATE_FLOATING_NO && floating != CToolBar::STATE_FLOATING_YES)
                __builtin_trap();
        }
    }
    return 0;
}
