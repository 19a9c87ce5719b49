// libFuzzer target for the table header state text, which project user files hold one line per window.
#include "ui/framework/TableHeader.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstddef>
#include <cstdint>

namespace {

QTreeView *g_view = nullptr;
CTableHeader *g_header = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QStandardItemModel model(2, 12);
    for (int c = 0; c < 12; ++c)
        model.setHeaderData(c, Qt::Horizontal, QStringLiteral("C%1").arg(c));
    g_view = new QTreeView;
    g_header = new CTableHeader(g_view);
    g_header->setObjectName(QStringLiteral("Watched Data"));
    g_view->setHeader(g_header);
    g_view->setModel(&model);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // As written, and behind the owner entry so the items after it are read too.
    for (const QString &text : {input, QStringLiteral("TableHeader=\"Watched Data\", ") + input}) {
        if (!g_header->RestoreState(text))
            continue;
        const CTableHeader::STATE &state = g_header->GetStoredState();
        if (state.VisibleCount <= 0 || state.VisibleCount > CTableHeader::kMaxStateColumns)
            __builtin_trap();
        if (!g_header->ApplyState())
            __builtin_trap();
        // What was applied reads back as a valid text of the same header.
        if (!g_header->RestoreState(g_header->SaveState()))
            __builtin_trap();
    }
    return 0;
}
