// CRegistersDataModel: what the cells show (names, value texts, flag letters, enumerated names, addresses, icons) and the tool tips.
#include "ui/data/registers/RegistersDataModel.h"

#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"

#include <QIcon>

namespace {

// Shown for a value that is not known while the target is connected.
const QString kNoValue = QStringLiteral("--------");
// One-bit fields beyond this many give no flag letters.
constexpr int kMaxFlagFields = 10;

// Kinds without a case, registers among them, give an empty name, which data() answers with an
// invalid QVariant, so that no icon is shown.
QString IconName(I32 kind)
{
    switch (kind) {
    case REG_ITEM_PERIPHERALS:
    case REG_ITEM_PERIPHERAL:
        return QStringLiteral("memory2.png");
    case REG_ITEM_CPU_GROUP:
        return QStringLiteral("cpu2.png");
    case REG_ITEM_REG_GROUP:
    case REG_ITEM_PERIPHERAL_GROUP:
        return QStringLiteral("folder-small-horizontal.png");
    case REG_ITEM_FIELD:
        return QStringLiteral("flag-small.png");
    default:
        return QString();
    }
}

// The read action of a register or field; READ_ACTION_NONE for other items.
I32 ReadActionOf(const CRegisterItem *item)
{
    if (const CRegister *reg = AsRegister(item))
        return reg->ReadAction;
    if (const CRegisterField *field = AsField(item))
        return field->ReadAction;
    return READ_ACTION_NONE;
}

bool IsPrintable(U64 code)
{
    // The range is checked on all 64 bits before the cast to char16_t; otherwise 0x10041 would be
    // cut to 0x41 and pass as 'A'.
    return code > 0 && code < 255 && QChar(char16_t(code)).isPrint();
}

// Digit groups of four from the right in a binary field text ("b'..."),
// the prefix kept whole.
QString GroupBinary(const QString &text)
{
    QString result = text;
    // Going from right to left keeps the positions still to be visited valid after an insertion.
    // For "b'101100" (size 8) the separator goes in at position 4, between 10 and 1100; the next
    // position, 0, lies in the prefix and ends the loop.
    for (qsizetype pos = text.size() - 4; pos > 1; pos -= 4)
        result.insert(pos, Util::DIGIT_SEPARATOR);
    return result;
}

} // namespace

QString CRegistersDataModel::GetDisplayName(const CRegisterItem *pItem) const
{
    if (!pItem)
        return QString();
    const CRegister *reg = AsRegister(pItem);
    // Only registers can have a separate display name; an empty one falls back to Name, as for
    // every other kind of item.
    return reg && !reg->DisplayName.isEmpty() ? reg->DisplayName : pItem->Name;
}

U8 CRegistersDataModel::GetDisplayFormatOf(const QModelIndex &Index) const
{
    // All fields share one format held by the model, while other items have a format per row,
    // which the window looks up by the index in column 0. Without a window the format is AUTO.
    if (AsField(GetItem(Index)))
        return FieldDisplayFormat;
    CModelViewWindow *window = GetWindow();
    return window ? window->GetItemDisplayFormat(Index.siblingAtColumn(0)) : U8(DISPLAY_FORMAT_AUTO);
}

QString CRegistersDataModel::CpuModeText() const
{
    const CORE_PLUGIN_API &api = Core::PluginApi();
    // A negative m_cpuMode means that the mode is unknown. It is asked of the device only while
    // the target is halted, and a successful answer is kept, so later calls skip the query; after
    // a failure the next call tries again.
    if (m_cpuMode < 0 && IsHalted()) {
        // Mode changes before the window existed were not heard.
        U32 mode = 0;
        if (CDevice *dev = DEVEVENT_GetDevice(); dev && dev->CoreGetCPUMode(&mode) == 0)
            m_cpuMode = mode;
    }
    if (m_cpuMode < 0 || !api.pfGetCPUModeText)
        return QString();
    char text[CORE_SHORT_TEXT_SIZE] = {};
    if (api.pfGetCPUModeText(U32(m_cpuMode), text, sizeof(text)) != 0)
        return QString();
    // Ends the text inside the buffer even if the plugin filled it completely, since fromLatin1
    // reads up to the first zero.
    text[sizeof(text) - 1] = '\0';
    return QString::fromLatin1(text);
}

