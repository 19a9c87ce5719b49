// CMemoryWindow: go-to and the address box, periodic refresh, copies, fill, load and save, drops and the context menu.
#include "ui/data/memory/MemoryWindow.h"

#include "ui/data/memory/GenericMemoryDialog.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/WidgetStyle.h"

#include "core/CallStack.h"
#include "core/SymLocParser.h"
#include "debuginfo/DataFile.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Shared by both routes of ReportWrongCount, so a command and a plain action report the same text.
const char kWrongParameterCount[] = "wrong parameter count";
// The pseudo register numbers of the debug information (undefined and same value).
constexpr U32 kRegUndefined = 1034;
constexpr U32 kRegSameValue = 1035;

const char kGoToHelp[] =
    "Enter an address, an address range, a symbol, a register or an expression\n\n"
    "Address:\t\t\t\t<AddressHex> e.g. 0x20000000\n"
    "Address range:\t<AddressHex>,<SizeDecHex> e.g. 0x20000000,1024\n"
    "Symbol:\t\t\t\tMyVar\n"
    "Register:\t\t\t\tR13\n"
    "Expression:\t\t\t(MyStruct*)0x20000000\n";

// The arguments a command run attached to the action, if any; the action
// keeps none afterwards, so that the next click is the user's own.
bool TakeArgs(QAction *action, QStringList *args)
{
    // Only a string list counts as arguments. Other data, such as the 0 left by a cancelled go-to
    // or the error text of ReportWrongCount, is not taken, so the next click opens the dialog.
    if (!action || action->data().typeId() != QMetaType::QStringList)
        return false;
    *args = action->data().toStringList();
    action->setData(QVariant());
    return true;
}

// An action with an id reports through GuiAction::SetError. One without an id gets the message as
// its own data, as a string rather than a list, so TakeArgs does not mistake it for arguments.
void ReportWrongCount(QAction *action)
{
    const int id = GuiAction::GetId(action);
    if (id >= 0)
        GuiAction::SetError(id, QString::fromLatin1(kWrongParameterCount));
    else if (action)
        action->setData(QString::fromLatin1(kWrongParameterCount));
}

} // namespace

// Resolves the text to a 32-bit address and a size. The outputs are written only on success, so
// callers keep their values when it returns false, and either pointer may be null.
bool CMemoryWindow::ParseLocation(const QString &Text, U32 *pAddr, U32 *pSize)
{
    ELF_SYM_LOC loc {};
    U32 size = 0;
    if (!SymLoc::Parse(Text, &loc, &size))
        return false;
    U32 addr = 0;
    switch (loc.kind) {
    case SYM_LOC_MEM:
        addr = loc.address;
        break;
    case SYM_LOC_MEM_OFF:
        // The sum wraps at 32 bits, which makes negative offsets work: address 0x20000010 with
        // offset -16 adds 0xFFFFFFF0 and gives 0x20000000.
        addr = loc.address + U32(loc.offset);
        break;
    case SYM_LOC_CONST:
        // Only the low 32 bits of a constant are kept.
        addr = U32(loc.value);
        break;
    case SYM_LOC_REG: {
        // These two numbers name no readable register, so they are turned away before the call
        // stack is asked.
        if (loc.reg == kRegUndefined || loc.reg == kRegSameValue)
            return false;
        // The register as the selected call frame holds it.
        CCallStack *stack = CCallStack::_GetSingleton();
        const int frame = int(stack->GetSelectedFrame());
        // A selected index past the end of the current stack falls back to frame 0.
        const CCallFrame &f = stack->Frame(frame < stack->FrameCount() ? frame : 0);
        if (!f.IsRegValid(loc.reg))
            return false;
        addr = U32(f.GetRegValue(loc.reg));
        // A register gives a place but no length. Size 0 makes ShowRange move the view without
        // selecting anything.
        size = 0;
        break;
    }
    default:
        return false;
    }
    if (pAddr)
        *pAddr = addr;
    if (pSize)
        *pSize = size;
    return true;
}

// --- Go to ------------------------------------------------------------------------------

void CMemoryWindow::GoToText(const QString &Text)
{
    // The focus moves to the memory text even when the input turns out to name no location.
    m_form.textEditor->setFocus();
    U32 addr = 0, size = 0;
    // A text that names no location changes nothing.
    if (ParseLocation(Text, &addr, &size))
        ShowRange(addr, size);
    Repaint();
}

