// CGlobalsWindow: filling the list with the program's globals, the globals a function names, and the context menu.
#include "ui/data/symbols/GlobalsWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SourceText.h"
#include "script/GuiAction.h"
#include "ui/dialogs/Input.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace {

// Builds the list of the program's globals and, separately, finds which globals a function's
// source text names. Init takes the symbols from ElfApi, drops duplicates and entries with neither
// address nor constant value, and hands the rest to the inherited AddSymbols. GetGlobalVars is
// static and works without a window: it gets the function's text, then searches it for the name of
// each global from the same source file. One window is shared through this guarded pointer, which
// turns null when the window is destroyed, so a later _GetSingleton builds a new one.
QPointer<CGlobalsWindow> g_globalsWindow;

// The lines from..to (1-based, inclusive) of a file read from disk.
QString ReadLines(const QString &path, int from, int to)
{
    SOURCE_TEXT text;
    if (path.isEmpty() || SourceText::ReadFile(path, &text) != 0)
        return QString();
    const QStringList lines = text.PlainText.split(QLatin1Char('\n'));
    // A start past the end gives an empty string, while an end past it is cut to the lines there
    // are. For 10 to 12, mid(9, 3) takes three lines.
    if (from < 1 || from > lines.size())
        return QString();
    return lines.mid(from - 1, qMax(0, to - from + 1)).join(QLatin1Char('\n'));
}

} // namespace

CGlobalsWindow *CGlobalsWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_globalsWindow)
        g_globalsWindow = new CGlobalsWindow(pParent);
    return g_globalsWindow;
}

CGlobalsWindow *CGlobalsWindow::Existing()
{
    return g_globalsWindow;
}

CGlobalsWindow::CGlobalsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CSymbolsWindow(pParent, QStringLiteral("SymbolsWindow"), Flags)
{
    // A window constructed directly, not through _GetSingleton, registers here too, so later
    // lookups find it.
    if (!g_globalsWindow)
        g_globalsWindow = this;
    setObjectName(QStringLiteral("GlobalsWindow"));
    setWindowIcon(GetIcon(QStringLiteral("window-global-data.png")));
    m_hasLocalSymbols = false;
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    if (view)
        view->setDragDropMode(QAbstractItemView::DragOnly);
}

CGlobalsWindow::~CGlobalsWindow() = default;

void CGlobalsWindow::Init()
{
    // Tested before Clear, so a closed window keeps its rows as they are.
    if (!IsOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    Clear();
    QSymbolList list;
    ElfApi::RunLocked([&] {
        const QSymList globals = ElfApi::GetGlobalVars();
        list.reserve(globals.size());
        // Holds two sorts of key: the address for ordinary variables and the name's hash for
        // constants, which may have no address.
        QSet<U32> keys;
        for (int i = 0; i < globals.size(); ++i) {
            const ELF_SYM_HANDLE h = globals.at(i);
            const I64 address = ElfApi::GetSymAddr(h);
            U32 key = U32(address);
            // Tested before the CSymbol is built, so a repeated address costs no symbol
            // evaluation. With two symbols at 0x20000010, the first in ElfApi's order gets the
            // row.
            if (address > 0 && keys.contains(key))
                continue;   // a second symbol at the same address
            CSymbol symbol(h, -1, i);
            if (symbol.Location.kind == SYM_LOC_CONST || !symbol.ConstText.isEmpty()) {
                // Replaces the address key, so a constant is recorded by name alone and its
                // address stays free for a later symbol.
                key = Util::Hash32(symbol.GetName());
                if (keys.contains(key))
                    continue;
            } else if (address < 1) {
                continue;   // neither an address nor a constant value
            }
            keys.insert(key);
            list.append(symbol);
        }
    });
    AddSymbols(list);
    LogDebug(QStringLiteral("Globals window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
}

void CGlobalsWindow::OnDataFileOpened(QString)
{
    Init();
}

QSymList CGlobalsWindow::GetGlobalVars(ELF_SYM_HANDLE hFunc, const QString &Text)
{
    QSymList result;
    ElfApi::FUNC_SRC_RANGE range;
    QString file;
    QSymList all;
    QString funcPath;
    ElfApi::RunLocked([&] {
        range = ElfApi::GetFuncSrcRange(hFunc);
        all = ElfApi::GetGlobalVars();
        funcPath = ElfApi::GetSymDeclSrcLoc(hFunc).GetFilePath();
    });
    file = QFileInfo(funcPath).fileName();
    QString text = Text;
    if (text.isEmpty() && range.startLine > 0) {
        text = Util::GetSrcTextBetween(CSrcLoc(range.startFile, I32(range.startLine), 0),
                                       CSrcLoc(range.endFile, I32(range.endLine) + 1, 0));
        if (text.isEmpty())
            text = ReadLines(ElfApi::GetSrcFilePath(range.startFile), int(range.startLine), int(range.endLine));
    }
    QElapsedTimer timer;
    timer.start();
    // An empty file name must stop here: it would compare equal to that of every global without a
    // source path.
    if (!text.isEmpty() && !file.isEmpty()) {
        for (ELF_SYM_HANDLE g : all) {
            QString name;
            QString path;
            ElfApi::RunLocked([&] {
                path = ElfApi::GetSymSrcLoc(g).GetFilePath();
                name = ElfApi::GetSymName(g, ElfApi::SYM_NAME_PLAIN);
            });
            if (name.isEmpty() || QFileInfo(path).fileName().compare(file, Qt::CaseInsensitive) != 0)
                continue;
            // Names come from the program file: matched as literal text, whole words only.
            const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(name)
                                          + QStringLiteral("\\b"));
            // With the name "count", the text "count = 1" matches but "counter" and "my_count" do
            // not. The text is not parsed, so a name inside a comment counts too.
            if (word.match(text).hasMatch())
                result << g;
        }
    }
    LogDebug(QStringLiteral("Searched globals in function with %1 Lines: %2")
                 .arg(I64(range.endLine) - I64(range.startLine))
                 .arg(timer.elapsed()));
    return result;
}

bool CGlobalsWindow::IsAcceptingUpdates(ELF_SYM_LOC Loc)
{
    // A held key (a stepping shortcut) repeats: values are read once it is released.
    return CSymbolsWindow::IsAcceptingUpdates(Loc) && !CInput::_GetSingleton()->IsAutoRepeat();
}

QString CGlobalsWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return QStringLiteral("No global data");
}

void CGlobalsWindow::OnContextMenuRequested(QPoint Pos)
{
    CPopupMenu *menu = new CPopupMenu(QCursor::pos());
    AddSymbolMenuEntries(menu, Pos, true, {ACTION_VIEW_MEMORY_MAP});
    AddMenuSeparator(menu);
    AddExpandCollapseActions(menu);
    AddFilterBarToggle(menu);
    RunMenu(menu);
    delete menu;
}
