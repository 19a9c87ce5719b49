// The command table: records built from the generated data, lookups by number and name.
#include "script/GuiActionTable.h"

#include "script/Command.h"
#include "script/CommandTableData_p.h"
#include "script/GuiActionTable_p.h"
#include "script/ScriptApi.h"
#include "script/ScriptConst.h"

#include <QHash>

#include <vector>

namespace {

// Pairs of names for one command; the first or the second is the record's
// current name. Looked up in both directions. Script projects use both
// spellings: append only.
const char *const kAliases[][2] = {
    {"Trace", "Trace.Add"},
    {"Watch", "Watch.Add"},
    {"Window.SetNumberBase", "Window.SetDisplayFormat"},
    {"Break.Edit", "Edit.Break"},
    {"Project.SetPeripheralFile", "Project.AddSvdFile"},
    {"Project.SetRootPath", "Project.AddRootPath"},
    {"Debug.SetNextStmnt", "Debug.SetNextStatement"},
    {"Project.SetTIFScanChain", "Project.SetJTAGConfig"},
    {"Edit.VexloSettings", "Tools.VexloSettings"},
    {"Edit.Preferences", "Tools.Preferences"},
    {"Edit.TraceSettings", "Tools.TraceSettings"},
    {"Edit.SysVars", "Tools.SysVars"},
    {"Edit.DataGraphSettings", "Tools.DataGraphSettings"},
};

// {shortcut as stored in the records, key text that fires it as well}: keyboard
// layouts where "+" needs Shift deliver "=", and F6 is the classic halt key.
const char *const kAltShortcuts[][2] = {
    {"Ctrl++", "Ctrl+="},
    {"Alt++", "Alt+="},
    {"+", "="},
    {"Ctrl+F5", "F6"},
};

// Bytes are read as Latin-1, one character each, so UTF-8 sequences in the data would come out as
// several characters. A null pointer gives a null text.
QString FromData(const char *text)
{
    return QString::fromLatin1(text);
}

// Nothing adds to or removes from records after BuildTable, which is why the references handed out
// by _GetMutableRecord and GetRecord stay valid.
struct Table {
    std::vector<GUI_ACTION> records;    // GUI_ACTION_COUNT records, then the fallback
    QHash<QString, int> byObjectName;   // lower-case object name -> number
};

Table BuildTable()
{
    Table t;
    t.records.reserve(GUI_ACTION_COUNT + 1);
    for (const GUI_ACTION_SOURCE &s : g_CommandTableData) {
        GUI_ACTION r;
        r.ActionID = s.ActionID;
        r.IsCommand = s.IsCommand;
        r.EchoAfterRun = s.EchoAfterRun;
        r.Shortcut = FromData(s.Shortcut);
        r.Prototype = FromData(s.Prototype);
        r.ParamNames = FromData(s.ParamNames);
        r.HelpText = FromData(s.HelpText);
        r.ToolTip = FromData(s.ToolTip);
        r.ObjectName = FromData(s.ObjectName);
        // Records without a prototype keep the default ScriptEntry; no entry is looked up for
        // them.
        if (!r.Prototype.isEmpty())
            r.ScriptEntry = ScriptApi::GetEntry(r.ActionID);
        // The key is lowered here and again in FindByObjectName, which makes the match
        // case-insensitive. If two records shared a name, the later one would win.
        t.byObjectName.insert(r.ObjectName.toLower(), r.ActionID);
        t.records.push_back(r);
    }
    t.records.push_back(GUI_ACTION{});   // the fallback: number 341, null texts
    return t;
}

Table &GetTable()
{
    // Built on first use, in the GUI thread; constant afterwards but for the
    // bound QActions. Never destroyed, like the registry that writes to it.
    static Table *table = new Table(BuildTable());
    return *table;
}

} // namespace