void CMemoryWindow::OnAddrBoxEditingFinished()
{
    // While the drop-down list is open the text is not yet a final choice. Going on would put it
    // into the history and move the view too early.
    if (!m_addrBoxReady || m_form.addressBox->view()->isVisible())
        return;
    const QString text = m_form.addressBox->currentText();
    AddToHistory(text);
    GoToText(text);
}

// The field starts with the last text typed here, or with the selected value if exactly four bytes
// are selected and can be read from the view. The caller takes an empty result as a cancel.
QString CMemoryWindow::AskAddress()
{
    QAction *action = m_form.actionMemoryViewAddress;
    CInputDialog dialog(this);
    dialog.SetTitle(action->text());
    dialog.setWindowIcon(action->icon());
    dialog.labelText->setText(tr("Memory Location") + QLatin1Char(':'));
    QString initial = m_lastInputText;
    U32 lo = 0, hi = 0;
    U8 bytes[4] = {};
    if (m_content.SelLength == 4 && m_content.GetSelectionInView(&lo, &hi) && m_content.ReadView(lo, 4, bytes)) {
        // The byte at the lowest address is the least significant: 00 10 00 20 gives 0x20001000,
        // so a selected pointer can be followed by confirming the dialog.
        const U32 value = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
        initial = Util::FormatHex(value, 8, true);
    }
    dialog.lineEdit->setText(initial);
    dialog.editHelp->setPlainText(QString::fromLatin1(kGoToHelp));
    dialog.frameHelp->show();
    return dialog.GetText();
}

// Arguments left by a command replace the dialog and must be exactly one text. Without them the
// user is asked. Both routes end in AddToHistory and GoToText.
void CMemoryWindow::OnActionViewAddressTriggered()
{
    QAction *action = m_form.actionMemoryViewAddress;
    QStringList args;
    if (TakeArgs(action, &args)) {
        if (args.size() != 1) {
            ReportWrongCount(action);
            return;
        }
        AddToHistory(args.first());
        GoToText(args.first());
        return;
    }
    const QString text = AskAddress();
    if (text.isEmpty()) {
        // Marks the cancel for whoever reads the action's data. As an integer it is not taken for
        // arguments later.
        action->setData(0);
        return;
    }
    // Only text typed into the dialog becomes its next default; a command's argument does not.
    m_lastInputText = text;
    AddToHistory(text);
    GoToText(text);
}

// --- Periodic refresh -------------------------------------------------------------------

void CMemoryWindow::OnRefreshRateChanged()
{
    const int interval = GetRefreshInterval();
    // The question comes up only when a refresh would really read a connected target that has no
    // background access. Switching off never asks.
    if (interval > 0 && IsConnected() && !HasBgMemAccess()) {
        if (AskAutoRefreshWithoutBgAccess() != 1) {
            // The box's own change applies " off" in turn.
            m_form.refreshBox->setCurrentIndex(m_form.refreshBox->count() - 1);
            return;
        }
    }
    if (interval > 0) {
        m_autoUpdateTimer->setInterval(interval);
        // With the target halted only the interval is stored; OnDeviceResumeDone starts the timer
        // when the target runs again.
        if (m_running)
            m_autoUpdateTimer->start();
    } else {
        m_autoUpdateTimer->stop();
    }
    UpdateTitle();
}

// Offers the same items as the refresh box, so that the returned text can be looked up there
// unchanged. An empty result means the user cancelled.
QString CMemoryWindow::AskRefreshInterval()
{
    QAction *action = m_form.actionMemoryAutoRefresh;
    CInputDialog dialog(this);
    dialog.SetTitle(action->text());
    dialog.setWindowIcon(action->icon());
    dialog.labelText->setText(tr("Interval"));
    for (int i = 0; i < m_form.refreshBox->count(); ++i)
        dialog.comboBox->addItem(m_form.refreshBox->itemText(i));
    // A stopped timer counts as 0, which leaves the last item preselected.
    const int ms = m_autoUpdateTimer->isActive() ? m_autoUpdateTimer->interval() : 0;
    // In milliseconds and ascending. The position found here is used directly as the item index,
    // so the order must match the refresh box's items.
    const int limits[] = {100, 200, 500, 1000, 2000, 5000};
    int index = dialog.comboBox->count() - 1;
    if (ms > 0) {
        for (int i = 0; i < int(std::size(limits)); ++i) {
            // The first limit that is not below the interval wins: 300 ms passes 100 and 200 and
            // selects index 2, the 500 entry. Above 5000 the last item stays selected.
            if (ms <= limits[i]) {
                index = i;
                break;
            }
        }
    }
    dialog.comboBox->setCurrentIndex(index);
    return dialog.GetItem();
}

