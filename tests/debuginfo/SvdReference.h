// An independent reading of CMSIS-SVD files for the reader's tests: registers with their addresses and fields.
#pragma once

#include "debuginfo/RegisterTree.h"

#include <QList>
#include <QMap>
#include <QString>

namespace SvdReference {

struct Field {
    QString name;
    U32 lsb = 0;
    U32 width = 0;
    bool operator==(const Field &) const = default;
};

struct Register {
    U64 address = 0;
    QList<Field> fields;   // in document order
    bool operator==(const Register &) const = default;
};

// "PERIPHERAL.REGISTER" -> register, read with Qt's XML stream reader
// (not rapidxml) after the CMSIS-SVD format's description: peripherals
// (derivedFrom takes the base's registers when the peripheral has none of
// its own, and its base address when it gives none), registers and clusters
// (offsets summed), dim arrays of registers and fields (%s replaced by the
// dimIndex texts or the position), fields by bitOffset/bitWidth, lsb/msb or
// bitRange. Element names are matched exactly, as the schema has them.
// Empty with *error set when the file cannot be read.
QMap<QString, Register> ReadFile(const QString &path, QString *error);

// The same key and values from a tree the program's reader filled.
QMap<QString, Register> FromTree(const CRegisterTree &tree);

} // namespace SvdReference