namespace GuiAction {

// Never fails: a number that names no record gets the shared fallback. Code that writes must check
// the range first, as Bind does, or its change would show up for every unknown number.
GUI_ACTION &_GetMutableRecord(int actionId)
{
    std::vector<GUI_ACTION> &records = GetTable().records;
    // The cast turns a negative number into a huge one, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (static_cast<unsigned>(actionId) >= static_cast<unsigned>(GUI_ACTION_COUNT))
        return records.back();
    // Usually a record sits at the index equal to its number. The scan below covers data listed in
    // another order, at the cost of a linear search.
    if (records[actionId].ActionID == actionId)
        return records[actionId];
    for (int i = 0; i < GUI_ACTION_COUNT; ++i) {
        if (records[i].ActionID == actionId)
            return records[i];
    }
    return records.back();
}

const GUI_ACTION &GetRecord(int actionId)
{
    return _GetMutableRecord(actionId);
}

// A copy: its Action is the one bound at the time of the call and is not cleared when that QAction
// is destroyed, unlike the record in the table.
GUI_ACTION GetInfo(int actionId)
{
    return GetRecord(actionId);
}

int FindByObjectName(const QString &objectName)
{
    if (objectName.isEmpty())
        return -1;
    return GetTable().byObjectName.value(objectName.toLower(), -1);
}

QString GetPrototype(int actionId)
{
    return GetRecord(actionId).Prototype;
}

QString GetCommandName(int actionId)
{
    const QString &prototype = GetRecord(actionId).Prototype;
    if (prototype.isEmpty())
        return QString();
    return Command::GetFunctionName(prototype);
}

// Works in both directions: a record named "Trace" yields "Trace.Add", and one named "Trace.Add"
// yields "Trace". The first matching pair decides, and the result has the spelling of the alias
// table.
QString GetAliasName(int actionId)
{
    const QString name = GetCommandName(actionId);
    if (name.isEmpty())
        return QString();
    for (const auto &pair : kAliases) {
        if (name.compare(QLatin1String(pair[0]), Qt::CaseInsensitive) == 0)
            return FromData(pair[1]);
        if (name.compare(QLatin1String(pair[1]), Qt::CaseInsensitive) == 0)
            return FromData(pair[0]);
    }
    return QString();
}

QString GetAliasPrototype(int actionId)
{
    const QString alias = GetAliasName(actionId);
    if (alias.isNull())
        return QString();
    QString prototype = GetPrototype(actionId);
    // Changes the local copy only. replace substitutes every occurrence, case-sensitively, so the
    // command name must not recur in the parameter list.
    return prototype.replace(GetCommandName(actionId), alias);
}

// Counts the declared parameters in the prototype; CheckParamCount uses this as its upper limit,
// and as the lower one when minCount is -1.
int GetParamCount(int actionId)
{
    return static_cast<int>(Command::SplitArgs(GetRecord(actionId).Prototype).size());
}

bool IsStringParam(int actionId, int index)
{
    const GUI_ACTION &record = GetRecord(actionId);
    // This comes before the index check, so an unknown or unbound action reports true for any
    // index, even a negative one.
    if (record.ActionID >= GUI_ACTION_COUNT || !record.Action)
        return true;
    const QStringList params = Command::SplitArgs(record.Prototype);
    if (index < 0 || index >= params.size())
        return false;
    // Both marks are needed: "const char* s" counts as a string, while "char c" and "int* p" do
    // not.
    return params[index].contains(QLatin1String("char")) && params[index].contains(QLatin1Char('*'));
}

// One direction only, by exact text: "Ctrl+F5" gives "F6", but "F6" gives a null text.
QString GetAltShortcut(const QString &keyText)
{
    for (const auto &pair : kAltShortcuts) {
        if (keyText == QLatin1String(pair[0]))
            return FromData(pair[1]);
    }
    return QString();
}

// The reverse of GetAltShortcut: "F6" finds the records whose stored shortcut is "Ctrl+F5".
// Several can match, bound or not, and they come as copies in number order.
QList<GUI_ACTION> FindByAltShortcut(const QString &keyText)
{
    QList<GUI_ACTION> found;
    if (keyText.isEmpty())
        return found;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &record = GetRecord(id);
        if (!record.Shortcut.isEmpty() && GetAltShortcut(record.Shortcut) == keyText)
            found.append(record);
    }
    return found;
}

// Maps an action to the breakpoint state it stands for. Setting and enabling both count as on; an
// action not listed here, or an invalid number, gives BP_STATE_UNKNOWN.
int GetBPState(int actionId)
{
    switch (actionId) {
    case ACTION_BREAK_SET_ON_SRC: case ACTION_BREAK_ENABLE_ON_SRC:
    case ACTION_BREAK_SET_ON_DATA: case ACTION_BREAK_ENABLE_ON_DATA:
    case ACTION_BREAK_SET_ON_SYMBOL: case ACTION_BREAK_ENABLE_ON_SYMBOL:
    case ACTION_BREAK_SET: case ACTION_BREAK_ENABLE:
        return ScriptConstValue::BP_STATE_ON;
    case ACTION_BREAK_CLEAR_ON_SRC: case ACTION_BREAK_CLEAR_ON_DATA:
    case ACTION_BREAK_CLEAR_ON_SYMBOL: case ACTION_BREAK_CLEAR:
        return ScriptConstValue::BP_STATE_OFF;
    case ACTION_BREAK_DISABLE_ON_SRC: case ACTION_BREAK_DISABLE_ON_DATA:
    case ACTION_BREAK_DISABLE_ON_SYMBOL: case ACTION_BREAK_DISABLE:
        return ScriptConstValue::BP_STATE_DISABLED;
    default:
        return ScriptConstValue::BP_STATE_UNKNOWN;
    }
}

} // namespace GuiAction