QString CRegistersDataModel::FormatItemValue(const CRegisterItem *pItem, U64 Value, U8 Format) const
{
    const CRegisterField *field = AsField(pItem);
    const CRegister *reg = AsRegister(pItem);
    const int bits = field ? field->Width : reg ? int(reg->Size & 0xFF) : 32;
    int digits = 0;
    // Hex takes one digit for every four bits, rounded up, so a 10-bit field gets (10 + 3) / 4 = 3
    // digits; binary takes one digit per bit. Other formats pass 0. AUTO is counted and shown as
    // hex.
    if (Format == DISPLAY_FORMAT_AUTO || Format == DISPLAY_FORMAT_HEX)
        digits = ((bits + 3) / 4) % 256;
    else if (Format == DISPLAY_FORMAT_BINARY)
        digits = bits;
    const int base = Format == DISPLAY_FORMAT_AUTO ? int(DISPLAY_FORMAT_HEX) : int(Format);
    QString text = Util::FormatValue(&Value, pItem->ValueType, base, digits, true, true);
    if (field && Format == DISPLAY_FORMAT_BINARY)
        text = GroupBinary(text);
    return text;
}

QString CRegistersDataModel::GetValueText(const QModelIndex &Index, bool WithFlags) const
{
    const CRegisterItem *item = GetItem(Index);
    if (!item)
        return QString();
    const CRegister *reg = AsRegister(item);
    const CRegisterField *field = AsField(item);
    // Of the items that are neither register nor field, only a CPU group that depends on the mode
    // has a value text: the name of the current mode.
    if (!reg && !field) {
        const CRegisterGroup *group = AsGroup(item);
        return item->Kind == REG_ITEM_CPU_GROUP && group && group->CpuModeDependent ? CpuModeText() : QString();
    }
    // Comes before the value lookup, so an item whose reading has a side effect shows the
    // placeholder even if a value is held for it.
    if (ReadActionOf(item) != READ_ACTION_NONE)
        return IsConnected() ? kNoValue : QString();
    bool valid = false;
    const U64 value = GetItemValue(item, &valid);
    if (!valid)
        return IsConnected() ? kNoValue : QString();
    if (field) {
        // A named value replaces the number, whatever display format is set. An entry with an
        // empty name falls through to the number.
        const auto it = field->EnumValues.find(value);
        if (it != field->EnumValues.end() && !it->second.Name.isEmpty())
            return it->second.Name;
    }
    QString text = FormatItemValue(item, value, GetDisplayFormatOf(Index));
    // Flag letters are added only to registers that are not directly below a peripheral, and only
    // when the caller asks for them.
    if (WithFlags && reg && !AsPeripheral(reg->Parent)) {
        const QString letters = GetFlagLetters(reg);
        if (!letters.isEmpty())
            text += QStringLiteral(" (") + letters + QLatin1Char(')');
    }
    return text;
}

QString CRegistersDataModel::GetFlagLetters(const CRegister *pReg) const
{
    if (!pReg)
        return QString();
    QList<const CRegisterField *> flags;
    for (const CRegisterItem *child : pReg->Children)
        if (const CRegisterField *field = AsField(child); field && field->Width == 1)
            flags.append(field);
    // The limit counts every one-bit field, including those without a name, which are skipped
    // further down. With too many flags the result is empty, not a shortened list.
    if (flags.size() > kMaxFlagFields)
        return QString();
    bool valid = false;
    const U64 value = GetRegisterValue(pReg, &valid);
    if (!valid)
        return QString();
    QString letters;
    for (const CRegisterField *field : std::as_const(flags)) {
        if (field->Name.isEmpty())
            continue;
        const QChar letter = field->Name.at(0);
        // Upper case means that the bit is set. One-bit fields named N, Z, C and V with N and C
        // set give "NzCv", in the order of the register's children.
        letters += (value & field->Mask) ? letter.toUpper() : letter.toLower();
    }
    return letters;
}