void CMemoryWindow::OnActionAutoRefreshTriggered()
{
    QAction *action = m_form.actionMemoryAutoRefresh;
    QStringList args;
    QString text;
    if (TakeArgs(action, &args)) {
        if (args.size() != 1) {
            ReportWrongCount(action);
            return;
        }
        text = args.first();
    } else {
        text = AskRefreshInterval();
        // Cancelling keeps the interval as it is.
        if (text.isEmpty())
            return;
    }
    // Exact and case-sensitive: the items carry their leading blank.
    int index = m_form.refreshBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Text that matches no item, for instance one without its leading blank, selects the last
    // entry and so switches the refresh off.
    if (index < 0)
        index = m_form.refreshBox->count() - 1;
    // The timer is not touched here; the box's change does that through OnRefreshRateChanged.
    m_form.refreshBox->setCurrentIndex(index);
    UpdateTitle();
}

// --- Copies -----------------------------------------------------------------------------

void CMemoryWindow::CopyToClipboard(QMimeData *pData, const char *FormatName)
{
    // The clipboard takes ownership of the data, so callers must neither delete it nor use it
    // after this call.
    QApplication::clipboard()->setMimeData(pData);
    LogMsg(QStringLiteral("Memory selection copied to the clipboard (format=%1)").arg(QLatin1String(FormatName))
               .toUtf8()
               .constData(),
           MSG_INFO_FLAGS(0x41));
}

void CMemoryWindow::OnActionCopyTriggered()
{
    OnActionCopyHexTriggered();
}

void CMemoryWindow::OnActionCopyHexTriggered()
{
    auto *data = new QMimeData;
    data->setText(m_content.GetSelectedHexText());
    CopyToClipboard(data, "hex");
}

void CMemoryWindow::OnActionCopyTextTriggered()
{
    auto *data = new QMimeData;
    data->setText(m_content.GetSelectedText());
    CopyToClipboard(data, "text");
}

// Guards the binary and initializer copies: it returns false, with a warning, for an empty
// selection or one with unread bytes. Callers create their clipboard data only after it succeeds,
// so a refused copy leaves the old clipboard content in place.
bool CMemoryWindow::GetBytesToCopy(QByteArray *pBytes) const
{
    bool allValid = true;
    *pBytes = m_content.GetSelectedBytes(&allValid);
    if (pBytes->isEmpty()) {
        qWarning().noquote() << QStringLiteral("Copy action could not be performed: no data to copy");
        return false;
    }
    // Unread bytes have no value a binary or value copy could carry.
    if (!allValid) {
        qWarning().noquote() << QStringLiteral("Copy action could not be performed: the selection holds bytes that were not read");
        return false;
    }
    return true;
}

void CMemoryWindow::OnActionCopyBinaryTriggered()
{
    QByteArray bytes;
    if (!GetBytesToCopy(&bytes))
        return;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/octet-stream"), bytes);
    CopyToClipboard(data, "binary");
}

void CMemoryWindow::OnActionCopyIntListTriggered()
{
    const U32 n = m_content.Layout.ItemSize;
    // Checked before any bytes are fetched, because the initializer is formatted in groups of this
    // size.
    if (n < 1 || n > 8) {
        // The typo is the message users and their scripts know.
        qWarning().noquote() << QStringLiteral("Copy action could not performed: invalid item size");
        return;
    }
    QByteArray bytes;
    if (!GetBytesToCopy(&bytes))
        return;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), CMemoryContent::FormatCInitializer(bytes, n).toLatin1());
    CopyToClipboard(data, "hex as C initializer");
}

// --- Fill, load and save ----------------------------------------------------------------

bool CMemoryWindow::GetRange(U32 *pAddr, U32 *pSize) const
{
    // A selection may run backwards, so the lower end is the start: anchor 0x20000010 and end
    // 0x20000004 give 0x20000004. Without a selection the range is the whole view.
    if (m_content.HasSelection()) {
        *pAddr = std::min(m_content.SelAnchor, m_content.SelEnd);
        *pSize = m_content.SelLength;
    } else {
        *pAddr = m_content.View.Addr;
        *pSize = m_content.ViewSize();
    }
    return *pSize > 0;
}

