// CModelViewWindow: item and column display formats with the Display As menu, and saved view states.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include "script/GuiAction.h"
#include "script/ScriptConst.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

// --- Display formats ------------------------------------------------------------------

void CModelViewWindow::SetDisplayFormat(int DisplayFormat)
{
    // Items with a format of their own would otherwise keep it, because GetItemDisplayFormat
    // prefers an item's entry to the window's format.
    itemDisplayFormats.clear();
    CWindow::SetDisplayFormat(DisplayFormat);
    Repaint();
}

// Looks up the item's own entry and falls back to the window's format. Unlike a refresh rate, a
// format is not inherited from an ancestor.
U8 CModelViewWindow::GetItemDisplayFormat(QModelIndex Index)
{
    const auto it = itemDisplayFormats.constFind(GetItemId(Index));
    return it != itemDisplayFormats.constEnd() ? *it : GetDisplayFormat();
}

void CModelViewWindow::SetItemDisplayFormat(QModelIndex Index, U8 Format, bool Recursive)
{
    // ForExpanded applies nothing unless the index is valid and both view and model are set, so
    // the lambda can use model unchecked. A recursive call stops at collapsed items, whose
    // children keep their formats.
    ForExpanded(Index, Recursive, [this, Format](const QModelIndex &i) {
        itemDisplayFormats[GetItemId(i)] = Format;
        model->NotifyChanged(i, i);
    });
}

U8 CModelViewWindow::GetColumnDisplayFormat(int Col)
{
    const U8 flags = GetColumnFlags(Col);
    // The flags are tested in a fixed order, so a column with both the hex and the binary flag
    // shows hex. Without any of the three the window's format applies.
    if (flags & COLUMN_FLAG_HEX)
        return DISPLAY_FORMAT_HEX;
    if (flags & COLUMN_FLAG_DEC)
        return DISPLAY_FORMAT_DEC;
    if (flags & COLUMN_FLAG_BIN)
        return DISPLAY_FORMAT_BINARY;
    return GetDisplayFormat();
}

void CModelViewWindow::OnItemDisplayFormatActionTriggered()
{
    // sender() is null unless a signal invoked this slot, so a direct call does nothing.
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QModelIndex index = GetCurrentIndex(-1);
    // The action's own word ("Hexadecimal") is a named constant of the
    // command language.
    const int format = ScriptConst::ToValue(QString(action->text()).remove(QLatin1Char('&')));
    if (index.isValid() && index.parent().isValid()) {
        // Members and elements are set directly.
        SetItemDisplayFormat(MapToSource(index), U8(format), false);
    } else {
        // A top-level item is set through the command, so that the console
        // echoes it and a script can do the same.
        (void)GuiAction::Perform(ACTION_EDIT_DISPLAY_FORMAT, index.data(Qt::DisplayRole).toString(),
                                 GetDisplayFormatName(format));
    }
    UpdateActions();
}

void CModelViewWindow::AddItemDisplayFormatMenu(QPoint, QMenu *pMenu)
{
    if (!pMenu)
        return;
    // The submenu is a child of pMenu and is deleted with it, since addMenu takes no ownership.
    // The actions stay with their owner and are only shown here.
    auto *sub = new QMenu(tr("Displa&y As"), pMenu);
    for (QAction *action : {mvui->actionDisplayAsHex, mvui->actionDisplayAsDec, mvui->actionDisplayAsBinary,
                            mvui->actionDisplayAsChar})
        if (action)
            sub->addAction(action);
    pMenu->addMenu(sub);
}

void CModelViewWindow::AddDisplayFormatMenu(QPoint Pos, CPopupMenu *pMenu)
{
    if (!pMenu)
        return;
    AddItemDisplayFormatMenu(Pos, pMenu);
    CWindow::AddDisplayFormatMenu(Pos, pMenu);
}

