// CMemoryWindow: typing over items and text, the in-place editor, writing the edits, and paste.
#include "ui/data/memory/MemoryWindow.h"

#include "ui/data/memory/EditOverlay.h"
#include "ui/data/memory/MemoryPaste.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/TextEdit.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <vector>

namespace {
// Clipboard formats that Paste accepts. Plain text is looked for first, so raw bytes are used only
// when the clipboard offers no text.
const char kOctetStream[] = "application/octet-stream";
const char kPlainText[] = "text/plain";
} // namespace

// Gives the flags for the typed edits and for WriteMem. WriteSegments does not call it but passes
// on the flags of its own caller.
U32 CMemoryWindow::WriteFlags() const
{
    // Flash is programmed only inside the probe's download bracket; without
    // background access the target is halted around the write.
    U32 flags = MEM_FLAG_DOWNLOAD | MEM_FLAG_ITEM_RETRY;
    if (!HasBgMemAccess())
        flags |= MEM_FLAG_HALT;
    return flags;
}

// Takes the keys that OnKeyEvent does not handle itself. In the hexadecimal column a digit or
// Backspace opens the in-place editor, which writes nothing until it is finished. In the text
// column the character is queued as one byte at once and the cursor moves on.
void CMemoryWindow::OnKeyOtherPressed(QKeyEvent *pEvent)
{
    if (m_readPending || !IsVisible() || !IsEnabled() || !IsConnected())
        return;
    const QString text = pEvent->text();
    const bool backspace = pEvent->key() == Qt::Key_Backspace;
    if (!m_content.CursorInText) {
        const QChar c = text.isEmpty() ? QChar() : text.at(0);
        // The range test must come before the cast to char. The cast keeps only the low byte, so
        // U+0141 would otherwise turn into 0x41 and pass as the digit A.
        const bool hexDigit = c.unicode() > 0 && c.unicode() < 0x80 && QByteArray("0123456789abcdefABCDEF").contains(char(c.unicode()));
        if (hexDigit)
            OpenEditOverlay(m_content.Cursor, m_content.CursorDigit, QString(c));
        else if (backspace)
            OpenEditOverlay(m_content.Cursor, m_content.CursorDigit, QString());
        return;
    }
    U8 byte = 0;
    if (!backspace) {
        if (text.isEmpty())
            return;
        const ushort u = text.at(0).unicode();
        // Only printable ASCII can be typed as text; control characters and anything above 0x7E
        // leave memory and cursor alone.
        if (u < 0x20 || u > 0x7E)
            return;
        byte = U8(u);
    }
    // For Backspace the byte is still 0, so the byte under the cursor is zeroed first and the
    // cursor then steps left.
    QueueEdit(m_content.Cursor, QByteArray(1, char(byte)));
    if (backspace)
        MoveCursorLeft();
    else
        MoveCursorRight();
}

// Collects an edit for OnEditUpdateTimerTimeout and shows it right away. Each call starts the
// timer anew, so a quick run of keys ends in one write instead of one per key.
void CMemoryWindow::QueueEdit(U32 Addr, const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return;
    m_pendingEdits.append(CMemBlock(Addr, U32(Bytes.size()), Bytes));
    // Shown at once; the write follows when the typing pauses.
    const std::vector<U8> status(size_t(Bytes.size()), MEM_BYTE_VALID);
    (void)m_content.ApplyRead(Addr, U32(Bytes.size()), reinterpret_cast<const U8 *>(Bytes.constData()), status.data(),
                              true, false);
    FlushRepaint();
    m_editUpdateTimer->start(EDIT_DELAY_MS);
}

// Places the editor over the item that holds Addr and fills it with the item's digits. Digit is 0
// or 1 within the byte, and Text is the typed digit, or empty to edit the value as it stands.
// Nothing opens when the item's line is outside the view.
void CMemoryWindow::OpenEditOverlay(U32 Addr, int Digit, const QString &Text)
{
    const CMemoryLayout &layout = m_content.Layout;
    const U32 n = layout.ItemSize;
    if (n == 0 || m_charWidth <= 0 || m_lineHeight <= 0)
        return;
    const U32 item = layout.AlignToItem(Addr);
    // Index of the digit within the whole item: two digits for each byte shown before it, plus
    // Digit. The second digit of digit pair 1 is 1 + 2 * 1 = 3.
    const int pos = Digit + 2 * layout.ByteDigitPair(Addr);
    const int line = layout.LineOf(item);
    if (line < 0 || line >= m_content.VisibleLines)
        return;
    // Adding the pair index of the item's lowest byte gives the address of its leftmost byte. In a
    // little-endian 4-byte item the lowest byte is shown last, as pair 3, so the item's text
    // starts at the column of item + 3.
    const int column = layout.ColumnOfAddr(item + U32(layout.ByteDigitPair(item)), 0);
    QString text;
    U8 bytes[4] = {};
    if (m_content.ReadView(item, n, bytes)) {
        // Leading zeros are kept so that each digit has a fixed index. For a 2-byte item of value
        // 0xA5 the text is 00A5, and typing F at index 1 makes it 0FA5.
        text = QStringLiteral("%1").arg(layout.ItemValue(bytes), int(2 * n), 16, QLatin1Char('0')).toUpper();
        if (!Text.isEmpty() && pos < text.size())
            text[pos] = Text.at(0).toUpper();
    } else {
        // Unread bytes have no digits to keep: the user types them all.
        text = Text.toUpper();
    }
    const QMargins margins = m_overlay->textMargins();
    const int frame = 2;
    // The editor starts left of the item by its margin and frame, so its digits cover those
    // beneath. The doubled sum allows 2 * n characters plus margin and frame on both sides: width
    // 8, n = 4 and margin 2 give (32 + 2 + 2) * 2 + 1 = 73 pixels.
    m_overlay->setGeometry(m_margin + column * m_charWidth - margins.left() - frame, line * m_lineHeight - 2,
                           (m_charWidth * int(n) + margins.left() + 2) * 2 + 1, m_lineHeight + 4);
    m_overlay->SetDigitCount(int(2 * n));
    // The caret goes behind a digit just typed, or onto the digit when there is none; it never
    // passes the item's last digit.
    m_overlay->Open(item, text, std::min(pos + (Text.isEmpty() ? 0 : 1), int(2 * n)));
}

