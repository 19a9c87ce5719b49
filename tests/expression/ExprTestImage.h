// Test fixture: a sample program opened for the symbol queries, with its own
// static data standing in for target memory.
#pragma once

#include "expression/Expressions.h"

#include <QString>

#include <ostream>
#include <vector>


// Reads values from the program file's initialised data; .bss reads as zeros.
class CElfImageReader : public CExprDataReader
{
public:
    bool IsConnected() override { return true; }
    int ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out) override;
    int Reads = 0;
    ELF_FILE *File = nullptr;
};

// Opens samples/<sample>_<arch>_<opt>.elf (by default the -O0 DWARF 5 build of
// the expression sample) for the expression seams and installs the image reader;
// closes and uninstalls on destruction. With `database` the program database
// loads the file and answers the symbol queries; without it the seams'
// default answers read the bare file.
class CExprTestProgram
{
public:
    explicit CExprTestProgram(const QString &arch, bool database = false,
                              const QString &sample = QStringLiteral("exprdata"),
                              const QString &opt = QStringLiteral("O0"));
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
// One build of the expression sample: its name (without the architecture) and optimisation.
struct ExprTestBuild {
    QString sample;
    QString opt;
};
inline void PrintTo(const ExprTestBuild &b, std::ostream *out)
{
    *out << qPrintable(b.sample) << "_" << qPrintable(b.opt);
}
// The expression sample's builds: GCC's at -O0 with DWARF 5 and 4, and
// Clang's at -O0 and -O2 with DWARF 5 and 4.
std::vector<ExprTestBuild> ExprTestBuilds();

// Runs gdb once over the program file with the commands; the values it printed ("$1 = ...") in
// order, or a message in *failure when it did not print one for each command.
QStringList RunGdb(const QString &elf, const QStringList &commands, QString *failure);
