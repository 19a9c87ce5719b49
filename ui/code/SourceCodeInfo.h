// What the source views ask of the program database and the core layer about lines, addresses and instructions.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QString>

#include <functional>

// The questions of the source editor and the source window about the
// program's lines and instructions, as one set of functions so that a test
// can answer them for a made-up program. The defaults ask the program
// database (ElfApi) and the core layer; every answer for an unknown file or
// address is "none". Thread: GUI.
struct SOURCE_CODE_INFO {
    std::function<U32(const QString &path)> FileIndexOf;           // NO_FILE (0xFFFFFFFF) when unknown
    std::function<QString(U32 fileIndex)> FilePathOf;
    std::function<bool(const CSrcLoc &loc)> IsLineCodeSeparate;   // the line has code of its own
    std::function<I64(const CSrcLoc &loc)> FirstAddrAt;           // -1 when the line has no code
    std::function<QAddrList(const CSrcLoc &loc)> InstAddrsAt;     // every instruction of the line
    std::function<QAddrList(const CSrcLoc &loc)> FirstRunInstAddrs;
    std::function<bool(U32 addr)> HasSrcLocAt;
    std::function<CSrcLoc(U32 addr)> LastSrcLocAt;   // the line a PC there is shown on
    std::function<CSrcLoc(U32 addr)> FirstSrcLocAt;
    std::function<bool(U32 addr)> IsStmtStart;
    std::function<QString(U32 addr)> InstText;                   // "mnemonic operands ; comment"; empty unknown
    std::function<QString(U32 addr)> EncodingText;               // FormatEncoding of its bytes; empty unknown
    std::function<U32()> MaxInstLen;                             // bytes, at least 1
    // Runs fn, whose questions then see one state and wait once for the
    // answers' source instead of once each: the program database holds its
    // lock for the whole of fn, so a burst of a paint's or the side bar's
    // questions waits at most one step of a worker reading the database, not
    // one per question. fn must not wait for the device (lock order).
    std::function<void(const std::function<void()> &fn)> RunBatch;
};

namespace SourceCodeInfo {

constexpr U32 NO_FILE = 0xFFFFFFFF;

// The answers in use: the test's when one is set, else the program database's.
const SOURCE_CODE_INFO &Get();
// Replaces the answers; functions left empty keep the default. Set() with a
// default-constructed value restores every default.
void Set(const SOURCE_CODE_INFO &info);
// The program database and core layer answers.
SOURCE_CODE_INFO Defaults();

// The encoding of an instruction of len bytes (little-endian) in hexadecimal
// as the architecture's manuals write it: with parcels, 16-bit halfwords in
// memory order with a blank between them (Thumb: "f8b7 3000"); else one
// number (RISC-V: "00f70733").
QString FormatEncoding(const U8 *bytes, U32 len, bool parcels);
// Whether the current core's instructions are written in parcels (every core but RISC-V).
bool CoreWritesParcels();

} // namespace SourceCodeInfo