// Moves the cursor to where the editor's caret was, queues the value if the edit was committed or
// overflowed, and goes on in the next item when a digit was carried over.
void CMemoryWindow::OnItemEditingFinished()
{
    Repaint();
    const CMemoryLayout &layout = m_content.Layout;
    const U32 n = layout.ItemSize;
    if (!m_overlay || m_lineHeight == 0 || m_charWidth == 0 || n == 0)
        return;
    m_addrBoxReady = false;
    const U32 item = m_overlay->GetItemAddr();
    const int line = layout.LineOf(item);
    // The caret position is added to the column of the item's first digit. Caret 3 in a 2-byte
    // item is the second digit of the second byte shown, so digit becomes 1.
    const int column = layout.ColumnOfAddr(item + U32(layout.ByteDigitPair(item)), 0) + m_overlay->cursorPosition();
    const U32 next = item + n + U32(layout.ByteDigitPair(item + n));
    const int digit = layout.IsSecondDigit(column) ? 1 : 0;
    const bool carry = m_overlay->IsOverflow() && !m_overlay->GetCarryText().isEmpty();
    if (carry)
        SetCursor(next, 0);
    else if (line >= 0)
        SetCursor(layout.AddrOfColumn(line, column), digit);
    if (HasFocus())
        m_form.textEditor->setFocus();
    if (m_overlay->IsCommit() || m_overlay->IsOverflow()) {
        U32 value = 0;
        // A blank or incomplete edit holds no value the user typed: nothing is written.
        if (m_overlay->GetValue(&value)) {
            QByteArray bytes;
            for (U32 i = 0; i < n; ++i)
                bytes += char((value >> (8 * i)) & 0xFF);
            QueueEdit(item, bytes);
        }
    }
    // This must stay behind QueueEdit: the same overlay object is reused for the next item, and
    // its old value has to be read before that.
    if (carry)
        OpenEditOverlay(next, 0, m_overlay->GetCarryText().right(1));
    m_addrBoxReady = true;
    Repaint();
}

// Sends the collected edits as one write. The list is emptied first, so edits that cannot be
// queued are logged and not tried again.
void CMemoryWindow::OnEditUpdateTimerTimeout()
{
    QMemBlocks edits = m_pendingEdits;
    m_pendingEdits.clear();
    Util::MergeDataSegments(edits);
    if (edits.isEmpty())
        return;
    std::vector<U32> ranges;
    QByteArray data;
    for (const CMemBlock &e : std::as_const(edits)) {
        ranges.push_back(e.Start);
        // Ranges are start and exclusive end in pairs: 2 bytes at 0x100 and 1 byte at 0x200 give
        // 0x100, 0x102, 0x200, 0x201. An end of 2^32 does not fit into U32 and is capped, and the
        // data is cut to the same length so that both stay in step.
        ranges.push_back(U32(std::min<U64>(U64(e.Start) + e.Size, 0xFFFFFFFFull)));
        data += e.Data.left(qsizetype(ranges.back() - e.Start));
    }
    CDevice *device = DEVEVENT_GetDevice();
    if (!device || device->ScheduleWriteMemMultiple(U32(edits.size()), ranges.data(), U32(data.size()),
                                                    reinterpret_cast<const U8 *>(data.constData()), 0,
                                                    int(m_accessWidth), WriteFlags())
                       != 0)
        LogError(tr("The memory edits at %1 could not be written").arg(Util::FormatHex(ranges[0], 8, true)));
}

