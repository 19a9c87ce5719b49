// The action registry: binding, arguments, results and the executor.
#include "script/GuiAction.h"

#include "script/Command.h"
#include "script/GuiActionTable_p.h"

#include "foundation/Format.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"

#include <QAction>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The command-enabled mark. Qt 6 has no soft-key role to carry it, so it is a
// dynamic property; absent means disabled for commands.
const char *const kCommandEnabled = "tavixCommandEnabled";
const QString kWrongParamCount = QStringLiteral("wrong parameter count");
const QChar kDigitGroupSeparator(0x2008);

struct Registry {
    // Keyed as QObject: a dying QAction reports itself as one.
    QHash<const QObject *, int> ids;      // every bound QAction, earlier ones too
    QHash<int, qint64> results;           // last stored result per action
    QHash<int, QString> runErrors;        // the error of each action's last run
    QStringList unlinked;                 // offered names that matched no record
    QSet<const QObject *> watched;        // QActions whose destruction we follow
    GuiAction::NOTICE_HANDLER notice = nullptr;
};

Registry &GetRegistry()
{
    // Never destroyed: a QAction that dies after main returns still unbinds
    // itself safely.
    static Registry *registry = new Registry;
    return *registry;
}

// A QAction dies with its window; no record or map entry may outlive it.
void Forget(const QObject *action)
{
    Registry &reg = GetRegistry();
    reg.ids.remove(action);
    reg.watched.remove(action);
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        GUI_ACTION &record = GuiAction::_GetMutableRecord(id);
        if (record.Action == action)
            record.Action = nullptr;
    }
}

void Watch(QAction *action)
{
    Registry &reg = GetRegistry();
    if (reg.watched.contains(action))
        return;
    reg.watched.insert(action);
    QObject::connect(action, &QObject::destroyed, [](QObject *object) { Forget(object); });
}

// Whether the action carries this one shortcut and no other (none for an
// empty one), as setShortcut would leave it.
bool HasOnlyShortcut(const QAction *action, const QKeySequence &key)
{
    const QList<QKeySequence> keys = action->shortcuts();
    return key.isEmpty() ? keys.isEmpty() : keys.size() == 1 && keys.first() == key;
}

void SetCommandMark(QAction *action, bool enabled)
{
    action->setProperty(kCommandEnabled, enabled);
}

QStringList ValidTexts(std::initializer_list<const QVariant *> values)
{
    QStringList texts;
    for (const QVariant *v : values) {
        if (v->isValid())
            texts.append(v->toString());
    }
    return texts;
}

// Handlers touch widgets, and the registry has no lock: a call from another
// thread is a bug of its caller, refused with a log line.
bool InGuiThread(const char *function)
{
    if (IsGuiThread())
        return true;
    LogError(QStringLiteral("GuiAction::%1: called outside the GUI thread").arg(QLatin1String(function)));
    return false;
}

void DefaultNotice(const QString &text)
{
    LogError(text);
}

// Runs the triggered slots. QAction::trigger ignores a QAction disabled in
// its menu, but the command-enabled mark alone decides here, so a disabled
// one is run by hand the way trigger would run it.
void RunTriggeredSlots(QAction *action)
{
    if (action->isEnabled()) {
        action->trigger();
        return;
    }
    if (action->isCheckable())
        action->setChecked(!action->isChecked());
    emit action->triggered(action->isChecked());
}

} // namespace

