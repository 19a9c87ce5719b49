// CRegistersDataModel: parsing an edited value, the write constraint, the value put on the bus and the write commands.
#include "ui/data/registers/RegistersDataModel.h"

#include "ui/framework/ModelViewWindow.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"

#include <cstring>

namespace {

// All bits of a register of that width (64 and more: all 64).
U64 WidthMask(U64 bits)
{
    return bits >= 64 || bits == 0 ? ~0ull : (1ull << bits) - 1;
}

QString HexText(U64 value)
{
    return Util::FormatHex(value, 0, true, false);
}

void PrintWriteError(const CRegister &reg, const QString &reason)
{
    CConsoleModel::PrintError(QStringLiteral("Cannot write register ") + Util::QuoteText(reg.Name) + QStringLiteral(": ")
                              + reason);
}

bool IsOneTo(I32 code)
{
    return code == MODIFIED_WRITE_ONE_TO_CLEAR || code == MODIFIED_WRITE_ONE_TO_SET
        || code == MODIFIED_WRITE_ONE_TO_TOGGLE;
}

bool IsZeroTo(I32 code)
{
    return code == MODIFIED_WRITE_ZERO_TO_CLEAR || code == MODIFIED_WRITE_ZERO_TO_SET
        || code == MODIFIED_WRITE_ZERO_TO_TOGGLE;
}

// The bus bits of an edited part: the written bit values that make the
// part hold d (where the hardware can get there at all).
U64 EditedBits(I32 code, U64 d, U64 c, U64 m)
{
    switch (code) {
    case MODIFIED_WRITE_ONE_TO_CLEAR:
        return c & ~d & m;        // a 1 clears: the set bits that must go
    case MODIFIED_WRITE_ONE_TO_SET:
        return d & m;             // a 1 sets; set bits stay set
    case MODIFIED_WRITE_ONE_TO_TOGGLE:
        return (c ^ d) & m;       // a 1 toggles: the bits that differ
    case MODIFIED_WRITE_ZERO_TO_CLEAR:
        return ~(c & ~d) & m;
    case MODIFIED_WRITE_ZERO_TO_SET:
        return ~d & m;
    case MODIFIED_WRITE_ZERO_TO_TOGGLE:
        return ~(c ^ d) & m;
    default:
        return d & m;             // modify; clear and set act on any value
    }
}

// The bus bits that leave a part as it is.
U64 UntouchedBits(I32 code, U64 c, U64 m)
{
    if (IsOneTo(code))
        return 0;
    if (IsZeroTo(code))
        return m;
    if (code == MODIFIED_WRITE_CLEAR || code == MODIFIED_WRITE_SET)
        return 0;                 // any write clears (sets) it: nothing keeps it
    return c & m;
}

bool EditNeedsCurrent(I32 code)
{
    return code == MODIFIED_WRITE_ONE_TO_CLEAR || code == MODIFIED_WRITE_ONE_TO_TOGGLE
        || code == MODIFIED_WRITE_ZERO_TO_CLEAR || code == MODIFIED_WRITE_ZERO_TO_TOGGLE;
}

bool UntouchedNeedsCurrent(I32 code)
{
    return !IsOneTo(code) && !IsZeroTo(code) && code != MODIFIED_WRITE_CLEAR && code != MODIFIED_WRITE_SET;
}

} // namespace

// --- The value put on the bus ---------------------------------------------------------------

