// The register description file reader: registers, clusters, fields, enumerated values, dim arrays and number texts.
#include "debuginfo/SvdReader_p.h"

#include <QStringList>

#include <algorithm>
#include <set>

using namespace SvdXml;

namespace {

// Copies of a register array, and of a field array.
constexpr U64 kMaxRegisterCopies = 100;
// ExpandDim picks this limit or the register one by the item's kind: a field with dim 40 gets at
// most 32 copies.
constexpr U64 kMaxFieldCopies = 32;
// A dimIncrement above this describes no array the reader expands.
constexpr U64 kMaxDimIncrement = 1024;
// A dimIndex range lists at most this many texts: more are never used.
constexpr int kMaxDimIndexTexts = 1024;

} // namespace

// --- Registers ------------------------------------------------------------------------------

void CSvdReader::ParseRegisters(CRegisterGroup &container, const Node *element)
{
    const Node *registers = Child(element, "registers");
    if (!registers)
        return;  // a peripheral keeps what it took over
    // An element that is present, even an empty one, first removes the existing children, so the
    // registers a derived peripheral took over do not mix with its own.
    container.DestroyChildren();
    ParseRegisterList(container, registers, 0);
}

// Places the direct registers of one level and then calls itself for the clusters, so registers
// inside clusters follow those of the enclosing level whatever their order in the document. The
// offset is the sum of the enclosing clusters' offsets.
void CSvdReader::ParseRegisterList(CRegisterGroup &container, const Node *parent, U32 offset)
{
    for (const Node *element : Children(parent, "register")) {
        // Counts the template; an array pays for its copies on top of that in ExpandDim.
        if (!Take(1))
            return;
        auto *reg = new CRegister(container, DefaultSize());
        ParseRegister(*reg, element);
        // Done before ExpandDim, so that the copies start from the shifted offset. In a cluster at
        // 0x100, a register at 0x10 with dim 2 and dimIncrement 4 yields 0x110 and 0x114.
        reg->AddressOffset += offset;
        bool expanded = false;
        std::vector<CRegisterItem *> copies = ExpandDim(*reg, element, &expanded);
        if (!expanded) {
            AddRegister(reg, container);
            continue;
        }
        // The template has served its purpose once the element counts as an array. The list of
        // copies may be empty, for dim 0 or when the item limit is reached, and then no register
        // is placed.
        delete reg;
        for (CRegisterItem *copy : copies)
            AddRegister(static_cast<CRegister *>(copy), container);
    }
    // Clusters are flattened: their registers join the container with the
    // summed offsets (32-bit arithmetic, as addresses are). A cluster
    // without an addressOffset starts at the enclosing offset.
    for (const Node *cluster : Children(parent, "cluster")) {
        if (Stopped())
            return;
        U64 clusterOffset = 0;
        (void)ReadNumber(cluster, "addressOffset", &clusterOffset);
        // A cluster at 0x20 inside one at 0x100 passes 0x120 down. The sum wraps at 32 bits:
        // 0xFFFFFFF0 + 0x20 gives 0x10.
        ParseRegisterList(container, cluster, U32(offset + U32(clusterOffset)));
    }
}

void CSvdReader::ParseRegister(CRegister &reg, const Node *element)
{
    ReadCommon(reg, element);
    ReadGroupProperties(reg, element);
    (void)ReadWriteConstraint(element, &reg.WriteConstraint);
    ReadReadAction(element, &reg.ReadAction);
    ReadModifiedWrite(element, &reg.ModifiedWriteValues);
    ReadTextInto(element, "displayName", &reg.DisplayName);
    ReadTextInto(element, "groupName", &reg.GroupName);
    // Fields are constructed from the register, so its own properties are read before them.
    ParseFields(reg, element);
    (void)ReadNumber(element, "addressOffset", &reg.AddressOffset);
    ReadTextInto(element, "aliasName", &reg.AliasName);
    U64 index = 0;
    // An index that does not fit 32 bits becomes 0, while an absent or unreadable one leaves Index
    // as it was.
    if (ReadPlainNumber(element, "index", &index))
        reg.Index = index <= 0xFFFFFFFFull ? U32(index) : 0;
    ReadTextInto(element, "id", &reg.Id);
    // Comes last, when the register's fields and its other properties are in place.
    reg.ComputeUsedSpan();
}

