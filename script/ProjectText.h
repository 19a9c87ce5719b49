// Edits of a project file's text: the body of OnProjectLoad, its command statements and inserted settings lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Works on the bytes of a project file exactly as they stand on disk: any
// line ends (LF, CR LF, CR, mixed) and any ASCII-compatible encoding, so that
// every byte outside the lines an edit changes survives. Comments and string
// literals are recognised with the script language's own rules: braces,
// names and anchors inside them never count. No state. Thread: any.
namespace ProjectText {

// Where settings lines go.
enum ANCHOR_KIND {
    // After the three comment lines "  //", "  // Dialog-generated
    // settings", "  //" inside the body (matched exactly, blanks included).
    ANCHOR_SETTINGS_COMMENT,
    // After the line that ends the first statement of the anchor command.
    ANCHOR_COMMAND,
};

// The position just behind the "{" that opens the definition of the named
// function: the first occurrence of the name as a whole word in code (not in
// a comment or string literal) that is followed by a parameter list and a
// brace; -1 when there is none.
qsizetype FindFunctionBodyStart(const QByteArray &text, const QByteArray &functionName);

// The position of the "}" that closes the body starting at bodyStart; -1
// when the text ends first or bodyStart is out of range.
qsizetype FindFunctionBodyEnd(const QByteArray &text, qsizetype bodyStart);

// The first occurrence of what in code (outside comments and string
// literals) between bodyStart and bodyEnd; -1 when there is none.
qsizetype FindInFunctionBody(const QByteArray &text, qsizetype bodyStart, qsizetype bodyEnd, const QByteArray &what);

// The first statement in the body that calls one of the named commands: its
// name stands in code where a statement begins and is followed by "(" ...
// ")" and ";". Its span [*start, *end) runs from the name to behind the ";".
// False when there is none.
bool FindCommandStatement(const QByteArray &text, qsizetype bodyStart, qsizetype bodyEnd, const QList<QByteArray> &names,
                          qsizetype *start, qsizetype *end);

// Removes that statement: its whole line (or lines) when nothing else but
// blanks and comments stands on them, else the statement alone. False when
// there was none; the text is then unchanged.
bool RemoveCommandStatement(QByteArray *text, const QByteArray &functionName, const QList<QByteArray> &names);

// Results of InsertLinesInFunctionBody.
enum INSERT_RESULT {
    INSERT_OK = 0,
    INSERT_NO_BODY_START = -1,   // no definition of the function
    INSERT_NO_BODY_END = -2,     // its body is not closed
    INSERT_BAD_LINE = -3,        // a line holds a line end, or an open comment or string literal
};

// Inserts the lines, each indented by two blanks, at the anchor inside the
// body (ANCHOR_COMMAND: anchor names the command). Without the anchor they
// go first in the body. New lines end like the line before them.
int InsertLinesInFunctionBody(QByteArray *text, const QByteArray &functionName, const QStringList &lines,
                              ANCHOR_KIND anchorKind, const QByteArray &anchor = QByteArray());

// Whether a line can be inserted as it is: no line end, and no comment or
// string literal left open at its end (which would swallow the lines after it).
bool IsInsertableLine(const QString &line);

} // namespace ProjectText