// The dialog only collects the values, preset from the selection or the view. The fill itself runs
// as a GUI action that receives address, count and value as hex text.
void CMemoryWindow::OnActionFillTriggered()
{
    U32 addr = 0, size = 0;
    (void)GetRange(&addr, &size);
    CGenericMemoryDialog dialog(GetMainWindowWidget());
    dialog.Mode = CGenericMemoryDialog::MEMDLG_FILL;
    dialog.SetFilePath(QStringLiteral("0"));
    dialog.SetStartAddr(addr);
    dialog.SetNumBytes(size);
    dialog.exec();
    // Accepting the dialog is not enough: a fill value that is not valid ends the command without
    // any action.
    if (dialog.GetResult() != 1 || !dialog.IsFillValueValid())
        return;
    (void)GuiAction::Perform(ACTION_TARGET_FILL_MEMORY, Util::FormatHex(dialog.GetStartAddr(), 8, true),
                             Util::FormatHex(dialog.GetNumBytes(), 0, true),
                             Util::FormatHex(dialog.GetFillValue(), 0, true));
}

void CMemoryWindow::OnActionLoadTriggered()
{
    CGenericMemoryDialog dialog(GetMainWindowWidget());
    // Loading starts at the top of the view and ignores a selection, unlike fill and save.
    dialog.SetStartAddr(m_content.View.Addr);
    dialog.Mode = CGenericMemoryDialog::MEMDLG_LOAD;
    dialog.SetFilePath(dialog.DefaultDirOpen);
    dialog.exec();
    if (dialog.GetResult() != 1)
        return;
    (void)GuiAction::Perform(ACTION_TARGET_LOAD_MEMORY, dialog.GetFilePath(),
                             Util::FormatHex(dialog.GetStartAddr(), 8, true));
}

void CMemoryWindow::OnActionSaveTriggered()
{
    U32 addr = 0, size = 0;
    (void)GetRange(&addr, &size);
    CGenericMemoryDialog dialog(GetMainWindowWidget());
    dialog.Mode = CGenericMemoryDialog::MEMDLG_SAVE;
    dialog.SetFilePath(dialog.DefaultDirSave);
    dialog.SetStartAddr(addr);
    dialog.SetNumBytes(size);
    dialog.exec();
    if (dialog.GetResult() != 1)
        return;
    (void)GuiAction::Perform(ACTION_TARGET_SAVE_MEMORY, dialog.GetFilePath(),
                             Util::FormatHex(dialog.GetStartAddr(), 8, true),
                             Util::FormatHex(dialog.GetNumBytes(), 0, true));
}

// Starts a save that finishes later: RequestSave asks for the bytes, OnDeviceReadMemDone hands
// them to FinishSave, and MemorySaved announces the outcome. MEMWIN_OK therefore means only that
// the save was begun. The members hold a single save.
int CMemoryWindow::SaveMemory(const QString &Path, U32 Addr, U32 Size)
{
    if (!IsConnected())
        return MEMWIN_ERR_NOT_CONNECTED;
    // The sum is taken in 64 bits so that it cannot wrap. Address 0xFFFFFFF0 with size 0x10
    // reaches exactly 0x100000000 and is allowed; size 0x11 is refused.
    if (Size == 0 || U64(Addr) + Size > 0x100000000ull)
        return MEMWIN_ERR_BAD_RANGE;
    m_savePath = Path;
    m_saveAddr = Addr;
    m_saveSize = Size;
    // Must be set before RequestSave, which returns at once without it, and stays set until
    // FinishSave or FailSave ends the save.
    m_saveFlag = true;
    RequestSave();
    return MEMWIN_OK;
}

// Also called after a halt, reset, step or write access to issue the read again, since pending
// requests can be dropped there. It does nothing when no save is open.
void CMemoryWindow::RequestSave()
{
    if (!m_saveFlag)
        return;
    // The halt flag is added only when the target's memory cannot be accessed in the background.
    const U32 flags = HasBgMemAccess() ? MEM_FLAG_ITEM_RETRY : MEM_FLAG_ITEM_RETRY | MEM_FLAG_HALT;
    // The line length passed on is at least 16: a layout with 8 bytes per line asks with 16, one
    // with 32 keeps 32.
    const int rc = CDeviceDataProvider::_GetSingleton()->RequestMem(
        this, m_saveAddr, m_saveSize, std::max<U32>(m_content.Layout.BytesPerLine, 16), int(m_accessWidth), flags);
    // The flag is tested again because the save may already have ended inside the call; a second
    // failure must not be reported then.
    if (m_saveFlag && (rc == CDeviceDataProvider::DP_NOT_AVAILABLE || rc < 0))
        FailSave(tr("the range could not be read"));
}

