// The RTOS plugin host's callbacks: symbols, target memory, expression values and the plugin windows.
#include "core/OSPlugin.h"

#include "core/Core.h"
#include "core/OSPluginState_p.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "foundation/GuiThread.h"

#include <algorithm>
#include <cstring>

namespace OSPlugin {
namespace {

const OS_HOST_API s_hostApi = {
    OS_HOST_API_COUNT, GetSymInfo, ReadMem, GetListView, GetVar, AddColumn, AddRow, ClearList, DeleteColumn,
    DeleteRow, GetValue, GetColumnCount, GetColumnIndex, GetRowCount, SetValue, SetIcon, SetColumnWidth,
    SetSelectedRow,
};

QString Hex(U64 v)
{
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

// Hands a window its command: only in the GUI thread (the windows belong to
// it); from elsewhere nothing happens and the answer is still 0. A key that
// names no window answers -1 in any thread.
int Command(U32 key, const char *word, const QVariant &v1 = {}, const QVariant &v2 = {}, const QVariant &v3 = {})
{
    IPluginWindow *w = GetWindowByKey(key);
    if (!w)
        return -1;
    if (IsGuiThread())
        w->PerformCommand(QString::fromLatin1(word), v1, v2, v3);
    return 0;
}

} // namespace

const OS_HOST_API &HostApi()
{
    return s_hostApi;
}

int GetSymInfo(const char *symbol, const char *member, I32 *addr, U32 *size)
{
    if (!symbol || !addr || !size)
        return -1;
    const QString sym = QString::fromLatin1(symbol);
    const QString mem = member ? QString::fromLatin1(member) : QString();
    Log(QStringLiteral("GetSymInfo ") + sym + QLatin1Char('.') + mem, 1);
    *addr = 0;
    *size = 0;
    QSymList hits = ElfApi::FindSymsByName(sym, true, false, true, true, true);
    ELF_SYM_HANDLE h = hits.isEmpty() ? 0 : hits.first();
    if (h && !member && ElfApi::GetSymAddr(h) == -1) {
        hits = ElfApi::FindSymsByName(sym, false, false, false, true, true);
        h = hits.isEmpty() ? 0 : hits.first();
    }
    // An unknown symbol answers -1: address 0 would send the plugin reading
    // the vector table as if it were kernel data.
    if (!h || (!member && ElfApi::GetSymAddr(h) == -1)) {
        Log(QStringLiteral("GetSymInfo: symbol %1 not found").arg(sym), 2);
        return -1;
    }
    Log(QStringLiteral("GetSymInfo: symbol %1 found").arg(sym), 1);
    if (member) {
        ELF_SYM_HANDLE type = 0, m = 0;
        int offset = -1;
        // A type name stands for itself; a variable gives its type.
        type = ElfApi::GetSymDataType(h, 1);
        const int idx = ElfApi::GetSymMemberIdx(type, mem);
        if (idx < 0) {
            Log(QStringLiteral("GetSymInfo: member %1 of symbol %2 not found").arg(mem, sym), 2);
            return -1;
        }
        // The member handle and its offset from one state of the symbol module.
        ElfApi::RunLocked([&] {
            m = ELF_GetSymMember(type, idx);
            offset = ELF_GetSymMemberOffset(m);
        });
        if (offset < 0) {
            Log(QStringLiteral("GetSymInfo: byte offset of member %1 could not be determined").arg(mem), 2);
            return -1;
        }
        *addr = offset;
        *size = ElfApi::GetSymSize(m);
    } else {
        *addr = I32(ElfApi::GetSymAddr(h));
        *size = ElfApi::GetSymSize(h);
    }
    Log(QStringLiteral("GetSymInfo returns %1 bytes @ %2").arg(*size).arg(Hex(U32(*addr))), 1);
    return 0;
}

int ReadMem(U32 addr, U32 numBytes, void *data)
{
    if (!data || numBytes == 0)
        return -1;
    Log(QStringLiteral("ReadMem %1 bytes @ %2").arg(numBytes).arg(Hex(addr)), 1);
    // From the memory cache when it holds the range; else read now and cached.
    const int rc = Core::ReadTargetMem(addr, numBytes, static_cast<U8 *>(data), true) == 0 ? int(numBytes) : -1;
    if (rc < 0)
        std::memset(data, 0, numBytes);
    Log(QStringLiteral("ReadMem returns %1").arg(rc), 1);
    return rc;
}

U32 GetListView(I32 windowIndex)
{
    IPluginWindow *w = GetWindow(windowIndex);
    return w ? w->GetViewKey() : 0;
}

int GetVar(const char *expr, void *data, U32 numBytes)
{
    const QString text = expr ? QString::fromLatin1(expr) : QString();
    Log(QStringLiteral("GetVar %1 bytes from %2").arg(numBytes).arg(text), 1);
    if (!expr || !data || numBytes == 0)
        return EXPR_EVAL_BUFFER_SIZE;
    CExpression e(text);
    const I32 rc = e.Evaluate();
    if (rc == EXPR_EVAL_SYNTAX) {
        Log(QStringLiteral("GetVar: invalid expression"), 2);
        return rc;
    }
    if (rc >= 0 && e.GetResult().HasValue()) {
        const QByteArray v = e.GetResult().GetValueData();
        std::memset(data, 0, numBytes);
        std::memcpy(data, v.constData(), std::min<size_t>(numBytes, size_t(v.size())));
    }
    Log(QStringLiteral("GetVar returns %1").arg(rc), 1);
    return rc;
}

int AddColumn(U32 key, const char *title)
{
    if (!GetWindowByKey(key)) {
        Log(QStringLiteral("Could not determine parent window of listview"), 2);
        return -1;
    }
    return Command(key, "AddColumn", QString::fromLatin1(title ? title : ""));
}

int AddRow(U32 key)
{
    return Command(key, "AddRow");
}

int ClearList(U32 key)
{
    IPluginWindow *w = GetWindowByKey(key);
    if (!w)
        return -1;
    // The windows' models belong to the GUI thread, like every other change.
    if (IsGuiThread())
        w->Clear();
    return 0;
}

int DeleteColumn(U32 key, U32 column)
{
    return Command(key, "DeleteColumn", column);
}

int DeleteRow(U32 key, U32 row)
{
    return Command(key, "DeleteRow", row);
}

int GetValue(U32 key, U32 row, U32 column, char *buf, U32 size)
{
    IPluginWindow *w = GetWindowByKey(key);
    if (!w || !buf || size == 0)
        return -1;
    // Always terminated: the plugin reads the text as a C string.
    const QByteArray text = w->GetCellText(int(row), int(column)).toLatin1();
    const U32 n = std::min<U32>(size - 1, U32(text.size()));
    std::memcpy(buf, text.constData(), n);
    buf[n] = 0;
    return 0;
}

int GetColumnCount(U32 key)
{
    IPluginWindow *w = GetWindowByKey(key);
    return w ? w->GetColumnCount() : -1;
}

int GetColumnIndex(U32 key, const char *title)
{
    IPluginWindow *w = GetWindowByKey(key);
    return w && title ? w->GetColumnIndex(QString::fromLatin1(title)) : -1;
}

int GetRowCount(U32 key)
{
    IPluginWindow *w = GetWindowByKey(key);
    return w ? w->GetRowCount() : -1;
}

int SetValue(U32 key, U32 row, U32 column, const char *text)
{
    return Command(key, "SetValue", row, column, QString::fromLatin1(text ? text : ""));
}

int SetIcon(U32 key, U32 row, U32 column, const char *iconFile)
{
    return Command(key, "SetIcon", row, column, QString::fromLatin1(iconFile ? iconFile : ""));
}

int SetColumnWidth(U32 key, U32 column, U32 width)
{
    return Command(key, "SetColumnWidth", column, width);
}

int SetSelectedRow(U32 key, U32 row)
{
    return Command(key, "SetSelectedRow", row);
}

} // namespace OSPlugin
