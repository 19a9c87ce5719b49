// Roles some tool windows play for the main window: document list, code view, symbol lookup, memory cache.
#pragma once

#include "foundation/Types.h"

#include <QString>
#include <QStringList>

class CSymbol;
class QWidget;

// The main window coordinates windows whose classes live above the window
// framework; each such window implements the role it plays and the main
// window finds it with dynamic_cast. A window that lacks a role simply takes
// no part in what the role serves. Thread: GUI. Owner: the window itself.

// The tabbed document window (the source window): the Window menu's
// document entries and the focus target of Escape and Alt+Shift+S.
class IDocumentWindow {
public:
    virtual ~IDocumentWindow() = default;
    // Every open document's path in the window's order, background documents included.
    virtual QStringList GetDocumentPaths() const = 0;
    // The tab of a path or bare file name; -1 when it has none.
    virtual int GetDocumentTab(const QString &FilePathOrName) const = 0;
    virtual void SetCurrentDocumentTab(int Index) = 0;
    virtual bool IsDocumentModified(const QString &Path) const = 0;
    virtual QString GetActiveDocumentPath() const = 0;
    // The widget that takes the keyboard focus; null: the window itself.
    virtual QWidget *GetEditorWidget() const = 0;
};

// A code window (source or disassembly) that may show execution counters,
// and whose expanded lines may show instruction addresses.
class ICodeWindow {
public:
    virtual ~ICodeWindow() = default;
    // Its side bar shows execution counters now.
    virtual bool IsShowingExecCounters() const = 0;
    // The address is one of the instructions shown in an expanded line.
    virtual bool IsAddrShownExpanded(U32 Addr) const { (void)Addr; return false; }
};

// A symbols window (local, global or watched data).
class ISymbolsWindow {
public:
    virtual ~ISymbolsWindow() = default;
    // The symbol the window shows under that id; null when it shows none.
    virtual CSymbol *GetSymbol(U64 SymID) = 0;
};

// A memory window: it keeps target values per address, which a reset or a
// download makes stale.
class IMemoryWindow {
public:
    virtual ~IMemoryWindow() = default;
    virtual void DropValueCache() = 0;
};