U64 CRegistersDataModel::ComposeWriteValue(const CRegister &Reg, U64 EditMask, U64 Desired, U64 Current,
                                           bool *pNeedsCurrent)
{
    const U64 regMask = WidthMask(Reg.Size);
    bool needsCurrent = false;
    U64 bus = 0;
    U64 fieldBits = 0;
    const auto part = [&](U64 m, I32 code) {
        m &= regMask;
        if (m == 0)
            return;
        if (m & EditMask) {
            bus |= EditedBits(code, Desired & m, Current, m);
            needsCurrent |= EditNeedsCurrent(code);
        } else {
            bus |= UntouchedBits(code, Current, m);
            needsCurrent |= UntouchedNeedsCurrent(code);
        }
    };
    // Each field under its own rule; the bits outside every field under the register's.
    for (const CRegisterItem *child : Reg.Children) {
        const CRegisterField *field = AsField(child);
        if (!field || field->Mask == 0)
            continue;
        const U64 m = field->Mask & ~fieldBits;
        fieldBits |= field->Mask;
        part(m, field->ModifiedWriteValues);
    }
    part(regMask & ~fieldBits, Reg.ModifiedWriteValues);
    if (pNeedsCurrent)
        *pNeedsCurrent = needsCurrent;
    return bus & regMask;
}

// --- Parsing and checking -----------------------------------------------------------------------

bool CRegistersDataModel::ParseValue(const QModelIndex &Index, const QString &Text, U64 *pValue) const
{
    const CRegisterItem *item = GetItem(Index);
    *pValue = 0;
    if (!item)
        return false;
    if (item->ValueType == BASE_TYPE_FLOAT) {
        bool ok = false;
        const float f = Text.trimmed().toFloat(&ok);
        if (!ok)
            return false;
        U32 bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        *pValue = bits;
        return true;
    }
    if (item->ValueType != BASE_TYPE_UINT)
        return false;
    // A field shown by the name of one of its values takes the name back.
    if (const CRegisterField *field = AsField(item)) {
        for (const auto &[value, entry] : field->EnumValues) {
            if (!entry.Name.isEmpty() && entry.Name == Text.trimmed()) {
                *pValue = value;
                return true;
            }
        }
    }
    // Without a prefix the text is read in the base the cell shows.
    const U8 format = GetDisplayFormatOf(Index);
    const int defaultBase = format == DISPLAY_FORMAT_BINARY ? 2 : format == DISPLAY_FORMAT_DEC ? 10 : 16;
    QString text = GetPlainValueText(Text);
    int base = const_cast<CRegistersDataModel *>(this)->GetValueTextBase(text);
    if (base == 0)
        base = defaultBase;
    text.remove(Util::DIGIT_SEPARATOR).remove(QLatin1String("b'")).remove(QLatin1Char(' '));
    if (base == 16 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        return false;
    bool ok = false;
    const U64 value = text.toULongLong(&ok, base);
    if (!ok)
        return false;
    *pValue = value;
    return true;
}

bool CRegistersDataModel::CheckWriteConstraint(const CRegister &Reg, const CRegisterField *pField, U64 NewValue,
                                               U64 OldValue) const
{
    if (NewValue == OldValue)
        return false;
    // A field with a constraint of its own is held to it; any other write to
    // the register's.
    const SVD_WRITE_CONSTRAINT &wc = pField && pField->HasOwnWriteConstraint ? pField->WriteConstraint
                                                                              : Reg.WriteConstraint;
    // The default range (up to 32 bits) would refuse every large value of a
    // 64-bit register: the item's width, checked before, is its range.
    const bool range = wc == kDefaultWriteConstraint || (wc.Minimum <= NewValue && NewValue <= wc.Maximum);
    bool ok = !wc.WriteAsRead && !Reg.WriteConstraint.WriteAsRead && range;
    if (ok && pField && wc.UseEnumeratedValues)
        ok = pField->EnumValues.count(NewValue) != 0;
    if (!ok)
        PrintWriteError(Reg, QStringLiteral("value ") + HexText(NewValue) + QStringLiteral(" does not fulfill write constraint."));
    return ok;
}

// --- Writing ---------------------------------------------------------------------------------------

bool CRegistersDataModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    // The item edited is the one the editor was opened on: the view moves its
    // current item before it hands the text over when the user clicks elsewhere.
    if (Role != Qt::EditRole || Index.column() != COL_VALUE)
        return false;
    CRegisterItem *item = GetItem(Index);
    if (!AsRegister(item) && !AsField(item))
        return false;
    QString text = Value.toString();
    text.remove(QLatin1Char(' '));
    U64 value = 0;
    if (!ParseValue(Index, text, &value))
        return false;   // not a value of this item: ignored, the cell shows the old one
    (void)WriteItemValue(item, value);
    return false;
}