void CModelViewWindow::UpdateActions()
{
    // The marks follow the format in effect for the current item, its own or the window's. A
    // format other than these four leaves all four unchecked.
    const U8 format = GetItemDisplayFormat(MapToSource(GetCurrentIndex(-1)));
    mvui->actionDisplayAsHex->setChecked(format == DISPLAY_FORMAT_HEX);
    mvui->actionDisplayAsDec->setChecked(format == DISPLAY_FORMAT_DEC);
    mvui->actionDisplayAsBinary->setChecked(format == DISPLAY_FORMAT_BINARY);
    mvui->actionDisplayAsChar->setChecked(format == DISPLAY_FORMAT_CHAR);
    mvui->actionToggleFilterBar->setChecked(IsFilterBarEnabled());
    CWindow::UpdateActions();
}

// --- Saved view states --------------------------------------------------------------------

void CModelViewWindow::ClearStateBackup() { savedStates.clear(); }

// Returns null for an ID that was never saved. The pointer leads into savedStates, so use it
// before the next BackupState or ClearStateBackup.
const VIEW_STATE *CModelViewWindow::GetSavedState(int StateID) const
{
    const auto it = savedStates.constFind(StateID);
    return it != savedStates.constEnd() ? &*it : nullptr;
}

// The caller must have checked view and its model. Only expanded rows are descended into, so
// entries below a collapsed row survive from an earlier backup; RestoreExpansion does not reach
// them until that row is listed again.
void CModelViewWindow::BackupExpansion(const QModelIndex &Parent, VIEW_STATE &State)
{
    const QAbstractItemModel *m = view->model();
    for (int row = 0; row < m->rowCount(Parent); ++row) {
        const QModelIndex index = m->index(row, 0, Parent);
        const quint64 id = GetItemId(index);
        if (view->isExpanded(index)) {
            State.ExpandedItems.insert(id, true);
            BackupExpansion(index, State);
        } else {
            // Items expanded at an earlier backup and absent now stay listed;
            // a collapsed one is forgotten.
            State.ExpandedItems.remove(id);
        }
    }
}

void CModelViewWindow::BackupChangeLevels(const QModelIndex &Parent, VIEW_STATE &State)
{
    const QAbstractItemModel *m = view->model();
    for (int row = 0; row < m->rowCount(Parent); ++row) {
        const QModelIndex index = m->index(row, 0, Parent);
        const U8 level = GetItemChangeLevel(index);
        // Level 1 is a fresh change and each step adds 1, so a value changed two steps ago is
        // saved as 3. One step later it is at 4, the uncoloured level, and is left out, as is 0
        // for no level.
        if (level >= 1 && level <= 3)
            State.ChangeLevels.insert(GetItemId(index), level);
        if (view->isExpanded(index))
            BackupChangeLevels(index, State);
    }
}

void CModelViewWindow::BackupState(int StateID)
{
    if (!view || !view->model() || !IsOpen())
        return;
    // Starts from the previous state of this ID so that BackupExpansion can add to its expanded
    // items. Levels, widths and scroll positions are reset, as they describe this moment only.
    VIEW_STATE s = savedStates.value(StateID);
    s.ChangeLevels.clear();
    s.ColumnWidths.clear();
    // -1 stands for a hidden scroll bar and makes RestoreState leave that position alone.
    s.ScrollX = -1;
    s.ScrollY = -1;
    BackupExpansion(QModelIndex(), s);
    BackupChangeLevels(QModelIndex(), s);
    if (view->horizontalScrollBar()->isVisible())
        s.ScrollX = view->horizontalScrollBar()->value();
    if (view->verticalScrollBar()->isVisible())
        s.ScrollY = view->verticalScrollBar()->value();
    if (header && !IsEmpty() && GetColumnCount() > 0)
        for (int col = 0; col < GetColumnCount(); ++col)
            s.ColumnWidths.append(header->sectionSize(col));
    // With sorting off, the sort column and order of the earlier backup stay in the state.
    if (IsSortingEnabled()) {
        s.SortColumn = GetSortColumn();
        s.SortAscending = GetSortOrder() == Qt::AscendingOrder;
    }
    savedStates.insert(StateID, s);
}

