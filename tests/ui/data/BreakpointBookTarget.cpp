// The breakpoint bookkeeping over the whole engine on the simulated target, with a recording host.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/device/DeviceTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"

#include <cstring>

int CRecordingBookHost::ExecScriptFunction(const QString &name)
{
    calls << QStringLiteral("script ") + name;
    return 0;
}

void CRecordingBookHost::ShowMessageBox(const QString &title, const QString &text)
{
    calls << QStringLiteral("box ") + title + QStringLiteral(": ") + text;
}

void CRecordingBookHost::OnDeviceEvalBPCondition(U32 addr)
{
    ++evaluations;
    m_book.OnDeviceEvalBPCondition(addr);
}

std::string CBookTarget::Start(const TestSupport::SampleFirmware &fw)
{
    const std::string why = m_t.Start(fw);
    if (!why.empty())
        return why;
    m_book = std::make_unique<CBreakpointBook>(&m_t.Dev());
    m_host = std::make_unique<CRecordingBookHost>(*m_book);
    m_book->SetHost(m_host.get());
    return {};
}

void CBookTarget::Settle()
{
    for (int type : {JT_SET_BP, JT_SET_BPS, JT_CLEAR_BP, JT_CLEAR_BPS, JT_CLEAR_ALL_BPS, JT_RESET_BPS})
        EXPECT_GT(Dev().WaitForJob(type, true, 10000), 0) << "breakpoint job " << type << " did not end";
    DeviceTest::DrainEvents();
    m_book->SyncItems();
}

U32 CBookTarget::FileIndex(const char *name)
{
    for (const QString &path : ElfApi::GetSrcFilePaths()) {
        if (path.endsWith(QLatin1Char('/') + QLatin1String(name)))
            return ElfApi::GetSrcFileIndex(path);
    }
    return 0xFFFFFFFFu;
}

int CBookTarget::LineWithAddrs(U32 file, int minAddrs, int fromLine)
{
    for (int line = fromLine; line < 400; ++line) {
        if (m_book->GetBPAddrsAtSrcLoc(CSrcLoc(file, line, 0)).size() >= minAddrs)
            return line;
    }
    return 0;
}

U64 CBookTarget::ContinueToHalt(int timeoutMs)
{
    m_t.Rec().Clear();
    if (Dev().ScheduleContinue(GO_USER) != 0)
        return 0;
    if (!DeviceTest::WaitForLine(m_t.Rec(), QStringLiteral("OnDeviceHaltDone"), timeoutMs))
        return 0;
    return Dev().GetPC();
}

U32 CBookTarget::ReadU32(U32 addr)
{
    ELF_SYM_LOC loc;
    std::memset(&loc, 0, sizeof loc);
    loc.kind = SYM_LOC_MEM;
    loc.address = addr;
    U8 bytes[4] = {};
    EXPECT_EQ(0, Dev().ReadLocDirect(loc, 4, bytes)) << "read at " << addr;
    U32 v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

U32 CBookTarget::GlobalAddr(const char *name)
{
    bool ok = false;
    const I64 a = CExpression::EvaluateText(QString::fromLatin1(name)).GetAddress(&ok);
    return ok && a > 0 ? U32(a) : 0;
}

int CBookTarget::DeviceCount()
{
    return Dev().GetBPCount();
}

void CBookTarget::DrainEvents()
{
    DeviceTest::DrainEvents();
}
