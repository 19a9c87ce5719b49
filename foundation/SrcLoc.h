// Source locations: the value type, its text forms, and the hooks through
// which foundation reaches the program database and the source window.
#pragma once

#include "Types.h"

#include <QMetaType>
#include <QString>

#include <functional>

// A place in a source file. {0, 0, 0} is the null location; File 0xFFFFFFFF
// means no file. File is the program database's file index (FileIndexOfPath).
// A plain value, copied freely. Thread: GUI for the operations that reach the
// database or the source window; the value itself may travel anywhere.
struct CSrcLoc {
    U32 File = 0;
    I32 Line = 0;    // from 1
    I32 Column = 0;  // from 1; 0 for none

    CSrcLoc() = default;
    CSrcLoc(U32 file, I32 line, I32 column) : File(file), Line(line), Column(column) {}

    bool IsValid() const { return File != 0xFFFFFFFFu && (File != 0 || Line != 0 || Column != 0); }

    bool operator==(const CSrcLoc &o) const { return File == o.File && Line == o.Line && Column == o.Column; }
    bool operator!=(const CSrcLoc &o) const { return !(*this == o); }

    // The file index of a path: the stable hash of its lower-case form, so
    // paths that differ only in letter case are one file (also on Linux).
    static U32 FileIndexOfPath(const QString &path);

    // "file:line[:column]", the file by index (C notation) or by name; the
    // null location for any other form or an unknown file name.
    static CSrcLoc ParseFileLine(const QString &text);
    // file:line, else a hexadecimal address (line at it, else its function),
    // else, when allowed, an expression naming a symbol.
    static CSrcLoc FromString(const QString &text, bool allowExpression);
    // The declaration of the symbol the expression names; null when none.
    static CSrcLoc FromExpression(const QString &text);

    QString GetFilePath() const;              // empty when unknown
    QString GetFileText(bool open) const;     // the source window's text
    QString GetLineText() const;
    // Character offset in the source window's text of the file: -1 when the
    // line does not exist, else clamped to 0 .. text length - 1.
    int GetTextOffset() const;
    // The same offset within a given text.
    int GetTextOffsetIn(const QString &text) const;

    // "file: line: column", unsigned decimal; ParseFileLine reads it back.
    QString ToString() const;
    // "main.c:12"; empty for an invalid location or an unknown path.
    QString ToDisplayString() const;
    // The form a command argument shows the user and reads back as this
    // location: "demo.c:58" when the file name alone names this file, else
    // its full path, else the index form of ToString.
    QString ToCommandString() const;
};
Q_DECLARE_METATYPE(CSrcLoc)

// Source-text provider: the plain text (line feeds only) of the open document
// whose file index is given, or an empty text when that file is not open. The
// source window registers it (CSourceWindow::GetFilePlainText);
// foundation cannot call ui/. Thread: GUI (set and called there).
using SrcTextProvider = std::function<QString(U32 fileIndex)>;

// Replaces the provider; an empty function removes it.
void SetSrcTextProvider(SrcTextProvider provider);

// The provider's text for the file; empty when no provider is registered.
QString GetSrcFilePlainText(U32 fileIndex);

// What source locations and the file path resolver ask of the program
// database, the expression evaluator and the source window, registered by
// them. Each hook may be empty: the answer is then "unknown" (index
// 0xFFFFFFFF, empty path, null location). Thread: set on the GUI thread when
// the engine is built, before any other thread runs; called from any thread.
struct SrcLocServices {
    std::function<U32(const QString &path)> FileIndexOf;   // ElfApi::GetSrcFileIndex
    std::function<QString(U32 fileIndex)> FilePathOf;      // ElfApi::GetSrcFilePath
    std::function<CSrcLoc(U32 addr)> LocAtAddr;            // first line at the address
    std::function<CSrcLoc(U32 addr)> FuncLocAtAddr;        // the enclosing function's declaration
    std::function<CSrcLoc(const QString &text)> ExpressionLoc;  // declaration of the symbol an expression names
    std::function<void(U32 fileIndex)> OpenInBackground;  // source window: open without a tab switch
};

// Replaces every hook at once; pass a default object to remove them.
void SetSrcLocServices(const SrcLocServices &services);
const SrcLocServices &GetSrcLocServices();