int CRegistersDataModel::WriteItemValue(CRegisterItem *pItem, U64 NewValue)
{
    CRegisterField *field = AsField(pItem);
    CRegister *reg = field ? AsRegister(field->Parent) : AsRegister(pItem);
    if (!reg || pItem->Access == REG_ACCESS_READ_ONLY)
        return REG_WRITE_NOT_WRITABLE;
    const U64 regMask = WidthMask(reg->Size);
    const U64 mask = field ? field->Mask & regMask : regMask;
    const U32 shift = field ? field->Lsb % 64 : 0;
    const U64 width = field ? field->Width : reg->Size;
    if (NewValue > WidthMask(width) || (field && mask == 0)) {
        PrintWriteError(*reg, QStringLiteral("value ") + HexText(NewValue) + QStringLiteral(" does not fit into ")
                                  + QString::number(width) + QStringLiteral(" bits."));
        return REG_WRITE_TOO_WIDE;
    }
    bool valid = false;
    const U64 current = GetRegisterValue(reg, &valid);
    const U64 desired = (NewValue << shift) & mask;
    bool needsCurrent = false;
    const U64 bus = ComposeWriteValue(*reg, mask, desired, current, &needsCurrent);
    // Merging with a value that is not known would write guesses into the
    // other fields; and an unknown value is never "unchanged".
    if (needsCurrent && !valid) {
        PrintWriteError(*reg, QStringLiteral("its current value is not known; read it first."));
        return REG_WRITE_VALUE_UNKNOWN;
    }
    const U64 oldValue = valid ? (current & mask) >> shift : ~NewValue;
    if (valid && oldValue == NewValue)
        return REG_WRITE_UNCHANGED;
    if (!CheckWriteConstraint(*reg, field, NewValue, oldValue))
        return REG_WRITE_CONSTRAINT;
    if (CModelViewWindow *window = GetWindow())
        window->SetItemState(IndexOf(reg->Parent), 2, true);
    return SendWrite(*reg, bus);
}

int CRegistersDataModel::SendWrite(const CRegister &Reg, U64 BusValue)
{
    int actionId = ACTION_TARGET_SET_REG;
    QString target;
    bool valid = false;
    const U64 address = GetItemAddress(&Reg, &valid);
    if (valid) {
        switch (Reg.Size / 8) {
        case 1: actionId = ACTION_TARGET_WRITE_U8; break;
        case 2: actionId = ACTION_TARGET_WRITE_U16; break;
        case 4: actionId = ACTION_TARGET_WRITE_U32; break;
        case 8: actionId = ACTION_TARGET_WRITE_U64; break;
        default:
            PrintWriteError(Reg, QStringLiteral("registers of ") + QString::number(Reg.Size) + QStringLiteral(" bits cannot be written."));
            return REG_WRITE_BAD_SIZE;
        }
        target = HexText(address);
    } else {
        // A coprocessor register is named by its Id, a core register by its name.
        target = Reg.Id.isEmpty() ? Reg.Name : Reg.Id;
    }
    GuiAction::SetArgs(actionId, target, HexText(BusValue));
    const int triggered = GuiAction::Trigger(actionId);
    const QString error = GuiAction::GetError(actionId);
    if (triggered != 0 || GuiAction::GetResult(actionId) < 0 || !error.isEmpty()) {
        PrintWriteError(Reg, error.isEmpty() ? QStringLiteral("the write command did not run.") : error);
        return REG_WRITE_COMMAND_FAILED;
    }
    return REG_WRITE_SENT;
}