QString CRegistersDataModel::GetToolTipText(const QModelIndex &Index) const
{
    QString text;
    QStringList labels, values;
    if (!GetToolTipContent(Index, &text, &labels, &values))
        return QString();
    // The tip object is shared: its text and rows are replaced here before GetText builds the
    // result from them, so the three calls belong together.
    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetRawText(text);
    tip->SetRows(labels, values);
    return tip->GetText();
}

bool CRegistersDataModel::GetToolTipContent(const QModelIndex &Index, QString *pText, QStringList *pLabels,
                                            QStringList *pValues) const
{
    const CRegisterItem *item = GetItem(Index);
    // Other kinds have no tool tip. The caller's text and lists are left as they were when false
    // is returned.
    if (!item || (item->Kind != REG_ITEM_PERIPHERAL && item->Kind != REG_ITEM_REGISTER && item->Kind != REG_ITEM_FIELD))
        return false;
    QStringList &labels = *pLabels;
    QStringList &values = *pValues;
    labels.clear();
    values.clear();
    // Labels and values are parallel lists; adding to both in one place keeps their indexes
    // matched.
    const auto row = [&](const QString &label, const QString &value) {
        labels.append(label);
        values.append(value);
    };
    bool hasAddress = false;
    const U64 address = GetItemAddress(item, &hasAddress);
    if (const CRegister *reg = AsRegister(item)) {
        bool valid = false;
        const U64 value = GetRegisterValue(reg, &valid);
        // A read action hides the value and, through the test further down, the address row too;
        // the tip then names just the side effect.
        if (reg->ReadAction != READ_ACTION_NONE) {
            row(QStringLiteral("read side effect"), GetReadActionText(reg->ReadAction));
        } else if (valid && (reg->ValueType == BASE_TYPE_FLOAT || reg->ValueType == BASE_TYPE_DOUBLE)
                   && reg->Children.empty()) {
            row(QStringLiteral("value"), Util::FormatValue(&value, reg->ValueType, DISPLAY_FORMAT_DEC, 0, false, false));
        } else if (valid) {
            // Eight digits, or all sixteen of a value that needs more.
            const int digits = value > 0xFFFFFFFFull ? 16 : 8;
            row(QStringLiteral("hex"), Util::FormatValue(&value, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_HEX, digits, true, true));
            row(QStringLiteral("dec"), Util::FormatValue(&value, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_DEC, 0, false, true));
            if (IsPrintable(value))
                row(QStringLiteral("ascii"), QString(QChar(char16_t(value))));
        }
        if (reg->ReadAction == READ_ACTION_NONE && hasAddress)
            row(QStringLiteral("Address"), Util::FormatHex(address, 8, true, true));
    } else if (const CRegisterField *field = AsField(item)) {
        bool valid = false;
        const U64 v = GetItemValue(field, &valid);
        // The lookup may run with an unknown value; its result is used only in the branch that
        // also tests valid.
        const auto entry = field->EnumValues.find(v);
        if (field->ReadAction != READ_ACTION_NONE) {
            row(QStringLiteral("read side effect"), GetReadActionText(field->ReadAction));
        } else if (valid && entry != field->EnumValues.end()) {
            // The order of the branches sets the detail: an enumerated value shows its number and
            // description, another value above 1 gets hex, decimal and binary rows, and a plain 0
            // or 1 gets a single decimal row.
            row(QStringLiteral("value"), Util::FormatDec(v, true) + QLatin1Char(' ')
                                             + Util::Parenthesize(entry->second.Description));
        } else if (valid && v > 1) {
            // The largest value the field can hold, such as 127 for a width of 7; it gets no ascii
            // row. Width 64 is handled apart because shifting a 64-bit number by 64 is undefined
            // in C++.
            const U64 all = field->Width >= 64 ? ~0ull : (1ull << field->Width) - 1;
            // Every digit of the field's width: fewer would cut the value.
            row(QStringLiteral("hex"), Util::FormatValue(&v, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_HEX,
                                                         (field->Width + 3) / 4, true, true));
            row(QStringLiteral("dec"), Util::FormatValue(&v, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_DEC, 0, false, true));
            row(QStringLiteral("bin"), Util::FormatBin(v, field->Width, false, 4));
            if (v != all && IsPrintable(v & 0xFF))
                row(QStringLiteral("ascii"), QString(QChar(char16_t(v & 0xFF))));
        } else if (valid) {
            row(QStringLiteral("value"), Util::FormatDec(v, true));
        }
    } else if (hasAddress) {
        row(QStringLiteral("Address"), Util::FormatHex(address, 8, true, true));
    }
    *pText = GetDisplayName(item);
    // The description starts on a line of its own below the name, wrapped by WrapText; without one
    // the text is the name alone.
    if (!item->Description.isEmpty())
        *pText += QLatin1Char('\n') + Util::WrapText(item->Description).join(QLatin1Char('\n'));
    return true;
}

