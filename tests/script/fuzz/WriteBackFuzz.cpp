// Fuzz target of the settings write-back: the text edits of OnProjectLoad on any project file.
//
// Each input is a project file as it may stand on disk. The edits of a
// connection-settings write run on it: one statement of each settings command
// removed, then the new lines inserted at the settings comment, then trace
// lines inserted behind the interface speed. Checked beyond the sanitizers:
// nothing before the body's opening brace and nothing behind its closing
// brace changes, the body is still found and closed afterwards, the inserted
// lines stand in it, and a text without a body is left as it was.
#include "script/ProjectText.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "write-back fuzz: invariant broken: %s\n", what);
        std::abort();
    }
}

const QByteArray kFunction = "OnProjectLoad";

// The body's bounds, or false when the text has none.
bool Body(const QByteArray &text, qsizetype *start, qsizetype *end)
{
    *start = ProjectText::FindFunctionBodyStart(text, kFunction);
    *end = *start < 0 ? -1 : ProjectText::FindFunctionBodyEnd(text, *start);
    return *start >= 0 && *end >= *start;
}

// Runs one edit and checks that it kept everything outside the body.
template <typename Edit>
void EditBody(QByteArray *text, Edit edit)
{
    const QByteArray before = *text;
    qsizetype s = 0;
    qsizetype e = 0;
    const bool hasBody = Body(before, &s, &e);
    const bool changed = edit(text);
    if (!hasBody) {
        Check(!changed && *text == before, "a text without a body changes");
        return;
    }
    if (!changed) {
        Check(*text == before, "an edit that reports no change changes the text");
        return;
    }
    Check(text->left(s) == before.left(s), "the text before the body changes");
    const QByteArray tail = before.mid(e);
    Check(text->endsWith(tail), "the text behind the body changes");
    qsizetype s2 = 0;
    qsizetype e2 = 0;
    Check(Body(*text, &s2, &e2), "the body is no longer found");
    Check(s2 == s && text->size() - e2 == tail.size(), "the body moved");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QList<QByteArray>> removals = {
        {"Project.SetDevice"}, {"Project.SetTIFSpeed"}, {"Project.SetJTAGConfig", "Project.SetTIFScanChain"}};
    for (const QList<QByteArray> &names : removals)
        EditBody(&text, [&names](QByteArray *t) { return ProjectText::RemoveCommandStatement(t, kFunction, names); });

    const QStringList lines = {QStringLiteral("Project.SetDevice (\"NEW\");"), QStringLiteral("Project.SetTIFSpeed (\"4 MHz\");")};
    EditBody(&text, [&lines](QByteArray *t) {
        return ProjectText::InsertLinesInFunctionBody(t, kFunction, lines, ProjectText::ANCHOR_SETTINGS_COMMENT)
               == ProjectText::INSERT_OK;
    });
    qsizetype s = 0;
    qsizetype e = 0;
    if (Body(text, &s, &e)) {
        // Whether they read as statements depends on what the user wrote
        // before them; they stand inside the body in any case.
        for (const QString &line : lines) {
            const qsizetype at = text.indexOf(line.toUtf8(), s);
            Check(at >= s && at < e, "an inserted line is not inside the body");
        }
    }
    const QStringList trace = {QStringLiteral("Project.SetTraceSource (\"SWO\");")};
    EditBody(&text, [&trace](QByteArray *t) {
        return ProjectText::InsertLinesInFunctionBody(t, kFunction, trace, ProjectText::ANCHOR_COMMAND,
                                                      "Project.SetTIFSpeed")
               == ProjectText::INSERT_OK;
    });
    return 0;
}
