// A program database for the stepping tests, read from binutils' view of a firmware file.
#pragma once

#include "device/ProgramInfo.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// Line table and function ranges of an ELF file, taken from
// `readelf --debug-dump=decodedline` and `readelf -sW` at test time, so the
// stepping engine is checked against an independent reader. File indices
// count from 1 in order of first appearance. Thread: any (read-only after Load).
class CTestProgramInfo : public IProgramInfo {
public:
    struct Row {
        U32 addr;
        I64 file;
        I64 line;
    };
    struct Func {
        U32 start, size;
        std::string name;
    };

    // 0, or -1 with Error() set (readelf missing, no line table).
    int Load(const std::string &path, bool thumb);
    const QString &Error() const { return m_error; }

    bool GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line) override;
    U64 GetFuncAtAddr(U32 addr, U32 *start, U32 *size) override;
    int GetSrcLocsAtAddr(U32 addr, I64 *fileIdx, I64 *line, int maxLocs) override;
    bool HasLineInfoInRange(U32 start, U32 end) override;
    int GetNextCodeLine(I64 fileIdx, I64 line, int maxLines, I64 *next) override;
    int GetFirstAddrAtSrcLoc(I64 fileIdx, I64 line, U32 *addr) override;
    bool GetProgramAddrRange(U32 *start, U32 *size) override;
    int FindNextSrcLineAddr(U32 addr, U32 maxBytes, U32 *next) override;
    I64 GetLineRowStart(U32 addr) override;

    // Test conveniences.
    I64 FileIndex(const std::string &name) const;
    U32 FirstAddr(const std::string &file, I64 line);
    // Line at the address in the named file; 0 when none or another file.
    I64 LineAt(U32 addr, const std::string &file);
    const Func *FuncNamed(const std::string &name) const;
    const Func *FuncAt(U32 addr) const;
    // Every row of the line table (end-of-sequence rows excluded).
    const std::vector<Row> &Rows() const { return m_rows; }

private:
    int ReadLines(const QString &text);
    int ReadFunctions(const QString &text, bool thumb);
    // Index of the row that covers the address, -1 none.
    int CoveringRow(U32 addr) const;

    QString m_error;
    std::vector<Row> m_rows;                 // sorted by address (stable)
    std::map<U32, U32> m_sequences;          // start -> end of each address sequence
    std::vector<std::string> m_files;        // index - 1 -> name
    std::vector<Func> m_funcs;               // distinct ranges; handle = index + 1
};