namespace GuiAction {

namespace {
// Dynamic property of the actions MarkOwnAction marks.
const char *const kOwnActionProperty = "tavixOwnAction";
} // namespace

void MarkOwnAction(QAction *action)
{
    if (action)
        action->setProperty(kOwnActionProperty, true);
}

void Link(QObject *root)
{
    if (!root || !InGuiThread("Link"))
        return;
    Registry &reg = GetRegistry();
    const QList<QAction *> actions = root->findChildren<QAction *>();
    for (QAction *action : actions) {
        const QString name = action->objectName();
        const int id = FindByObjectName(name);
        if (id >= 0) {
            Bind(id, action);
            // A new form's action starts enabled for commands exactly when it
            // is enabled in its menu.
            const bool enabled = action->isEnabled();
            SetCommandMark(action, enabled);
            action->setEnabled(enabled);
        } else if (!name.isEmpty() && !reg.unlinked.contains(name) && !action->property(kOwnActionProperty).toBool()) {
            reg.unlinked.append(name);
        }
    }
}

void Bind(int actionId, QAction *action)
{
    if (!action || static_cast<unsigned>(actionId) >= static_cast<unsigned>(GUI_ACTION_COUNT))
        return;
    GUI_ACTION &record = _GetMutableRecord(actionId);
    // Each constructor level of a window links its form again. What the
    // action carries already is not set anew: a new shortcut is taken out of
    // the shortcut map and put back, and every change is told to each menu
    // and tool bar that shows the action.
    if (!record.BindTextsMade) {
        record.Key = QKeySequence(record.Shortcut, QKeySequence::PortableText);
        record.ToolTipWithKey = record.Key.isEmpty()
                                    ? record.ToolTip
                                    : record.ToolTip + QLatin1Char(' ')
                                          + Util::Parenthesize(record.Key.toString(QKeySequence::PortableText));
        record.BindTextsMade = true;
    }
    const QKeySequence &key = record.Key;
    if (!HasOnlyShortcut(action, key))
        action->setShortcut(key);
    action->setStatusTip(record.HelpText);
    const bool enabled = action->isEnabled();
    if (record.Action && record.Action != action) {
        SetCommandMark(record.Action, enabled);
        record.Action->setEnabled(enabled);
    }
    // The action carries exactly the record's shortcut now.
    action->setToolTip(record.ToolTipWithKey);
    record.Action = action;
    GetRegistry().ids.insert(action, actionId);
    Watch(action);
}

void Unlink(QObject *root)
{
    if (!root)
        return;
    const QList<QAction *> actions = root->findChildren<QAction *>();
    for (QAction *action : actions) {
        const int id = FindByObjectName(action->objectName());
        if (id >= 0)
            _GetMutableRecord(id).Action = nullptr;
        GetRegistry().ids.remove(action);
    }
}

QStringList GetUnlinkedNames()
{
    return GetRegistry().unlinked;
}

void ReportUnlinked()
{
    QStringList names = GetRegistry().unlinked;
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        qWarning().noquote() << QStringLiteral("Unknown GUI action could not be linked: \"%1\"").arg(name);
}

int CreateActions(QObject *owner)
{
    if (!owner)
        return 0;
    QSet<QString> present;
    for (const QAction *action : owner->findChildren<QAction *>())
        present.insert(action->objectName().toLower());
    int created = 0;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &record = GetRecord(id);
        if (present.contains(record.ObjectName.toLower()))
            continue;
        QAction *action = new QAction(record.ToolTip, owner);
        action->setObjectName(record.ObjectName);
        ++created;
    }
    Link(owner);
    return created;
}

QAction *GetAction(int actionId)
{
    return GetRecord(actionId).Action;
}

QAction *GetOrCreateAction(int actionId, QObject *owner)
{
    if (static_cast<unsigned>(actionId) >= static_cast<unsigned>(GUI_ACTION_COUNT))
        return nullptr;
    if (QAction *action = GetAction(actionId))
        return action;
    const GUI_ACTION &record = GetRecord(actionId);
    auto *action = new QAction(record.ToolTip, owner);
    action->setObjectName(record.ObjectName);
    Bind(actionId, action);
    SetEnabled(actionId, true, true);
    return action;
}

int GetId(const QAction *action)
{
    return GetRegistry().ids.value(action, -1);
}

QString GetShortcut(int actionId)
{
    const GUI_ACTION &record = GetRecord(actionId);
    if (record.ActionID >= GUI_ACTION_COUNT || !record.Action)
        return QString();
    return record.Shortcut;
}

QString GetCommandText(int actionId)
{
    return Command::FormatInvocation(GetInfo(actionId));
}

void SetArgList(int actionId, const QStringList &args)
{
    if (QAction *action = GetAction(actionId))
        action->setData(args);
}

void SetArgs(int actionId, const QVariant &v0, const QVariant &v1, const QVariant &v2, const QVariant &v3,
             const QVariant &v4, const QVariant &v5, const QVariant &v6, const QVariant &v7)
{
    QStringList args = ValidTexts({&v0, &v1, &v2, &v3, &v4, &v5, &v6, &v7});
    for (QString &arg : args)
        arg = CleanArg(arg);
    SetArgList(actionId, args);
}

QString CleanArg(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(kDigitGroupSeparator);
    return Util::UnquoteText(cleaned);
}

QStringList GetArgs(int actionId)
{
    const QAction *action = GetAction(actionId);
    if (!action || action->data().typeId() != QMetaType::QStringList)
        return {};
    // The texts as stored: quoting belongs to the command text (SplitArgs
    // removes it), and a double quote left in an argument is part of it, as
    // in a file name.
    return action->data().toStringList();
}

QString GetArgAt(int actionId, int index)
{
    const QStringList args = GetArgs(actionId);
    return index >= 0 && index < args.size() ? args[index] : QString();
}

QString GetArg(int actionId)
{
    const QAction *action = GetAction(actionId);
    if (!action || action->data().typeId() != QMetaType::QStringList)
        return QLatin1String("");
    const QStringList args = GetArgs(actionId);
    if (args.size() != 1) {
        SetError(actionId, kWrongParamCount);
        return QString();
    }
    return args[0];
}