// Both arrays must hold m_saveSize entries, one status for each data byte. The file is written
// only if every status is valid.
void CMemoryWindow::FinishSave(const U8 *pData, const U8 *pStatus)
{
    m_saveFlag = false;
    U32 failed = 0, firstFailed = 0;
    for (U32 i = 0; i < m_saveSize; ++i) {
        // The post-increment counts every bad byte but records only the first address: bad bytes
        // at offsets 4 and 9 from 0x20000000 give a count of 2 and 0x20000004.
        if (pStatus[i] != MEM_BYTE_VALID && failed++ == 0)
            firstFailed = m_saveAddr + i;
    }
    // Bytes that could not be read are no data: nothing is written.
    if (failed) {
        FailSave(tr("%1 of %2 bytes could not be read, the first at %3")
                     .arg(failed)
                     .arg(m_saveSize)
                     .arg(Util::FormatHex(firstFailed, 8, true)));
        return;
    }
    if (VFile::CFileWorker::_GetSingleton()->SaveFile(m_savePath, pData, m_saveSize) != 0) {
        FailSave(tr("the file could not be written"));
        return;
    }
    LogInfo(tr("%1 bytes of target memory at %2 saved to %3")
                .arg(m_saveSize)
                .arg(Util::FormatHex(m_saveAddr, 8, true), Util::QuoteText(m_savePath)));
    emit MemorySaved(m_savePath, true);
}

// The common end of every failed save, whether the request was refused, the read failed, the
// target was disconnected or the file could not be written. The flag is cleared first, so later
// device events do not request the range again.
void CMemoryWindow::FailSave(const QString &Reason)
{
    m_saveFlag = false;
    LogError(tr("Cannot save target memory to %1: %2").arg(Util::QuoteText(m_savePath), Reason));
    // The command that asked for the save waits for its read: it returns this failure.
    GuiAction::SetError(ACTION_TARGET_SAVE_MEMORY, Reason);
    emit MemorySaved(m_savePath, false);
}

// --- Drops and the context menu ---------------------------------------------------------

void CMemoryWindow::OnDragDrop(QDropEvent *pEvent)
{
    if (!pEvent || !pEvent->mimeData() || !pEvent->mimeData()->hasText())
        return;
    const QString text = Util::GetAsciiText(pEvent->mimeData()->text());
    U32 addr = 0, size = 0;
    if (!ParseLocation(text, &addr, &size))
        return;
    // Accepted only once the text has resolved to a location. A drop is not added to the address
    // history.
    pEvent->acceptProposedAction();
    m_form.textEditor->setFocus();
    ShowRange(addr, size);
}

void CMemoryWindow::OnContextMenuRequested(QPoint Pos)
{
    if (IsEmpty())
        return;
    CPopupMenu menu(mapToGlobal(Pos));
    // The actions belong to the form and are only listed here, so they outlive this local menu.
    // The submenu is owned by the menu and goes with it.
    menu.addAction(m_form.actionMemoryCopy);
    QMenu *special = menu.addMenu(tr("Copy &Special"));
    special->addAction(m_form.actionMemoryCopyText);
    special->addAction(m_form.actionMemoryCopyHex);
    special->addAction(m_form.actionMemoryCopyIntList);
    special->addAction(m_form.actionMemoryCopyBinary);
    menu.addSeparator();
    for (QAction *a : {m_form.actionMemoryView1ByteItems, m_form.actionMemoryView2ByteItems, m_form.actionMemoryView4ByteItems})
        menu.addAction(a);
    menu.addSeparator();
    for (QAction *a :
         {m_form.actionMemoryAccess1ByteItems, m_form.actionMemoryAccess2ByteItems, m_form.actionMemoryAccess4ByteItems})
        menu.addAction(a);
    menu.addSeparator();
    for (QAction *a : {m_form.actionMemoryFill, m_form.actionMemorySave, m_form.actionMemoryLoad})
        menu.addAction(a);
    menu.addSeparator();
    menu.addAction(m_form.actionMemoryViewAddress);
    menu.addAction(m_form.actionMemoryAutoRefresh);
    menu.addSeparator();
    menu.addAction(m_form.actionMemoryShowToolbar);
    (void)CPopupMenu::Exec(&menu, mapToGlobal(Pos));
    // Taken after the menu has closed, for OnToolbarChevronClicked: a click up to 500 ms later is
    // ignored, one from 501 ms on opens the menu.
    m_menuClosedAt = QDateTime::currentMSecsSinceEpoch();
}

void CMemoryWindow::OnToolbarChevronClicked()
{
    // The click that closed the menu must not open it again.
    if (QDateTime::currentMSecsSinceEpoch() - m_menuClosedAt < 501)
        return;
    // Converted to window coordinates because OnContextMenuRequested maps the position back to the
    // screen.
    OnContextMenuRequested(mapFromGlobal(QCursor::pos()));
}