// Hangs the register under the sub-group its groupName asks for, or directly under the container
// when it has none. The first register of a group name creates the sub-group; later ones with
// exactly that name find it through FindChild.
void CSvdReader::AddRegister(CRegister *reg, CRegisterGroup &container)
{
    CRegisterItem *parent = &container;
    if (!reg->GroupName.isEmpty()) {
        CRegisterItem *group = CRegisterTree::FindChild(&container, REG_ITEM_REG_GROUP, reg->GroupName);
        if (!group) {
            group = new CRegisterGroup(REG_ITEM_REG_GROUP, reg->GroupName, DefaultSize());
            container.Children.push_back(group);
        }
        parent = group;
    }
    // Inserted, not replaced: registers of different peripherals may well share a name, and the
    // earlier entries have to stay in the index.
    m_tree.ItemsByKind[REG_ITEM_REGISTER].insert(reg->Name, reg);
    if ((parent->Kind == REG_ITEM_CPU_GROUP || parent->Kind == REG_ITEM_REG_GROUP) && reg->Id.isEmpty()
        && !m_tree.CoreRegsByIndex.contains(reg->Index, reg))
        m_tree.CoreRegsByIndex.insert(reg->Index, reg);
    parent->Children.push_back(reg);
}

// --- Fields -----------------------------------------------------------------------------------

void CSvdReader::ParseFields(CRegister &reg, const Node *element)
{
    const std::vector<Node *> fields = Children(Child(element, "fields"), "field");
    if (fields.empty())
        return;
    reg.DestroyChildren();
    for (const Node *f : fields) {
        // When the limit stops the reader here, the fields read so far stay with the register, and
        // a register that is no array is still placed with them.
        if (!Take(1))
            return;
        auto *field = new CRegisterField(reg);
        ParseField(*field, f);
        bool expanded = false;
        std::vector<CRegisterItem *> copies = ExpandDim(*field, f, &expanded);
        if (!expanded) {
            reg.Children.push_back(field);
            continue;
        }
        delete field;
        // The copies take the template's place in the order of the fields, so later fields of the
        // document follow them.
        reg.Children.insert(reg.Children.end(), copies.begin(), copies.end());
    }
}

void CSvdReader::ParseField(CRegisterField &field, const Node *element)
{
    ReadCommon(field, element);
    ParseBitRange(field, element);
    ParseEnumValues(field, element);
    field.HasOwnWriteConstraint = ReadWriteConstraint(element, &field.WriteConstraint);
    ReadReadAction(element, &field.ReadAction);
    ReadModifiedWrite(element, &field.ModifiedWriteValues);
}

// Tries three notations in turn: offset with width, lsb with msb, and a bitRange text. Mask, Width
// and Lsb are zeroed first, so a field without a usable range ends up with Width 0, which
// ExpandDim tests for.
void CSvdReader::ParseBitRange(CRegisterField &field, const Node *element)
{
    field.Mask = 0;
    field.Width = 0;
    field.Lsb = 0;
    U64 lsb = 0, width = 0, msb = 0;
    U64 a = 0, b = 0;
    // Both numbers must be readable for a notation to count; otherwise the next one is tried and a
    // and b are read anew.
    if (ReadNumber(element, "bitOffset", &a) && ReadNumber(element, "bitWidth", &b)) {
        lsb = a;
        width = b;
    } else if (ReadNumber(element, "lsb", &a) && ReadNumber(element, "msb", &b)) {
        lsb = a;
        // msb 7 and lsb 4 give 4 bits. With the two swapped, say lsb 5 and msb 3, the unsigned
        // result wraps to 2^64 - 1 and is refused by the width check below.
        width = b - a + 1;
    } else {
        const Node *range = Child(element, "bitRange");
        if (!range)
            return;
        QString text = SvdText::CollapseSpaces(Value(range));
        // "[7:4]" becomes "7:4"; the most significant bit stands first.
        text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        const QStringList parts = text.split(QLatin1Char(':'));
        msb = parts.value(0).trimmed().toULongLong();
        lsb = parts.value(1).trimmed().toULongLong();
        width = msb - lsb + 1;
    }
    // A field must lie inside 64 bits and have at least one: a zero width
    // would make a mask of every bit above lsb, and a write through it would
    // change the whole register.
    if (width == 0 || width > 64 || lsb >= 64 || lsb + width > 64)
        return;
    // The checks leave width in 1 to 64 and lsb in 0 to 63, so both fit U8. As each was limited
    // before they were added, their sum could not wrap. Width 4 at lsb 4 covers the mask 0xF0.
    field.Width = U8(width);
    field.Lsb = U8(lsb);
    field.Mask = RegBitMask(U32(width), U32(lsb));
}

