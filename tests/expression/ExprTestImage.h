// Test fixture: a sample program opened for the symbol queries, with its own
// static data standing in for target memory.
#pragma once

#include "expression/Expressions.h"

#include <QString>


// Reads values from the program file's initialised data; .bss reads as zeros.
class CElfImageReader : public CExprDataReader
{
public:
    bool IsConnected() override { return true; }
    int ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out) override;
    int Reads = 0;
    ELF_FILE *File = nullptr;
};

// Opens samples/<sample>_<arch>_O0.elf (by default the DWARF 5 build of the
// expression sample) for the expression seams and installs the image reader;
// closes and uninstalls on destruction. With `database` the program database
// loads the file and answers the symbol queries; without it the seams'
// default answers read the bare file.
class CExprTestProgram
{
public:
    explicit CExprTestProgram(const QString &arch, bool database = false,
                              const QString &sample = QStringLiteral("exprdata"));
    ~CExprTestProgram();
    bool IsOpen() const { return File != nullptr; }
    QString Path;
    ELF_FILE *File = nullptr;
    CElfImageReader Reader;

private:
    bool Database = false;
};

// Names of the architectures whose sample is built.
QStringList ExprTestArchs();
// Names of the expression sample's builds: DWARF 5 and DWARF 4.
QStringList ExprTestSamples();
