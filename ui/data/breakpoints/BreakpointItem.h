// BP_ITEM: one row of the breakpoint table (an address, a source line, or a line's derived address).
#pragma once

#include "device/DeviceTypes.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QList>
#include <QString>

// A value record built by the breakpoint bookkeeping and shown by the table
// model. A source-line item owns its derived items (one per breakpoint
// address of the line); Parent is set by the bookkeeping once the items sit
// at their final place. The empty item (Addr -1, Row -1) stands for none.
// Thread: GUI.
struct BP_ITEM {
    I64 Addr = -1;          // address; for a source-line item its first code address (0: none)
    U32 RowId = 0;          // running number: a top-level item, its derived items, the next one
    I32 State = BP_STATE_OFF;
    I32 Type = BP_TYPE_ANY;
    I32 Row = -1;           // index among the top-level items, or in the parent's Derived list
    I32 SkipCount = 0;      // -1: the derived items differ
    U8 IsSrcItem = 0;
    CSrcLoc SelSrcLoc;      // the window's current item only: the line as selected
    CSrcLoc SrcLoc;         // the line; for an address item its last source location, if any
    QString TypeText;
    QString ImplText;
    QString ContextText;    // the trimmed line text, or the instruction's text
    QString TaskText;
    QString ConditionText;
    QString ScriptCallback;
    QList<BP_ITEM> Derived;
    BP_ITEM *Parent = nullptr;

    bool IsEmpty() const { return Addr == -1 && Row == -1 && !IsSrcItem; }
};