void CSvdReader::ParseEnumValues(CRegisterField &field, const Node *element)
{
    // Lets a plain number win over a pattern in either order. "#1x" stands for 2 and 3; if a plain
    // 3 came earlier, the pattern skips it, and if it comes later, it overwrites the pattern's
    // entry.
    std::set<U64> exact;  // values given as a plain number
    for (const Node *e : Children(Child(element, "enumeratedValues"), "enumeratedValue")) {
        const Node *valueNode = Child(e, "value");
        if (!valueNode)
            continue;  // an isDefault entry names no value of its own
        SVD_ENUM_VALUE entry;
        entry.Name = ReadText(e, "name");
        entry.Description = ReadText(e, "description");
        const QString text = Value(valueNode);
        U64 value = 0;
        if (SvdText::ParseNumber(text, &value)) {
            if (!Take(1))
                return;
            // A later entry of the same value replaces the earlier one.
            entry.Value = value;
            field.EnumValues[value] = entry;
            exact.insert(value);
            continue;
        }
        // A pattern with don't-care digits names every value it matches,
        // but never one that a plain number names; a text that is no number
        // names nothing.
        const QList<U64> values = SvdText::ExpandDontCare(text);
        // Every match is counted, including those skipped below because a plain number holds them.
        if (!Take(U64(values.size())))
            return;
        for (U64 v : values) {
            if (exact.count(v))
                continue;
            entry.Value = v;
            field.EnumValues[v] = entry;
        }
    }
}

// --- Arrays -------------------------------------------------------------------------------------