bool CheckParamCount(int actionId, int minCount)
{
    if (!GetAction(actionId))
        return true;
    const qsizetype passed = GetArgs(actionId).size();
    const int declared = GetParamCount(actionId);
    const int lower = minCount == -1 ? declared : minCount;
    if (passed < lower || passed > declared) {
        SetError(actionId, kWrongParamCount);
        return false;
    }
    return true;
}

QAction *ClearArgs(int actionId)
{
    QAction *action = GetAction(actionId);
    if (action)
        action->setData(QVariant(0));
    return action;
}

bool IsWithdrawn(int actionId)
{
    const QAction *action = GetAction(actionId);
    if (!action)
        return false;
    const QVariant data = action->data();
    return data.typeId() == QMetaType::Int && data.toInt() == 0;
}

void Reset(int actionId)
{
    if (QAction *action = GetAction(actionId)) {
        action->setData(QVariant());
        action->setWhatsThis(QString());
    }
}

void SetError(int actionId, const QString &message, const QString &detail)
{
    QAction *action = GetAction(actionId);
    if (!action)
        return;
    const bool withDetail = GetArgs(actionId).size() > 1 && !detail.isEmpty();
    action->setWhatsThis(withDetail ? message + QLatin1String(": ") + detail : message);
    GetRegistry().runErrors.insert(actionId, action->whatsThis());
    // The caller of Perform sees only the result: a failure must read as one.
    qint64 &result = GetRegistry().results[actionId];
    if (result >= 0)
        result = RESULT_FAILED;
}

QString GetError(int actionId)
{
    const QAction *action = GetAction(actionId);
    return action ? action->whatsThis() : QString();
}

QString GetLastRunError(int actionId)
{
    return GetRegistry().runErrors.value(actionId);
}

void SetResult(int actionId, qint64 value)
{
    if (value >= 0 && !GetError(actionId).isEmpty())
        value = RESULT_FAILED;
    GetRegistry().results.insert(actionId, value);
}

qint64 GetResult(int actionId)
{
    return GetRegistry().results.value(actionId, 0);
}

bool HasResult(int actionId)
{
    return GetRegistry().results.contains(actionId);
}

bool IsEnabled(int actionId, bool gui)
{
    const QAction *action = GetAction(actionId);
    if (!action)
        return false;
    return gui ? action->isEnabled() : action->property(kCommandEnabled).toBool();
}

void SetEnabled(int actionId, bool forCommands, bool inGui)
{
    SetEnabled(GetAction(actionId), forCommands, inGui);
}

void SetEnabled(QAction *action, bool forCommands, bool inGui)
{
    if (!action)
        return;
    SetCommandMark(action, forCommands);
    action->setEnabled(inGui);
}

void SetVisible(int actionId, bool visible)
{
    if (QAction *action = GetAction(actionId))
        action->setVisible(visible);
}

int Trigger(int actionId)
{
    if (static_cast<unsigned>(actionId) >= static_cast<unsigned>(GUI_ACTION_COUNT) || !InGuiThread("Trigger"))
        return -1;
    if (!IsEnabled(actionId, false)) {
        const NOTICE_HANDLER notice = GetRegistry().notice ? GetRegistry().notice : DefaultNotice;
        notice(GetCommandName(actionId) + QLatin1String(": Command disabled"));
        return -1;
    }
    // A handler that fails without storing a result must not be reported
    // with the result or the error of an earlier run.
    QAction *action = GetAction(actionId);
    GetRegistry().results.remove(actionId);
    GetRegistry().runErrors.remove(actionId);
    action->setWhatsThis(QString());
    RunTriggeredSlots(action);
    return 0;
}

qint64 Perform(int actionId, const QVariant &v0, const QVariant &v1, const QVariant &v2, const QVariant &v3,
               const QVariant &v4, const QVariant &v5, const QVariant &v6, const QVariant &v7)
{
    if (static_cast<unsigned>(actionId) >= static_cast<unsigned>(GUI_ACTION_COUNT))
        return RESULT_FAILED;
    const QStringList args = ValidTexts({&v0, &v1, &v2, &v3, &v4, &v5, &v6, &v7});
    if (!args.isEmpty())
        SetArgList(actionId, args);
    const int rc = Trigger(actionId);
    // A run leaves no arguments behind, also where no console resets them:
    // the next Perform without values must not run with this run's list.
    if (QAction *action = GetAction(actionId))
        action->setData(QVariant());
    return rc < 0 ? RESULT_FAILED : GetResult(actionId);
}

QList<qint64> PerformList(const QList<int> &actionIds)
{
    QList<qint64> results;
    for (int id : actionIds) {
        if (IsEnabled(id, false))
            results.append(Perform(id));
    }
    return results;
}

void SetNoticeHandler(NOTICE_HANDLER handler)
{
    GetRegistry().notice = handler;
}

} // namespace GuiAction
