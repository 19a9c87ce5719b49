// CLocalScopeKeeper: the scope of the selected frame's function after each unwind, write and frame choice.
#include "ui/data/symbols/LocalScopeKeeper.h"

#include "ui/data/symbols/LocalsWindow.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"

#include <QTimer>

namespace {

// As the window's refresh after an unwind waits.
constexpr int kRefreshDelayMs = 10;

} // namespace

CLocalScopeKeeper::CLocalScopeKeeper(QObject *pParent)
    : QObject(pParent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kRefreshDelayMs);
    connect(m_timer, &QTimer::timeout, this, &CLocalScopeKeeper::OnTimeout);
    CCallStack *stack = CCallStack::_GetSingleton();
    const auto chosen = [](int Index) {
        if (!CLocalsWindow::Existing())
            SetScopeOfFrame(Index);
    };
    connect(stack, &CCallStack::EvalFrameDone, this, chosen);
    connect(stack, &CCallStack::EvalFrameFailed, this, chosen);
    connect(stack, &CCallStack::UnwindComplete, this, &CLocalScopeKeeper::ScopeSoon);
}

void CLocalScopeKeeper::SetScopeOfFrame(int Index)
{
    if (Index < 0)
        return;
    const CCallFrame &frame = CCallStack::GetFrame(0, Index);
    if (!frame.Func || !frame.IsPCValid())
        return;
    // A caller's locals are those at its call (return address - 1); a PC in
    // code inlined into the frame's function has that function's scope,
    // found from its entry.
    const U32 pc = U32(frame.SymLookupPC());
    const bool inlinedAtPc = ElfApi::GetFuncAtAddr(pc, false) != frame.Func;
    const I64 entry = inlinedAtPc ? ElfApi::GetSymAddr(frame.Func) : -1;
    ElfApi::SetScopeFunc(entry >= 0 ? U32(entry) : pc);
}

void CLocalScopeKeeper::OnDeviceWriteAccess()
{
    ScopeSoon();
}

void CLocalScopeKeeper::ScopeSoon()
{
    if (CLocalsWindow::Existing())
        return;
    m_timer->stop();
    m_timer->start();
}

void CLocalScopeKeeper::OnTimeout()
{
    if (CLocalsWindow::Existing())
        return;
    const CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsHalted())
        return;
    // Halted but its events held back (a command's own stops): asked again.
    if (!dev->AreHaltEventsEnabled()) {
        m_timer->start();
        return;
    }
    SetScopeOfFrame(int(CCallStack::_GetSingleton()->GetSelectedFrame()));
}
