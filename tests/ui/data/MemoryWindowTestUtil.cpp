// Memory window tests' session on the simulated target, and the reference tools they compare with.
#include "tests/ui/data/MemoryWindowTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "platform/vexlo/Vexlo.h"
#include "foundation/SettingsStore.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TextEdit.h"

#include "tests/support/EventPump.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace TestSupport {

// The order matters: the window goes while the engine it was built on still exists, and the engine
// is stopped before it is destroyed. The fault and the message handler are process-wide, so both
// are put back to their defaults for the next test.
CMemoryWindowSession::~CMemoryWindowSession()
{
    m_host.reset();
    (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
    ElfApi::Deinit();
    if (m_engine)
        m_engine->Stop();
    m_engine.reset();
    qInstallMessageHandler(nullptr);
}

// Returns an empty string on success and otherwise the reason for the failure. m_window is set
// only near the end, so the other window helpers may be used only after a successful start.
QString CMemoryWindowSession::Start(const SampleFirmware &fw, const QSize &hostSize, bool noBackgroundAccess)
{
    if (noBackgroundAccess)
        (void)VEXLO_SIM_InjectFault(VEXLO_FAULT_NO_BACKGROUND_ACCESS, 0);
    m_elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    m_engine = std::make_unique<CEngine>();
    // What an earlier test's window stored (item size, history) starts each test afresh.
    CSettingsStore::Clear();
    const QString error = StartSession(m_engine->Device(), fw);
    if (!error.isEmpty())
        return error;
    if (ElfApi::Init(m_elf) != ElfApi::ELF_API_OK)
        return QStringLiteral("the program database did not load ") + m_elf;
    m_host = std::make_unique<CTestHostWindow>();
    m_host->setGeometry(40, 40, hostSize.width(), hostSize.height());
    m_window = static_cast<CMemoryWindow *>(m_host->AddDocked(
        QStringLiteral("Memory Content1"), Qt::BottomDockWidgetArea,
        [](CDockWindow *dock) -> CWindow * { return new CMemoryWindow(dock); }));
    m_host->show();
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        return QStringLiteral("the host window was not shown");
    // The tests index lines such as VisibleLines - 2 and compare whole rows, so the session counts
    // as ready only once the layout has real dimensions.
    if (!PumpUntil([this] { return m_window->Content().VisibleLines > 2 && m_window->Content().Layout.BytesPerLine >= 16; }))
        return QStringLiteral("the memory window got no lines");
    return QString();
}

QWidget *CMemoryWindowSession::Editor() const
{
    return m_window->Form().textEditor;
}

QWidget *CMemoryWindowSession::Viewport() const
{
    return m_window->Form().textEditor->viewport();
}

// Enters the text by way of the box's Return key, as a user would, and does not wait for the read;
// callers follow up with WaitShown.
void CMemoryWindowSession::Go(const QString &text)
{
    QLineEdit *edit = m_window->Form().addressBox->lineEdit();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Pumps events until no read or scroll is outstanding and each byte of the view has a final
// status. An unreadable byte counts as final, so a view full of placeholders also ends the wait.
bool CMemoryWindowSession::WaitShown(int timeoutMs)
{
    return PumpUntil(
        [this] {
            const CMemoryContent &c = m_window->Content();
            if (m_window->IsReadPending() || !c.HasView() || c.PendingScroll != 0)
                return false;
            for (U32 i = 0; i < c.View.Length; ++i)
                if (c.View.Status[i] == MEM_BYTE_UNKNOWN || c.View.Status[i] == MEM_BYTE_REQUESTED)
                    return false;
            return true;
        },
        timeoutMs);
}

QStringList CMemoryWindowSession::Lines() const
{
    const CMemoryContent &c = m_window->Content();
    QStringList lines;
    char buf[CMemoryLayout::LINE_BUFFER_SIZE];
    // FormatLine's result is used as the text length, so the buffer needs no terminator.
    for (int l = 0; l < c.VisibleLines; ++l)
        lines << QString::fromLatin1(buf, c.Layout.FormatLine(buf, int(sizeof buf), l, c.View));
    return lines;
}

// Cuts the hex part out of the formatted line, leaving out address and text column. The number of
// items follows the item size: 16 bytes give 16 items at size 1 and 4 at size 4. A line out of
// range gives an empty list.
QStringList CMemoryWindowSession::Items(int line) const
{
    const CMemoryContent &c = m_window->Content();
    const QString text = Lines().value(line);
    return text.mid(CMemoryLayout::ADDR_COLUMNS, c.Layout.HexWidth()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Reads from the device and not from the window's content, one byte at a time. One failed byte
// makes the whole result empty, so callers check the size.
QByteArray CMemoryWindowSession::ReadTarget(U32 addr, U32 n)
{
    QByteArray out;
    for (U32 i = 0; i < n; ++i) {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_MEM;
        loc.address = addr + i;
        U8 byte = 0;
        if (Dev().ReadLocDirect(loc, 1, &byte) != 0)
            return QByteArray();
        out += char(byte);
    }
    return out;
}

// addr must be the plain instruction address, since it is compared with the PC; callers clear bit
// 0 of the symbol value first.
bool CMemoryWindowSession::RunTo(U32 addr)
{
    CDevice &dev = Dev();
    if (dev.ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY) != 0 || dev.WaitForJob(JT_SET_BP, true, 10000) <= 0)
        return false;
    if (dev.ScheduleContinue(GO_USER) != 0)
        return false;
    // Being halted is not enough: the core may still be at its old stop, or may have stopped
    // elsewhere.
    const bool halted = PumpUntil([&] { return dev.IsHalted() && dev.GetPC() == addr; });
    (void)dev.ScheduleClearBreakpoint(addr);
    (void)dev.WaitForJob(JT_CLEAR_BP, true, 10000);
    return halted && WaitShown();
}

QPoint CMemoryWindowSession::CellCenter(int line, int column) const
{
    return QPoint(m_window->GetMargin() + column * m_window->GetCharWidth() + m_window->GetCharWidth() / 2,
                  line * m_window->GetLineHeight() + m_window->GetLineHeight() / 2);
}

// --- Reference tools --------------------------------------------------------------------

namespace {

// A failed start, a timeout and a non-zero exit code all give an empty result, the same as a tool
// that printed nothing.
QByteArray Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

} // namespace

QByteArray ObjcopyBinary(const QString &elf)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("image.bin"));
    QProcess p;
    p.start(QStringLiteral("objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"), elf, out});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    // Declared after dir, so the file is closed before the temporary directory is removed.
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool NmSymbol(const QString &elf, const QString &name, U32 *addr, U32 *size)
{
    const QString text = QString::fromLocal8Bit(Run(QStringLiteral("nm"), {QStringLiteral("-S"), elf}));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // With -S, a sized symbol has four fields: value, size, type and name. Symbols without a
        // size have three and are passed over. The outputs are written only on a match.
        if (f.size() == 4 && f[3] == name) {
            *addr = f[0].toUInt(nullptr, 16);
            *size = f[1].toUInt(nullptr, 16);
            return true;
        }
    }
    return false;
}

QStringList XxdBytes(const QString &file, int lines)
{
    const QString text = QString::fromLocal8Bit(
        Run(QStringLiteral("xxd"), {QStringLiteral("-g1"), QStringLiteral("-c16"), QStringLiteral("-l"),
                                    QString::number(16 * lines), file}));
    QStringList bytes;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "00000000: 00 80 00 20 ...  text": the byte tokens after the offset.
        const QString hex = line.mid(10, 16 * 3);
        // Eight offset digits, a colon and a blank make 10 characters, and 16 bytes take 48 more.
        // Stopping there keeps the text column from being split into false tokens.
        bytes += hex.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return bytes;
}

} // namespace TestSupport
