// An independent reading of CMSIS-SVD files for the reader's tests: registers with their addresses and fields.
#include "SvdReference.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

namespace SvdReference {

namespace {

// A small element tree of the document.
struct Element {
    // Names are kept as spelled and compared exactly, so this reading expects the standard
    // spelling of the elements, unlike the reader under test.
    QString name;
    // Collects the character data directly inside the element, including the line breaks and
    // blanks between its children, which is why Text() trims it.
    QString text;
    QMap<QString, QString> attributes;
    // The tree is owned from the root down. Child() and All() hand out plain pointers that are
    // valid as long as the root is held.
    QList<std::shared_ptr<Element>> children;

    // Looks at direct children and returns the first match, or null. A size inside an addressBlock
    // is therefore not mistaken for the peripheral's.
    const Element *Child(const QString &n) const
    {
        for (const auto &c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    QList<const Element *> All(const QString &n) const
    {
        QList<const Element *> list;
        for (const auto &c : children)
            if (c->name == n)
                list.append(c.get());
        return list;
    }
    // A missing child and an empty one both give an empty text. Code that has to tell them apart
    // asks Child() first.
    QString Text(const QString &n) const
    {
        const Element *c = Child(n);
        return c ? c->text.trimmed() : QString();
    }
};

// The reader must stand on a start element and is left on the matching end element. A nested call
// uses up its child's end element, so the end seen in this loop is the element's own. On a parse
// error atEnd() becomes true and a partial element is returned; the caller has to check
// hasError().
std::shared_ptr<Element> ReadElement(QXmlStreamReader &xml)
{
    auto e = std::make_shared<Element>();
    e->name = xml.name().toString();
    for (const QXmlStreamAttribute &a : xml.attributes())
        e->attributes.insert(a.name().toString(), a.value().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            e->children.append(ReadElement(xml));
        else if (xml.isCharacters())
            e->text += xml.text();
        else if (xml.isEndElement())
            break;
    }
    return e;
}

// scaledNonNegativeInteger without scale: "0x" hexadecimal, "#" binary, else decimal.
U64 Number(const QString &text, bool *ok = nullptr)
{
    const QString t = text.trimmed();
    // A failed conversion gives 0, and so does an absent element, whose text is empty. The callers
    // below rely on that and pass no ok. Examples: "0x1F" is 31, "#101" is 5.
    bool good = false;
    U64 v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&good, 16);
    else if (t.startsWith(QLatin1Char('#')))
        v = t.mid(1).toULongLong(&good, 2);
    else
        v = t.toULongLong(&good, 10);
    if (ok)
        *ok = good;
    return v;
}

// Returns exactly *count names, so callers may index the list up to the count. With dim 3 and
// dimIndex "A,B", X%s becomes XA, XB and X2.
QStringList DimNames(const Element &e, const QString &name, U64 *count, U64 *increment)
{
    QStringList names;
    *count = Number(e.Text(QStringLiteral("dim")));
    *increment = Number(e.Text(QStringLiteral("dimIncrement")));
    const QString index = e.Text(QStringLiteral("dimIndex"));
    QStringList texts;
    if (index.contains(QLatin1Char('-'))) {
        const QStringList ends = index.split(QLatin1Char('-'));
        bool okA = false, okB = false;
        const int a = ends.value(0).toInt(&okA), b = ends.value(1).toInt(&okB);
        // "1-4" converts at both ends and is counted as numbers. "A-D" does not, so the first
        // characters are walked by code: A, B, C, D. Both ends must have at least one character
        // for that.
        if (okA && okB)
            for (int i = a; i <= b; ++i)
                texts << QString::number(i);
        else
            for (QChar c = ends.value(0).at(0); c <= ends.value(1).at(0); c = QChar(c.unicode() + 1))
                texts << QString(c);
    } else if (!index.isEmpty()) {
        for (const QString &t : index.split(QLatin1Char(',')))
            texts << t.trimmed();
    }
    for (U64 i = 0; i < *count; ++i) {
        QString n = name;
        // Elements beyond the index texts take their number, counted from 0; without a dimIndex
        // that goes for the whole array.
        n.replace(QLatin1String("%s"), i < U64(texts.size()) ? texts[int(i)] : QString::number(i));
        names << n;
    }
    return names;
}

QList<Field> Fields(const Element &reg)
{
    QList<Field> fields;
    const Element *list = reg.Child(QStringLiteral("fields"));
    if (!list)
        return fields;
    for (const Element *f : list->All(QStringLiteral("field"))) {
        Field field;
        field.name = f->Text(QStringLiteral("name"));
        // The bit position comes in one of three forms, tried in this order: offset and width, lsb
        // and msb, or a "[msb:lsb]" text. The last two include both ends, so lsb 12 and msb 12
        // give width 1.
        if (f->Child(QStringLiteral("bitOffset"))) {
            field.lsb = U32(Number(f->Text(QStringLiteral("bitOffset"))));
            field.width = U32(Number(f->Text(QStringLiteral("bitWidth"))));
        } else if (f->Child(QStringLiteral("lsb"))) {
            field.lsb = U32(Number(f->Text(QStringLiteral("lsb"))));
            field.width = U32(Number(f->Text(QStringLiteral("msb")))) - field.lsb + 1;
        } else {
            QString range = f->Text(QStringLiteral("bitRange"));
            range.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            // The high bit stands first: "[7:4]" gives ends 7 and 4, so lsb is 4 and width 7 - 4 +
            // 1 = 4.
            const QStringList ends = range.split(QLatin1Char(':'));
            field.lsb = ends.value(1).toUInt();
            field.width = ends.value(0).toUInt() - field.lsb + 1;
        }
        if (f->Child(QStringLiteral("dim"))) {
            U64 count = 0, increment = 0;
            const QStringList names = DimNames(*f, field.name, &count, &increment);
            // For fields the increment counts bits: element 7 of an array at lsb 1 with increment
            // 2 starts at bit 15. The width is the same for the whole array.
            for (U64 i = 0; i < count; ++i)
                fields << Field {names[int(i)], U32(field.lsb + i * increment), field.width};
        } else {
            fields << field;
        }
    }
    return fields;
}

// Base is the address the offsets of this level count from, and it grows with each cluster on the
// way down. Cluster names do not enter the key, so a register is found by peripheral and register
// name alone, as in the tree.
void Registers(const Element &parent, U64 base, const QString &periph, QMap<QString, Register> &out)
{
    for (const Element *r : parent.All(QStringLiteral("register"))) {
        const QString name = r->Text(QStringLiteral("name"));
        const U64 offset = base + Number(r->Text(QStringLiteral("addressOffset")));
        // Bit positions are relative to the register, so one list serves all elements of an array.
        const QList<Field> fields = Fields(*r);
        if (r->Child(QStringLiteral("dim"))) {
            U64 count = 0, increment = 0;
            const QStringList names = DimNames(*r, name, &count, &increment);
            for (U64 i = 0; i < count; ++i)
                out.insert(periph + QLatin1Char('.') + names[int(i)], Register {offset + i * increment, fields});
        } else {
            out.insert(periph + QLatin1Char('.') + name, Register {offset, fields});
        }
    }
    // The order of registers and clusters does not matter for the result, since the map sorts by
    // key.
    for (const Element *c : parent.All(QStringLiteral("cluster")))
        Registers(*c, base + Number(c->Text(QStringLiteral("addressOffset"))), periph, out);
}

} // namespace

// The map is also empty for a valid file without peripherals, so a failure shows in *error alone.
// The caller passes a valid pointer and an empty string.
QMap<QString, Register> ReadFile(const QString &path, QString *error)
{
    QMap<QString, Register> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return result;
    }
    QXmlStreamReader xml(&file);
    // Holds the whole element tree while the plain pointers in byName, registersOf and addressOf
    // are in use.
    std::shared_ptr<Element> root;
    // Skips the XML declaration and comments up to the first start element; ReadElement() then
    // takes in the whole document element in one call.
    while (!xml.atEnd() && !root) {
        xml.readNext();
        if (xml.isStartElement())
            root = ReadElement(xml);
    }
    // A file that breaks off inside the root still yields a partial root, so the error has to be
    // checked as well as the pointer.
    if (xml.hasError() || !root) {
        *error = xml.errorString();
        return result;
    }
    const Element *peripherals = root->Child(QStringLiteral("peripherals"));
    if (!peripherals)
        return result;
    // Filled completely before the second pass, so a peripheral may derive from one that stands
    // later in the file.
    QMap<QString, const Element *> byName;
    for (const Element *p : peripherals->All(QStringLiteral("peripheral")))
        byName.insert(p->Text(QStringLiteral("name")), p);
    for (const Element *p : peripherals->All(QStringLiteral("peripheral"))) {
        const QString name = p->Text(QStringLiteral("name"));
        const Element *registersOf = p;
        const Element *addressOf = p;
        // A derived peripheral takes what it does not give from its base, and
        // that from its own base.
        for (int depth = 0; depth < 16; ++depth) {
            const QString base = registersOf->attributes.value(QStringLiteral("derivedFrom"));
            // Stops at the first peripheral with registers of its own, at the end of the chain or
            // at an unknown base. The limit of 16 steps ends a chain that runs in a circle.
            if (registersOf->Child(QStringLiteral("registers")) || base.isEmpty() || !byName.contains(base))
                break;
            registersOf = byName.value(base);
        }
        // The address is searched separately from the registers: a derived peripheral often states
        // its own address but takes its registers from the base, so the two walks can end at
        // different elements.
        for (int depth = 0; depth < 16; ++depth) {
            const QString base = addressOf->attributes.value(QStringLiteral("derivedFrom"));
            if (addressOf->Child(QStringLiteral("baseAddress")) || base.isEmpty() || !byName.contains(base))
                break;
            addressOf = byName.value(base);
        }
        // The key uses the name of the derived peripheral, not that of the base the registers came
        // from. If the walk found no registers, nothing is entered.
        if (const Element *registers = registersOf->Child(QStringLiteral("registers")))
            Registers(*registers, Number(addressOf->Text(QStringLiteral("baseAddress"))), name, result);
    }
    return result;
}

namespace {

// Flattens the tree into the form that Registers() builds from the XML. Periph is the peripheral
// the walk is inside of, or null while it is still above one.
void CollectTreeRegisters(const CRegisterItem *item, const CPeripheral *periph, QMap<QString, Register> &out)
{
    for (const CRegisterItem *child : item->Children) {
        if (const CPeripheral *p = AsPeripheral(child)) {
            CollectTreeRegisters(p, p, out);
        } else if (const CRegister *reg = AsRegister(child)) {
            // Without a peripheral there is no base address to add, so such a register is left
            // out.
            if (!periph)
                continue;
            Register r;
            // AddressOffset already contains the offsets of the clusters around the register, so
            // one addition gives the address.
            r.address = periph->BaseAddress + reg->AddressOffset;
            for (const CRegisterItem *f : reg->Children)
                if (const CRegisterField *field = AsField(f))
                    r.fields << Field {field->Name, field->Lsb, field->Width};
            out.insert(periph->Name + QLatin1Char('.') + reg->Name, r);
        } else {
            // Groups of peripherals and sub-groups of registers are walked through with periph
            // unchanged. Their names stay out of the key, as the reference does not look at
            // groupName.
            CollectTreeRegisters(child, periph, out);
        }
    }
}

} // namespace

// Starts at the peripherals root and not at TopItems, so CPU groups are not visited. A tree
// without a device file gives an empty map.
QMap<QString, Register> FromTree(const CRegisterTree &tree)
{
    QMap<QString, Register> result;
    if (const CRegisterGroup *root = tree.GetPeripheralsRoot())
        CollectTreeRegisters(root, nullptr, result);
    return result;
}

} // namespace SvdReference
