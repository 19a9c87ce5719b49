// The script functions of the named commands: arguments to texts, then the command's action.
#include "script/ScriptApi.h"

#include "script/Command.h"
#include "script/GuiAction.h"
#include "script/VScript.h"

#include <array>
#include <utility>

namespace {

enum ParamKind { PARAM_TEXT, PARAM_INT, PARAM_UNSIGNED, PARAM_BYTE };

ParamKind KindOf(const QString &declaration)
{
    if (declaration.contains(QLatin1String("char")) && declaration.contains(QLatin1Char('*')))
        return PARAM_TEXT;
    if (declaration.startsWith(QLatin1String("unsigned char")))
        return PARAM_BYTE;
    return declaration.startsWith(QLatin1String("unsigned")) ? PARAM_UNSIGNED : PARAM_INT;
}

// The handler's argument texts of one call; false when a text parameter
// does not address a string literal of the script (logged by the check).
bool ToArgs(int actionId, const I64 *values, U32 count, QStringList *args)
{
    const QStringList declarations = Command::SplitArgs(GuiAction::GetPrototype(actionId));
    for (U32 i = 0; i < count && i < static_cast<U32>(declarations.size()); ++i) {
        switch (KindOf(declarations[static_cast<int>(i)])) {
        case PARAM_TEXT: {
            const char *text = VScript::GetStringParam(values[i]);
            if (!text)
                return false;
            args->append(QString::fromUtf8(text));
            break;
        }
        case PARAM_INT:
            args->append(QString::number(static_cast<I32>(values[i])));
            break;
        case PARAM_UNSIGNED:
            args->append(QStringLiteral("0x") + QString::number(static_cast<U32>(values[i]), 16).toUpper());
            break;
        case PARAM_BYTE:
            args->append(QStringLiteral("0x") + QString::number(static_cast<U8>(values[i]), 16).toUpper());
            break;
        }
    }
    return true;
}

int Perform(int actionId, const I64 *values, U32 count)
{
    QStringList args;
    if (!ToArgs(actionId, values, count, &args))
        return -1;
    // An earlier run's arguments must not reach a handler called without any.
    GuiAction::Reset(actionId);
    if (!args.isEmpty())
        GuiAction::SetArgList(actionId, args);
    if (GuiAction::Trigger(actionId) < 0)
        return -1;
    return static_cast<int>(GuiAction::GetResult(actionId));
}

template <int Id>
int Entry(SCRIPT_CONTEXT *, const I64 *values, U32 count)
{
    return Perform(Id, values, count);
}

template <size_t... Ids>
constexpr std::array<SCRIPT_NATIVE, sizeof...(Ids)> MakeEntries(std::index_sequence<Ids...>)
{
    return {{&Entry<static_cast<int>(Ids)>...}};
}

constexpr auto kEntries = MakeEntries(std::make_index_sequence<GUI_ACTION_COUNT>());

} // namespace

namespace ScriptApi {

SCRIPT_NATIVE GetEntry(int actionId)
{
    if (actionId < 0 || actionId >= GUI_ACTION_COUNT)
        return nullptr;
    return kEntries[static_cast<size_t>(actionId)];
}

} // namespace ScriptApi