// MaxRows bounds the rows visited under one parent: the top level passes INT_MAX, deeper levels
// kRestoreMaxChildren. Expanded rows beyond that limit are not expanded again.
void CModelViewWindow::RestoreExpansion(const QModelIndex &Parent, const VIEW_STATE &State, int MaxRows)
{
    const QAbstractItemModel *m = view->model();
    const int rows = qMin(m->rowCount(Parent), MaxRows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m->index(row, 0, Parent);
        if (!State.ExpandedItems.value(GetItemId(index), false))
            continue;
        // Expanding comes before the recursive call, which reads the row count, so children added
        // by the expansion are counted.
        ExpandItem(index);
        RestoreExpansion(index, State, kRestoreMaxChildren);
    }
}

// Unlike BackupState this starts from an empty state, so the result lists only what is expanded
// now and holds no levels, widths or scroll position.
VIEW_STATE CModelViewWindow::GetExpansion()
{
    VIEW_STATE state;
    if (view && view->model())
        BackupExpansion(QModelIndex(), state);
    return state;
}

void CModelViewWindow::ApplyExpansion(const VIEW_STATE &State)
{
    // This only expands: items already open but absent from State stay open.
    if (view && view->model() && !State.ExpandedItems.isEmpty())
        RestoreExpansion(QModelIndex(), State, INT_MAX);
}

// Descends by the saved expansion, not by what the view shows, so levels return even when
// RestoreState skips the expansion. Items without a saved level keep their present one.
void CModelViewWindow::RestoreChangeLevels(const QModelIndex &Parent, const VIEW_STATE &State, int MaxRows)
{
    const QAbstractItemModel *m = view->model();
    const int rows = qMin(m->rowCount(Parent), MaxRows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m->index(row, 0, Parent);
        const quint64 id = GetItemId(index);
        const auto level = State.ChangeLevels.constFind(id);
        if (level != State.ChangeLevels.constEnd()) {
            itemChangeLevels.insert(id, *level);
            // The current value is the base of the next comparison, whatever
            // the level: an unchanged value must not be marked as changed at
            // the next refresh. Without a value yet, the first one read
            // becomes the base and the restored level stays.
            const QVariant raw = index.data(ROLE_RAW_VALUE);
            // Same rule as in TrackChange: an absent or negative raw value means there is nothing
            // to compare. With level 2 restored and 7 as the base, reading 7 again keeps level 2,
            // while reading 8 sets it to 1.
            if (raw.isValid() && raw.toLongLong() >= 0)
                itemLastValues.insert(id, U32(raw.toLongLong()));
            else
                itemLastValues.remove(id);
        }
        if (State.ExpandedItems.value(id, false))
            RestoreChangeLevels(index, State, kRestoreMaxChildren);
    }
}

void CModelViewWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    const auto it = savedStates.constFind(StateID);
    if (!view || !view->model() || it == savedStates.constEnd() || !IsOpen())
        return;
    // This refers into savedStates, so the entry must not be replaced or cleared until the restore
    // is finished.
    const VIEW_STATE &s = *it;
    if (!(DoNotRestoreFlags & RESTORE_SKIP_EXPANSION)) {
        // Painting is held back while many items expand; switching updates on again schedules one
        // repaint.
        view->setUpdatesEnabled(false);
        RestoreExpansion(QModelIndex(), s, INT_MAX);
        view->setUpdatesEnabled(true);
    }
    RestoreChangeLevels(QModelIndex(), s, INT_MAX);
    // Stops at the shorter of the two counts: three saved widths applied to five columns resize
    // the first three. A state saved from an empty window has no widths and changes none.
    if (!(DoNotRestoreFlags & RESTORE_SKIP_WIDTHS) && header)
        for (int col = 0; col < GetColumnCount() && col < s.ColumnWidths.size(); ++col)
            header->resizeSection(col, s.ColumnWidths.at(col));
    if (!(DoNotRestoreFlags & RESTORE_SKIP_SCROLL)) {
        // The scroll ranges follow the restored expansion only after a layout.
        view->doItemsLayout();
        if (s.ScrollX != -1)
            view->horizontalScrollBar()->setValue(s.ScrollX);
        if (s.ScrollY != -1)
            view->verticalScrollBar()->setValue(s.ScrollY);
    }
    if (!(DoNotRestoreFlags & RESTORE_SKIP_SORT) && IsSortingEnabled())
        SetSortIndicator(s.SortColumn, s.SortAscending ? 1 : 0);
}
