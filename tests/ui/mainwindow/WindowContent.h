// What a tool window shows, read the way a user reads it, for the tests that compare a window with itself or with a reference.
#pragma once

#include "core/CodeAnalysis.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/memory/MemoryLayout.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ConsoleWindow.h"

#include <QCryptographicHash>
#include <QDockWidget>
#include <QMainWindow>
#include <QTabBar>
#include <QTest>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

#include <algorithm>

namespace TestSupport {

// Rows of a model view as it shows them: every shown column's text and,
// where the window colours a value (a changed one red), that colour; the
// children of expanded rows below their parent.
inline void AppendViewRows(CTreeView *view, const QModelIndex &parent, int depth, QStringList *out)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; model && row < model->rowCount(parent) && out->size() < 400; ++row) {
        QStringList cells;
        for (int col = 0; col < model->columnCount(parent); ++col) {
            if (view->header()->isSectionHidden(col))
                continue;
            const QModelIndex cell = model->index(row, col, parent);
            QString text = cell.data(Qt::DisplayRole).toString();
            const QVariant colour = cell.data(Qt::ForegroundRole);
            if (colour.isValid())
                text += QLatin1Char('{') + colour.value<QColor>().name() + QLatin1Char('}');
            cells << text;
        }
        *out << QString(depth * 2, QLatin1Char(' ')) + cells.join(QLatin1String(" | "));
        const QModelIndex first = model->index(row, 0, parent);
        if (view->isExpanded(first))
            AppendViewRows(view, first, depth + 1, out);
    }
}

// What a window shows, as text where it can be read, else as a digest of its picture.
inline QStringList ShownContent(CWindow *window)
{
    QStringList out;
    if (auto *mv = qobject_cast<CModelViewWindow *>(window); mv && mv->GetView()) {
        AppendViewRows(mv->GetView(), QModelIndex(), 0, &out);
        return out;
    }
    if (auto *disassembly = qobject_cast<CDisassemblyWindow *>(window)) {
        const int top = std::max(0, disassembly->GetTopRow());
        const int end = std::min(disassembly->GetRowCount(), top + disassembly->GetVisibleRowCount());
        for (int row = top; row < end; ++row) {
            const I64 addr = disassembly->GetRowAddr(row);
            if (!disassembly->IsAnnotationRow(row))
                out << QStringLiteral("%1 %2").arg(addr, 8, 16, QLatin1Char('0')).arg(CodeAnalysis::GetInstText(addr));
        }
        out << QStringLiteral("PC %1").arg(disassembly->GetPCAddr(), 0, 16);
        return out;
    }
    if (auto *memory = qobject_cast<CMemoryWindow *>(window)) {
        const CMemoryContent &c = memory->Content();
        char buf[CMemoryLayout::LINE_BUFFER_SIZE];
        for (int line = 0; line < c.VisibleLines; ++line)
            out << QString::fromLatin1(buf, c.Layout.FormatLine(buf, int(sizeof buf), line, c.View));
        return out;
    }
    if (auto *terminal = qobject_cast<CTerminalWindow *>(window))
        return terminal->OutputView()->toPlainText().split(QLatin1Char('\n'));
    if (auto *console = qobject_cast<CConsoleWindow *>(window))
        return console->MessageView()->toPlainText().split(QLatin1Char('\n'));
    const QImage picture = window->grab().toImage();
    const QByteArray bytes(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
    out << QStringLiteral("picture %1x%2 %3")
               .arg(picture.width())
               .arg(picture.height())
               .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    return out;
}

// The instruction rows the disassembly window shows: address and the text it paints.
inline QStringList DisassemblyShown(CDisassemblyWindow *window)
{
    QStringList out = ShownContent(window);
    out.removeLast();   // the PC
    return out;
}

// The tab bar that shows the dock's tab, and the tab's index; null when the
// dock shares no tab bar with another.
inline QTabBar *DockTabOf(QMainWindow *main, QDockWidget *dock, int *index)
{
    for (QTabBar *bar : main->findChildren<QTabBar *>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == dock->windowTitle()
                || reinterpret_cast<QDockWidget *>(bar->tabData(i).value<quintptr>()) == dock) {
                *index = i;
                return bar;
            }
        }
    }
    return nullptr;
}

// A click on a tab, as the user brings its dock to the front.
inline void ClickDockTab(QTabBar *bar, int index)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCoreApplication::processEvents();
}

} // namespace TestSupport