// --- Roles and flags ----------------------------------------------------------------------------

QVariant CRegistersDataModel::data(const QModelIndex &Index, int Role) const
{
    const CRegisterItem *item = GetItem(Index);
    if (!item)
        return CTableModel::data(Index, Role);
    switch (Role) {
    case Qt::DisplayRole:
        switch (Index.column()) {
        case COL_NAME:
            return GetDisplayName(item);
        case COL_VALUE:
            return GetValueText(Index, true);
        case COL_ADDRESS: {
            bool valid = false;
            const U64 address = GetItemAddress(item, &valid);
            return valid ? Util::FormatHex(address, 8, false, true) : QString();
        }
        case COL_DESCRIPTION:
            return item->Description;
        default:
            return QString();
        }
    case Qt::DecorationRole: {
        const QString icon = Index.column() == COL_NAME ? IconName(item->Kind) : QString();
        return icon.isEmpty() ? QVariant() : QVariant(GetIcon(icon));
    }
    case Qt::EditRole:
        if (Index.column() == COL_NAME)
            return GetDisplayName(item);
        // The flag letters that the display role adds are left out, so that the editor starts with
        // the value alone and setData gets back something ParseValue can read.
        if (Index.column() == COL_VALUE)
            return GetPlainValueText(GetValueText(Index, false));
        return QString();
    case Qt::ToolTipRole:
        return GetToolTipText(Index);
    case Qt::BackgroundRole: {
        // Rows are read when they are painted while due: the window decides.
        // A field row reads its register; rows without a value are done.
        CModelViewWindow *window = GetWindow();
        // The window keeps its state per row under column 0, whichever column is being painted.
        const QModelIndex row = Index.siblingAtColumn(0);
        if (window && window->IsItemDue(row)) {
            // data() is const, but painting a due row is what starts its read, and ReadItem
            // changes the model.
            auto *self = const_cast<CRegistersDataModel *>(this);
            if (AsRegister(item))
                (void)self->ReadItem(row);
            else if (AsField(item) && self->ReadItem(row.parent()) == 0)
                window->SetItemState(row, 2, false);
            else
                window->SetItemState(row, 1, false);
        }
        return CTableModel::data(Index, Role);
    }
    case ROLE_RAW_VALUE: {
        // Absent while unknown, so that a value that becomes known is not
        // taken for a change; the framework compares non-negative values.
        bool valid = false;
        const U64 value = GetItemValue(item, &valid);
        // Bit 63 is cleared to keep the signed number from being negative: 0x8000000000000005 is
        // reported as 5. The role is for comparing, not for showing the value.
        return valid ? QVariant::fromValue<qint64>(qint64(value & 0x7FFFFFFFFFFFFFFFull)) : QVariant();
    }
    case ROLE_TOOLTIP_TITLE_COL:
        return 0;
    default:
        return CTableModel::data(Index, Role);
    }
}

Qt::ItemFlags CRegistersDataModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags result = CTableModel::flags(Index);
    const CRegisterItem *item = GetItem(Index);
    // Only the value cell of a register or field can become editable; other cells keep the flags
    // of the base class.
    if (Index.column() != COL_VALUE || !item || (!AsRegister(item) && !AsField(item)))
        return result;
    const int inherited = int(result);
    // Editing needs an access kind that includes writing, and neither of the two tested bits may
    // be set in the inherited flags. Otherwise those flags are returned unchanged.
    if ((item->Access == REG_ACCESS_WRITE_ONLY || item->Access == REG_ACCESS_READ_WRITE)
        && (inherited & 0x8) == 0 && (inherited & 0x400) == 0)
        result |= Qt::ItemIsEditable;
    return result;
}