std::vector<CRegisterItem *> CSvdReader::ExpandDim(const CRegisterItem &item, const Node *element, bool *expanded)
{
    std::vector<CRegisterItem *> copies;
    *expanded = false;
    // Here "dim" must match with case, while the other dim elements are found in any case.
    if (!Child(element, "dim", true))
        return copies;
    U64 dim = 0, increment = 0;
    (void)ReadNumber(element, "dimIncrement", &increment);
    // *expanded is still false here, which tells the caller to keep the template. The returns
    // further down leave it true, so there the caller deletes the template even if no copy was
    // made.
    if (increment == 0 || increment > kMaxDimIncrement)
        return copies;  // stays one item, its name unchanged
    *expanded = true;
    (void)ReadNumber(element, "dim", &dim);
    const bool isField = item.Kind == REG_ITEM_FIELD;
    const U64 count = std::min(dim, isField ? kMaxFieldCopies : kMaxRegisterCopies);
    // The copies are paid for with their whole content before the first one is made, so a refused
    // array leaves no partial result.
    if (count == 0 || !Take(count * CountRegisterItems(item)))
        return copies;
    const QStringList indexes = SvdText::ParseDimIndex(ReadText(element, "dimIndex"));
    const QString placeholder = QStringLiteral("%s");
    for (U64 i = 0; i < count; ++i) {
        // Elements without an index text use their position. The name "CH%s" with dim 3 and
        // dimIndex "A,B" gives CHA, CHB and CH2.
        const QString index = i < U64(indexes.size()) && !indexes[qsizetype(i)].isEmpty()
                                  ? indexes[qsizetype(i)]
                                  : QString::number(i);
        if (isField) {
            const auto &tmpl = static_cast<const CRegisterField &>(item);
            // dimIncrement is the distance between the elements; each keeps
            // the template's width. Elements past bit 63 are left out.
            const U64 lsb = tmpl.Lsb + increment * i;
            // An 8-bit field at lsb 0 with dimIncrement 8 and dim 10 gets eight copies: the one at
            // 56 ends exactly at 64, the next would start there. Since lsb grows with i, no later
            // element could fit either.
            if (tmpl.Width != 0 && lsb + tmpl.Width > 64)
                break;
            auto *copy = static_cast<CRegisterField *>(CopyRegisterItem(item, DefaultSize()));
            copy->Name.replace(placeholder, index);
            // A template without a valid bit range passes its zero Lsb and Mask on; its copies
            // differ in name only.
            if (tmpl.Width != 0) {
                copy->Lsb = U8(lsb);
                copy->Mask = RegBitMask(tmpl.Width, U32(lsb));
            }
            copies.push_back(copy);
        } else {
            auto *copy = static_cast<CRegister *>(CopyRegisterItem(item, DefaultSize()));
            copy->Name.replace(placeholder, index);
            copy->DisplayName.replace(placeholder, index);
            // A template at 0x10 with dimIncrement 8 gives 0x10, 0x18, 0x20 and so on.
            copy->AddressOffset += increment * i;
            copies.push_back(copy);
        }
    }
    return copies;
}

// --- Texts ----------------------------------------------------------------------------------------

namespace SvdText {

namespace {

// Divides to test for overflow, since the product itself would already have wrapped. For a = 1000
// the largest b accepted is the 64-bit maximum divided by 1000. On failure *out is not written.
bool Multiply(U64 a, U64 b, U64 *out)
{
    if (a != 0 && b > ~0ull / a)
        return false;
    *out = a * b;
    return true;
}

} // namespace

bool ParseNumber(const QString &source, U64 *value)
{
    QString text = source.trimmed();
    text.remove(QLatin1Char('+'));
    if (text.isEmpty())
        return false;
    U64 multiplier = 1;
    // None of the four letters is a hexadecimal digit, so a number such as "0x1F" cannot lose its
    // last digit to this test.
    switch (text.back().toLower().unicode()) {
    case 'k': multiplier = 1000ull; break;
    case 'm': multiplier = 1000000ull; break;
    case 'g': multiplier = 1000000000ull; break;
    case 't': multiplier = 1000000000000ull; break;
    default: break;
    }
    // "4k" leaves "4" and yields 4000. "k" alone leaves nothing and "4 k" leaves a trailing blank;
    // the digits check below refuses both, although toULongLong would accept the blank.
    if (multiplier != 1)
        text.chop(1);
    bool ok = false;
    U64 number = 0;
    if (text.startsWith(QLatin1Char('#')))
        number = text.mid(1).toULongLong(&ok, 2);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toULongLong(&ok, 16);
    else
        number = text.toULongLong(&ok, 10);  // without a prefix decimal, also with leading zeros
    // A sign or blank inside the digits is no number either.
    const QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1)
                           : text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2)
                                                                                        : text;
    if (digits.isEmpty() || digits.front() == QLatin1Char('-') || digits.contains(QLatin1Char(' ')))
        ok = false;
    // Multiply writes nothing when it overflows, so the 0 promised for a failed number is set here
    // for both causes.
    if (!ok || !Multiply(number, multiplier, value)) {
        *value = 0;
        return false;
    }
    return true;
}