// Queues one contiguous write; MEMWIN_OK means accepted by the device's queue, not yet written.
int CMemoryWindow::WriteMem(U32 Addr, U32 Size, const U8 *pData, U32 ChunkSize, int AccessWidth)
{
    CDevice *device = DEVEVENT_GetDevice();
    if (!device || !device->IsConnected())
        return MEMWIN_ERR_NOT_CONNECTED;
    // The sum is formed in 64 bits. One byte at 0xFFFFFFFF ends at exactly 0x100000000 and is
    // allowed, whereas a 32-bit sum would wrap to 0.
    if (!pData || Size == 0 || U64(Addr) + Size > 0x100000000ull)
        return MEMWIN_ERR_BAD_RANGE;
    return device->ScheduleWriteMem(Addr, Size, pData, ChunkSize, AccessWidth, WriteFlags()) == 0 ? MEMWIN_OK
                                                                                               : MEMWIN_ERR_NOT_QUEUED;
}

// Queues several blocks as one write. The ranges come from Size and the bytes from Data, so each
// segment must hold Size bytes or the data of later blocks shifts.
int CMemoryWindow::WriteSegments(const QMemBlocks &Segments, U32 ChunkSize, U32 Flags)
{
    if (Segments.isEmpty())
        return MEMWIN_ERR_BAD_RANGE;
    CDevice *device = DEVEVENT_GetDevice();
    if (!device)
        return MEMWIN_ERR_NOT_CONNECTED;
    std::vector<U32> ranges;
    QByteArray data;
    for (const CMemBlock &s : Segments) {
        const U64 end = std::min<U64>(U64(s.Start) + s.Size, 0xFFFFFFFFull);
        ranges.push_back(s.Start);
        ranges.push_back(U32(end));
        data += s.Data.left(qsizetype(end - s.Start));
    }
    return device->ScheduleWriteMemMultiple(U32(Segments.size()), ranges.data(), U32(data.size()),
                                            reinterpret_cast<const U8 *>(data.constData()), ChunkSize, 0, Flags)
                   == 0
               ? MEMWIN_OK
               : MEMWIN_ERR_NOT_QUEUED;
}

// --- Paste ------------------------------------------------------------------------------

void CMemoryWindow::OnKeyPastePressed()
{
    OnActionPasteTriggered();
}

void CMemoryWindow::OnActionPasteTriggered()
{
    // The clipboard owns the mime data; Paste only reads it during the call.
    Paste(QApplication::clipboard()->mimeData());
}

// Turns the clipboard into bytes, cuts them to the address space, asks before a large write and
// queues the result through WriteMem. Bad content is reported as a warning in the log, not in a
// dialog.
void CMemoryWindow::Paste(const QMimeData *pData)
{
    const auto refuse = [](const QString &why) {
        qWarning().noquote() << QStringLiteral("Cannot paste clipboard contents: ") + why;
    };
    if (!IsConnected())
        return;
    QByteArray bytes;
    if (pData && pData->hasFormat(QLatin1String(kPlainText))) {
        // The text is read as what it claims to be: the characters of the
        // text column, or the items the hexadecimal column shows.
        const QString text = pData->text();
        QString token;
        const int rc = m_content.CursorInText ? MemoryPaste::ParseCharText(text, &bytes)
                                              : MemoryPaste::ParseHexText(text, m_content.Layout.BigEndian, &bytes, &token);
        if (rc != MemoryPaste::PASTE_OK) {
            refuse(MemoryPaste::ErrorText(rc, token));
            return;
        }
    } else if (pData && pData->hasFormat(QLatin1String(kOctetStream))) {
        bytes = pData->data(QLatin1String(kOctetStream));
    } else {
        refuse(QStringLiteral("unsupported content type"));
        return;
    }
    if (bytes.isEmpty())
        return;
    const CMemoryLayout &layout = m_content.Layout;
    const U32 cursor = m_content.Cursor;
    // Text goes where the cursor is; items start at the cursor's item.
    const U32 start = m_content.CursorInText ? cursor : cursor - ((cursor - layout.AlignToLine(cursor)) % std::max<U32>(layout.ItemSize, 1));
    const U64 room = 0x100000000ull - start;
    // Bytes that would run past the top of the address space are dropped: from 0xFFFFFFF0 there is
    // room for 16.
    if (U64(bytes.size()) > room)
        bytes.truncate(qsizetype(room));
    // More than the window shows is written only when the user agrees.
    if (U64(bytes.size()) > std::max<U64>(m_content.ViewSize(), 1)) {
        const QString question = tr("Paste %1 bytes at %2, up to %3?")
                                     .arg(bytes.size())
                                     .arg(Util::FormatHex(start, 8, true))
                                     .arg(Util::FormatHex(U64(start) + U64(bytes.size()) - 1, 8, true));
        if (ShowMessageBox(tr("Paste"), question, 0, QString(), QDialogButtonBox::Yes | QDialogButtonBox::No)
            != ANSWER_YES)
            return;
    }
    const int rc = WriteMem(start, U32(bytes.size()), reinterpret_cast<const U8 *>(bytes.constData()),
                            layout.BytesPerLine, int(m_accessWidth));
    if (rc != MEMWIN_OK)
        refuse(tr("the write could not be queued"));
}
