// The tree of register descriptions read from CMSIS-SVD and CPU register set description files, with its indexes.
#pragma once

#include "debuginfo/RegisterItems.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QString>

#include <map>
#include <vector>

// Results of reading a description file.
enum SVD_READ_RESULT : int {
    SVD_READ_OK = 0,
    SVD_READ_OTHER_KIND = 1,       // the root element is not the reader's own: nothing changed
    SVD_READ_NO_DOCUMENT = -1,     // missing, empty or not well-formed (a parse error is logged)
    SVD_READ_TOO_MANY_ITEMS = -2,  // the file describes more than kSvdMaxItems items; the ones before stay
};

// The kind of a loaded file (LoadedFiles).
enum SVD_FILE_KIND : int {
    SVD_FILE_CPU = 0,
    SVD_FILE_DEVICE = 1,
};

// A file may make at most this many items (registers, fields, enumerated
// values, copies of derived peripherals and of dim arrays), a few hundred
// megabytes. Large vendor files make well under a million; the limit stops
// a small file whose arrays and derivations multiply from exhausting memory.
constexpr U64 kSvdMaxItems = 2000000;

// What the register window shows: the top-level items (CPU groups and the
// root of the peripherals) with everything below them, the index of items by
// kind and name, the core registers by probe register index, and the files
// read. The reader fills it; the register table model owns one.
// Thread: the owner's (GUI); no locks. Owner: the register table model, or a test.
class CRegisterTree {
public:
    // defaultRegBits: the core's register size in bits, the Size of
    // registers and groups that give none.
    explicit CRegisterTree(U64 defaultRegBits = 32);
    ~CRegisterTree();
    CRegisterTree(const CRegisterTree &) = delete;
    CRegisterTree &operator=(const CRegisterTree &) = delete;

    U64 DefaultRegBits;
    // The items one file may make (kSvdMaxItems; tests lower it).
    U64 MaxItems = kSvdMaxItems;
    // The top-level rows, in order; owns the tree.
    std::vector<CRegisterItem *> TopItems;
    // Every item by kind and name (not owning). Names are compared exactly;
    // of several entries of one name the one entered last is found first.
    std::map<I32, QMultiMap<QString, CRegisterItem *>> ItemsByKind;
    // Core registers (of CPU groups and their sub-groups, without Id) by Index.
    QMultiMap<U32, CRegister *> CoreRegsByIndex;
    // Util::Hash32 of the lower-cased path -> SVD_FILE_KIND.
    QHash<U32, int> LoadedFiles;

    // Destroys the tree and empties every index.
    void RemoveAll();
    // Exchanges the whole content (items, indexes, files, settings) with the
    // other tree: a tree read elsewhere takes the place of this one at once.
    void Swap(CRegisterTree &other);

    // --- Reading (each parses the file once) ---
    // A device description file (root "device") or a CPU register set
    // description file (root "cpu"), chosen by the root element. CPU groups
    // go after the top-level items with append, else in front of them.
    int ReadFile(const QString &path, bool append);
    int ReadDeviceFile(const QString &path);
    int ReadCpuRegFile(const QString &path, bool append);
    // The same for a text in memory; path is the name LoadedFiles records.
    int ReadData(const QByteArray &text, const QString &path, bool append);
    // Whether ReadFile would take the file, without reading its items:
    // SVD_READ_OK for a well-formed document with a "device" or "cpu" root,
    // SVD_READ_OTHER_KIND for another root, SVD_READ_NO_DOCUMENT otherwise
    // (a parse error is logged).
    static int CheckFile(const QString &path);

    // --- Lookups ---
    QList<CRegisterItem *> GetItemsOfKind(I32 kind) const;
    // The last entered item of that kind and exact name; null when none.
    CRegisterItem *FindItem(I32 kind, const QString &name) const;
    CPeripheral *FindPeripheral(const QString &name) const;
    CRegisterItem *FindPeripheralGroup(const QString &name) const;
    // The first item of the kind and exact name among item's children, then
    // in each child's subtree, depth first; null when none.
    static CRegisterItem *FindChild(CRegisterItem *item, I32 kind, const QString &name);
    // The core registers under one index (lowest entry first); empty when none.
    QList<CRegister *> GetRegsByIndex(U32 index) const;
    QList<CRegister *> GetRegsByIndex(const QList<U32> &indexes) const;
    // The root of the peripherals (the one entered last); null when none.
    CRegisterGroup *GetPeripheralsRoot() const;

    // --- Structure ---
    // Parent and Row of every item below item (address blocks excepted).
    static void LinkChildren(CRegisterItem *item);
    // Row of each top-level item = its position.
    void RenumberTopItems();
    // Empties CoreRegsByIndex and fills it again from every register child
    // of every CPU group (after the Index of mode-dependent registers changed).
    void RebuildCoreRegsByIndex();
    // Removes one entry (that pointer) from ItemsByKind.
    void Unindex(CRegisterItem *item);
    // Keeps an item that left the tree but stays indexed until RemoveAll.
    void Adopt(CRegisterItem *item);

private:
    std::vector<CRegisterItem *> m_adopted;
};

// Thread: any. Text helpers of the reader, shared with its tests.
namespace SvdText {
// A CMSIS-SVD number: "+" removed, an optional "0x"/"0X" (hexadecimal) or
// "#" (binary) prefix, else decimal, and an optional k, M, G or T multiplier
// (powers of ten). False (and *value untouched) for an empty text; false and
// *value 0 for a text that is no number or overflows 64 bits.
bool ParseNumber(const QString &text, U64 *value);
// The values a binary pattern with don't-care digits ("#1x0") stands for,
// ascending; empty for another text or more than 8 don't-care digits.
QList<U64> ExpandDontCare(const QString &text);
// Every run of blanks made one blank.
QString CollapseSpaces(const QString &text);
// The index texts of a dimIndex ("0-3", "A,B,C").
QStringList ParseDimIndex(const QString &text);
// The base type code of a type element's text ("uint", "float"); 0 when unknown.
int ValueTypeOfName(const QString &name);
} // namespace SvdText
