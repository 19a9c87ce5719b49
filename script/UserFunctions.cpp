// The project event functions: their prototypes, the comment blocks and templates of new project texts.
#include "script/VScript.h"

#include "script/Command.h"
#include "script/GuiActionTable.h"

#include "core/Core.h"

#include <array>
#include <vector>

namespace {

// Produces the text of the project event functions, from single prototypes up to a whole new
// project file. A fixed list of sources is turned once into a table of prototypes, comment headers
// and commented-out templates, which all later requests share. A new project gets one block per
// table entry, in list order: the header, then a body. The project load function is filled with
// the caller's commands; the others take the core plugin's text if there is one, else the
// template.
constexpr int kLineWidth = 70;

// One event function as new projects show it. The texts are written into
// project files exactly so: users compare and merge them.
struct UserFunctionSource {
    int Id;
    const char *Name;
    const char *Indent;                   // before the name in the comment header
    std::vector<const char *> Description;
    bool HasNotes;                        // the RAM program note of TargetReset
    std::vector<const char *> Example;    // the template's body; empty: none
};

// These lists are copied into Sources() on its first call, so that call must not come before this
// file's globals are constructed.
const std::vector<const char *> kOptional = {"Event handler routine. Optional."};
const std::vector<const char *> kSetsPCAndSP = {"Event handler routine.", "- Sets the PC register to program reset value.",
                                                "- Sets the SP register to program reset value on Cortex-M."};

// The example body of TargetReset; AfterTargetDownload shows the same
// without the reset and with its own log line.
std::vector<const char *> ResetExample(bool withReset)
{
    std::vector<const char *> lines = {"", "  unsigned int SP;", "  unsigned int PC;", "  unsigned int VectorTableAddr;", ""};
    if (withReset) {
        lines.push_back("  Exec.Reset();");
        lines.push_back("");
    }
    // On Cortex-M the vector table starts with the initial stack pointer, followed by the reset
    // address 4 bytes on, hence the two reads. An address of 0xFFFFFFFF makes the example leave
    // both registers alone.
    const std::vector<const char *> rest = {
        "  VectorTableAddr = Elf.GetBaseAddr();",
        "",
        "  if (VectorTableAddr != 0xFFFFFFFF) {",
        "",
        withReset ? "    Util.Log(\"Resetting Program.\");" : "    Util.Log(\"Initializing PC and SP.\");",
        "",
        "    SP = Target.ReadU32(VectorTableAddr);",
        "    Target.SetReg(\"SP\", SP);",
        "",
        "    PC = Target.ReadU32(VectorTableAddr + 4);",
        "    Target.SetReg(\"PC\", PC);",
        "  }",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// The order here is the order of the blocks in a project file. The indents are part of the text:
// six blanks for TargetReset and AfterTargetDownload, seven for the others.
const std::vector<UserFunctionSource> &Sources()
{
    static const std::vector<UserFunctionSource> sources = {
        {UF_ON_PROJECT_LOAD, "OnProjectLoad", "       ", {"Project load routine. Required."}, false, {}},
        {UF_TARGET_RESET, "TargetReset", "      ", {"Replaces the default target device reset routine. Optional."}, true,
         ResetExample(true)},
        {UF_BEFORE_TARGET_RESET, "BeforeTargetReset", "       ", kOptional, false, {}},
        {UF_AFTER_TARGET_RESET, "AfterTargetReset", "       ", kSetsPCAndSP, false, {}},
        {UF_DEBUG_START, "DebugStart", "       ", {"Replaces the default debug session startup routine. Optional."}, false, {}},
        {UF_TARGET_CONNECT, "TargetConnect", "       ", {"Replaces the default target IF connection routine. Optional."}, false, {}},
        {UF_BEFORE_TARGET_CONNECT, "BeforeTargetConnect", "       ", kOptional, false, {}},
        {UF_AFTER_TARGET_CONNECT, "AfterTargetConnect", "       ", kOptional, false, {}},
        {UF_TARGET_DOWNLOAD, "TargetDownload", "       ", {"Replaces the default program download routine. Optional."}, false, {}},
        {UF_BEFORE_TARGET_DOWNLOAD, "BeforeTargetDownload", "       ", kOptional, false, {}},
        {UF_AFTER_TARGET_DOWNLOAD, "AfterTargetDownload", "      ", kSetsPCAndSP, false, ResetExample(false)},
        {UF_BEFORE_TARGET_DISCONNECT, "BeforeTargetDisconnect", "       ", kOptional, false, {}},
        {UF_AFTER_TARGET_DISCONNECT, "AfterTargetDisconnect", "       ", kOptional, false, {}},
        {UF_AFTER_TARGET_HALT, "AfterTargetHalt", "       ", kOptional, false, {}},
        {UF_BEFORE_TARGET_RESUME, "BeforeTargetResume", "       ", kOptional, false, {}},
    };
    return sources;
}

// Fills up with blanks but never cuts: a line longer than the width keeps its full length and just
// gets the line break.
QString Padded(const QString &line, int width = kLineWidth)
{
    return line.leftJustified(width, QLatin1Char(' ')) + QLatin1Char('\n');
}

QString CommentHeader(const UserFunctionSource &s)
{
    QString h = Padded(QStringLiteral("/*") + QString(kLineWidth - 2, QLatin1Char('*')));
    h += Padded(QStringLiteral("*"));
    h += Padded(QStringLiteral("*") + QLatin1String(s.Indent) + QLatin1String(s.Name));
    h += Padded(QStringLiteral("*"));
    h += Padded(QStringLiteral("* Function description"));
    for (const char *d : s.Description) {
        // Bullet lines stand one column further right.
        const bool bullet = d[0] == '-';
        h += Padded(QLatin1String(bullet ? "*    " : "*   ") + QLatin1String(d));
    }
    h += Padded(QStringLiteral("*"));
    if (s.HasNotes) {
        h += Padded(QStringLiteral("* Notes"));
        h += Padded(QStringLiteral("*   This example demonstrates the usage when"));
        h += Padded(QStringLiteral("*   debugging a RAM program on a Cortex-M target device"));
        h += Padded(QStringLiteral("*"));
    }
    h += Padded(QString(kLineWidth, QLatin1Char('*')));
    h += Padded(QStringLiteral("*/"));
    return h;
}

// The text must end in the semicolon, because Template cuts off exactly one character to turn it
// into a function head.
QString Prototype(const UserFunctionSource &s)
{
    return QStringLiteral("void ") + QLatin1String(s.Name) + QStringLiteral(" (void);");
}

// The function commented out, line by line; lines holding a double quote
// are padded two columns shorter.
QString Template(const UserFunctionSource &s)
{
    QString proto = Prototype(s);
    proto.chop(1);
    QStringList lines = {proto + QStringLiteral(" {")};
    // Without an example only the head and the closing brace remain, so DebugStart becomes "//void
    // DebugStart (void) {" and "//}".
    for (const char *line : s.Example)
        lines.append(QLatin1String(line));
    lines.append(QStringLiteral("}"));
    QString t;
    for (const QString &line : std::as_const(lines)) {
        const QString commented = QStringLiteral("//") + line;
        // The width includes the leading "//": an empty line becomes the two slashes and 68
        // blanks.
        t += Padded(commented, line.contains(QLatin1Char('"')) ? kLineWidth - 2 : kLineWidth);
    }
    return t;
}

const std::array<USER_FUNCTION_INFO, UF_COUNT> &Table()
{
    static const std::array<USER_FUNCTION_INFO, UF_COUNT> table = [] {
        std::array<USER_FUNCTION_INFO, UF_COUNT> t;
        // Sources() must hold exactly UF_COUNT entries. One more would be written past the end of
        // the array; one fewer would leave an unfilled entry that CreateProjectText still visits.
        for (size_t i = 0; i < Sources().size(); ++i) {
            const UserFunctionSource &s = Sources()[i];
            t[i] = USER_FUNCTION_INFO{s.Id, Prototype(s), CommentHeader(s), Template(s)};
        }
        return t;
    }();
    return table;
}

QString OnProjectLoadBody(const QStringList &commands)
{
    // The program file line stands under the user's settings, the others
    // under the dialog-generated ones.
    const QString openName = GuiAction::GetCommandName(ACTION_FILE_OPEN);
    qsizetype userLine = -1;
    // An empty name is ruled out because every string contains it, and the first command would
    // then be moved. Only the first match is taken; later ones stay among the generated settings.
    for (qsizetype i = 0; i < commands.size() && !openName.isEmpty(); ++i) {
        if (commands[i].contains(openName)) {
            userLine = i;
            break;
        }
    }
    QString body = QStringLiteral("void OnProjectLoad (void) {\n") + VScript::GetDialogSettingsComment();
    // The other commands keep their order: from A, open, B come A and B here, and the open command
    // follows below the user heading, which is written even when there is none.
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (i != userLine)
            body += QStringLiteral("  ") + commands[i] + QLatin1Char('\n');
    }
    body += QStringLiteral("  //\n  // User settings\n  //\n");
    if (userLine >= 0)
        body += QStringLiteral("  ") + commands[userLine] + QLatin1Char('\n');
    return body + QStringLiteral("}\n");
}

// The core support plugin's body of an event function, when it has one.
QString PluginBody(int id)
{
    const auto getText = Core::PluginApi().pfGetUserFunctionText;
    if (!getText || !Core::IsInitialized())
        return QString();
    std::vector<char> buffer(10000, 0);
    // 0 means success. Each failure gives an empty text, which CreateProjectText takes as the sign
    // to use the template.
    if (getText(static_cast<CP_U32>(id), buffer.data(), static_cast<CP_U32>(buffer.size())) != 0)
        return QString();
    buffer.back() = 0;   // a plugin that fills the buffer to its end
    return QString::fromUtf8(buffer.data());
}

} // namespace

namespace VScript {

// The pointer leads into the static table, so it stays valid until the program ends and must not
// be freed. An unknown id gives null.
const USER_FUNCTION_INFO *GetUserFunctionInfo(int id)
{
    for (const USER_FUNCTION_INFO &info : Table()) {
        if (info.Id == id)
            return &info;
    }
    return nullptr;
}

QString GetDialogSettingsComment()
{
    return QStringLiteral("  //\n  // Dialog-generated settings\n  //\n");
}

QString CreateProjectText(const QStringList &commands)
{
    QStringList blocks;
    for (const USER_FUNCTION_INFO &info : Table()) {
        QString body;
        if (info.Id == UF_ON_PROJECT_LOAD) {
            body = OnProjectLoadBody(commands);
        } else {
            const QString text = PluginBody(info.Id);
            // A plugin's text is wrapped as live code, unlike the template, which is commented out
            // and has no effect until the user enables it.
            body = text.isEmpty() ? info.Template
                                  : QStringLiteral("void ") + GetUserFunctionName(info.Id) + QStringLiteral(" (void) {\n")
                                        + text + QStringLiteral("\n}\n");
        }
        blocks.append(info.CommentHeader + body);
    }
    // Each block already ends in a line break, so the one added here leaves an empty line between
    // blocks.
    return blocks.join(QLatin1Char('\n'));
}

} // namespace VScript
