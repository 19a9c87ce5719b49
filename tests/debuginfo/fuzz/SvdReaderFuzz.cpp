// libFuzzer target for the register description reader: any input must end without a crash, within the item limit.
#include "debuginfo/RegisterTree.h"

#include <cstddef>
#include <cstdint>

// The whole input is one file; it is read into a tree that already holds a
// device and a CPU file, so that additions to an existing tree run too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray kBase = "<device><peripherals><peripheral><name>A</name><groupName>G</groupName>"
                                    "<registers><register><name>R</name></register></registers></peripheral>"
                                    "</peripherals></device>";
    static const QByteArray kCpu = "<cpu><groups><group><name>C</name><registers>"
                                   "<register><name>R0</name><index>0</index></register></registers></group></groups></cpu>";
    CRegisterTree tree(32);
    // A small limit keeps each run fast; the limit's handling is what is tested.
    tree.MaxItems = 20000;
    (void)tree.ReadData(kBase, QStringLiteral("base.svd"), true);
    (void)tree.ReadData(kCpu, QStringLiteral("cpu.xml"), false);
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)tree.ReadData(text, QStringLiteral("input.svd"), (size & 1) != 0);
    U64 items = 0;
    for (const CRegisterItem *top : tree.TopItems)
        items += CountRegisterItems(*top);
    if (items > 3 * tree.MaxItems)
        __builtin_trap();  // the limit did not hold
    tree.RebuildCoreRegsByIndex();
    tree.RemoveAll();
    return 0;
}