QList<U64> ExpandDontCare(const QString &source)
{
    const QString text = source.trimmed();
    // 65 characters are the "#" and 64 digits, the most that fit a U64.
    if (!text.startsWith(QLatin1Char('#')) || text.size() < 2 || text.size() > 65)
        return {};
    QList<int> dontCare;
    U64 base = 0;
    const QString digits = text.mid(1);
    for (QChar c : digits) {
        // A don't-care digit shifts in a 0, so base ends as the smallest matching value: 4 for
        // "#1x0".
        base <<= 1;
        if (c == QLatin1Char('1'))
            base |= 1;
        else if (c == QLatin1Char('x') || c == QLatin1Char('X'))
            dontCare.append(0);
        else if (c != QLatin1Char('0'))
            return {};
    }
    if (dontCare.isEmpty() || dontCare.size() > 8)
        return {};
    // The bit positions of the don't-care digits, counted from the right.
    QList<int> bits;
    for (qsizetype i = 0; i < digits.size(); ++i)
        if (digits[i] == QLatin1Char('x') || digits[i] == QLatin1Char('X'))
            bits.append(int(digits.size() - 1 - i));
    QList<U64> values;
    // Each bit of combo switches one don't-care digit. For "#1x0x" base is 8 and the digits sit at
    // bits 2 and 0, so combos 0 to 3 give 8, 12, 9 and 13.
    for (U64 combo = 0; combo < (1ull << bits.size()); ++combo) {
        U64 v = base;
        for (qsizetype k = 0; k < bits.size(); ++k)
            if (combo & (1ull << k))
                v |= 1ull << bits[k];
        values.append(v);
    }
    // Needed because the lowest bit of combo drives the leftmost don't-care digit, which weighs
    // the most.
    std::sort(values.begin(), values.end());
    return values;
}

// Only the space character counts as a blank: tabs and line breaks stay, and a leading or trailing
// run shrinks to one space instead of vanishing.
QString CollapseSpaces(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(' ') && result.endsWith(QLatin1Char(' ')))
            continue;
        result.append(c);
    }
    return result;
}

QStringList ParseDimIndex(const QString &text)
{
    QStringList list;
    // A dash anywhere makes the text a range. One that is neither numbers nor single letters, or
    // that runs downwards such as "3-0", gives an empty list, and ExpandDim then numbers the
    // elements by position.
    if (text.contains(QLatin1Char('-'))) {
        const QStringList parts = text.split(QLatin1Char('-'));
        const QString a = parts.value(0).trimmed(), b = parts.value(1).trimmed();
        bool okA = false, okB = false;
        const qlonglong first = a.toLongLong(&okA, 10), last = b.toLongLong(&okB, 10);
        if (okA && okB) {
            for (qlonglong i = first; i <= last && list.size() < kMaxDimIndexTexts; ++i)
                list.append(QString::number(i));
        } else if (a.size() == 1 && b.size() == 1 && a[0].isLetter() && b[0].isLetter()) {
            // A range of letters ("A-D"), as CMSIS-SVD allows.
            for (int c = a[0].unicode(); c <= int(b[0].unicode()) && list.size() < kMaxDimIndexTexts; ++c)
                list.append(QString(QChar(char16_t(c))));
        }
        return list;
    }
    // Empty parts stay: their elements take their position as index text.
    for (const QString &part : text.split(QLatin1Char(',')))
        list.append(part.trimmed());
    return list;
}

int ValueTypeOfName(const QString &name)
{
    static const int kCodes[] = {BASE_TYPE_BOOL, BASE_TYPE_INT, BASE_TYPE_UINT, BASE_TYPE_LONGLONG,
                                 BASE_TYPE_ULONGLONG, BASE_TYPE_DOUBLE, BASE_TYPE_POINTER, BASE_TYPE_LONG,
                                 BASE_TYPE_SHORT, BASE_TYPE_CHAR, BASE_TYPE_ULONG, BASE_TYPE_USHORT,
                                 BASE_TYPE_UCHAR, BASE_TYPE_FLOAT};
    // The name has to match exactly, including case. Should two codes share a name, the one listed
    // first is returned.
    for (int code : kCodes)
        if (name == QLatin1String(Util::GetBaseTypeMetaName(code)))
            return code;
    return BASE_TYPE_NONE;
}

} // namespace SvdText
