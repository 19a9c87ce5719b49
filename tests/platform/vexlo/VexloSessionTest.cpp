// Tests of the simulated probe's session calls, device table, commands and faults.
#include "TestTarget.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SmallDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the simulated probe through its public calls and checks return codes, answer texts and
// side effects. The probe's state belongs to the process, not to a test object, so the fixture
// clears any injected fault and closes the session after each of its tests. Tests start a session
// with TestTarget::Connect, or with VEXLOARM_Open where opening itself is under test; some stay
// unconnected on purpose. The helpers send commands, talk to the probe's web panel over a raw
// socket and look at the process's mapped libraries. The last test needs no probe: it feeds
// damaged files to the ELF reader.
class VexloSession : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT has left a test early, so a fault still armed
        // there does not reach the next test.
        VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        VEXLOARM_Close();
    }
};

// The whole answer of the loopback server at the port to one raw request;
// empty when nothing answers.
std::string HttpExchange(uint16_t port, const std::string &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::string();
    // Limits each wait in recv to five seconds. A server that neither answers nor closes then ends
    // the loop below with an error instead of hanging the test.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string answer;
    // MSG_NOSIGNAL turns a connection the peer has closed into a failed send; without it SIGPIPE
    // could end the whole test program. A partial send counts as a failure too and leaves the
    // answer empty.
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[4096];
        ssize_t n;
        // The answer ends where the server closes the connection; no Content-Length is read. A
        // timeout or a reset also ends it, keeping what has arrived so far.
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            answer.append(buf, size_t(n));
    }
    close(fd);
    return answer;
}

// Gives 0 when the entry point is absent, when its call fails or when no panel is running, so
// callers need one check for all three.
uint16_t WebPort()
{
    auto *web = reinterpret_cast<VEXLO_FUNC_WEBSERVER *>(VEXLO_GetpFunc(VEXLO_PFUNC_WEBSERVER));
    VEXLO_WEBSERVER_INFO wi = {sizeof wi, 0, 0};
    return web && web(&wi) == 0 ? wi.Port : 0;
}

// Whether the simulator engine's library is mapped in this process.
bool EngineLibraryMapped()
{
    bool mapped = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // The match is on part of the path, so a versioned file name or another directory is
            // found as well. The lambda captures nothing, as a C callback requires, and hands its
            // result back through the data pointer.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libunicorn"))
                *static_cast<bool *>(data) = true;
            // Zero tells dl_iterate_phdr to go on to the next object.
            return 0;
        },
        &mapped);
    return mapped;
}

// Taken before any test runs, whatever their order: what a program that
// links the probe library has mapped at its start.
const bool g_engineMappedAtStart = EngineLibraryMapped();

// The size passed on must not exceed the 2049 bytes of the local buffer, and a caller that wants
// the answer relies on the command writing a terminated text.
int Exec(const char *cmd, std::string *answer = nullptr, int size = 513)
{
    char buf[2049];
    // The fill makes an untouched buffer differ from an empty answer: a comparison with "" passes
    // because the command wrote the terminator, not because the buffer happened to start with
    // zero.
    memset(buf, 'x', sizeof buf);
    int rc = VEXLOARM_ExecCommand(cmd, buf, size);
    if (answer)
        *answer = buf;
    return rc;
}

TEST_F(VexloSession, DeviceTableRecords)
{
    // Index -1 with no record asks for the number of table entries. That count is also the first
    // index past the end, which is refused further down.
    const int count = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
    ASSERT_GT(count, 8);
    VEXLOARM_DEVICE_INFO info;
    // The caller states the record's size before the call; a size of 100 is refused below as too
    // short.
    info.SizeOfStruct = sizeof info;
    const int mk66 = VEXLOARM_DEVICE_GetIndex("MK66FN2M0XXX18");
    ASSERT_GE(mk66, 1);
    ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(mk66, &info));
    EXPECT_STREQ("MK66FN2M0XXX18", info.sName);
    EXPECT_EQ(VEXLO_CORE_CORTEX_M4, info.Core);
    EXPECT_GE(info.FlashSize, 512u * 1024);
    EXPECT_NE(nullptr, info.sManu);
    EXPECT_EQ(mk66, VEXLOARM_DEVICE_GetIndex("mk66fn2m0xxx18")) << "names compare without case";

    // Every real device runs the demo firmware's memory map and has a core
    // that selects a core plugin: ARM families 3, 6, 14, RISC-V family 19.
    bool sawHighRam = false;
    // Starts at 1 because a result below 1 from GetIndex means that no selectable device was
    // found.
    for (int i = 1; i < count; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(i, &info));
        // The family is the top byte of the core number. For example, 0x12345678 would give 0x12,
        // which is 18 and not among the accepted families.
        const uint32_t family = info.Core >> 24;
        EXPECT_TRUE(family == 3 || family == 6 || family == 14 || family == 19);
        EXPECT_EQ(0x08000000u, info.FlashAddr);
        EXPECT_GE(info.FlashSize, 512u * 1024);
        EXPECT_GE(info.RAMSize, 128u * 1024);
        // Looking the name up must lead back to the same index, so two entries with the same name
        // would fail here for one of them.
        EXPECT_EQ(i, VEXLOARM_DEVICE_GetIndex(info.sName));
        sawHighRam |= info.RAMAddr == 0x80000000u && family == 19;
    }
    EXPECT_TRUE(sawHighRam);
    info.SizeOfStruct = 100;
    EXPECT_EQ(-1, VEXLOARM_DEVICE_GetInfo(1, &info)) << "short record";
    // The right size is put back first, so that the next refusal is due to the index and not to
    // the record.
    info.SizeOfStruct = sizeof info;
    EXPECT_EQ(-1, VEXLOARM_DEVICE_GetInfo(count, &info));
    EXPECT_EQ(-1, VEXLOARM_DEVICE_GetInfo(1, nullptr));
    EXPECT_LT(VEXLOARM_DEVICE_GetIndex("Unspecified"), 1) << "the placeholder is not selectable";
    EXPECT_LT(VEXLOARM_DEVICE_GetIndex("NoSuchDevice"), 1);
    EXPECT_LT(VEXLOARM_DEVICE_GetIndex(nullptr), 1);
}

TEST_F(VexloSession, CoreNames)
{
    struct Case { uint32_t core; const char *name; };
    const Case kCases[] = {
        {VEXLO_CORE_CORTEX_M0, "Cortex-M0"}, {VEXLO_CORE_CORTEX_M3, "Cortex-M3"},
        {VEXLO_CORE_CORTEX_M4, "Cortex-M4"}, {VEXLO_CORE_CORTEX_M7, "Cortex-M7"},
        {VEXLO_CORE_CORTEX_M33, "Cortex-M33"}, {VEXLO_CORE_RV32, "RV32IMAC"}, {0x12345678, "Unknown"},
    };
    for (const Case &c : kCases) {
        char buf[33];
        VEXLOARM_Core2CoreName(c.core, buf, sizeof buf);
        EXPECT_STREQ(c.name, buf);
    }
    // Four bytes hold three characters and the terminator, hence "Cor".
    char tiny[4];
    VEXLOARM_Core2CoreName(VEXLO_CORE_CORTEX_M33, tiny, sizeof tiny);
    EXPECT_STREQ("Cor", tiny) << "the text is cut to the buffer";
}

TEST_F(VexloSession, InformationAndEntryPoints)
{
    EXPECT_GE(VEXLOARM_GetDLLVersion(), 62102u);
    char fw[256];
    VEXLOARM_GetFirmwareString(fw, sizeof fw);
    EXPECT_NE(nullptr, strstr(fw, "compiled"));
    EXPECT_EQ(1, VEXLOARM_SelectIP("", 0));
    EXPECT_NE(1, VEXLOARM_SelectIP("localhost", 0));
    EXPECT_GE(VEXLOARM_SelectUSB(0), 0);
    EXPECT_LT(VEXLOARM_EMU_SelectByUSBSN(12345), 0);
    // Asks the probe for its own serial number, so the test does not depend on a fixed one.
    EXPECT_GE(VEXLOARM_EMU_SelectByUSBSN(VEXLOARM_GetSN()), 0);

    auto *bma = reinterpret_cast<VEXLO_FUNC_BMA *>(VEXLO_GetpFunc(VEXLO_PFUNC_BMA));
    auto *endian = reinterpret_cast<VEXLO_FUNC_ENDIAN *>(VEXLO_GetpFunc(VEXLO_PFUNC_ENDIAN));
    auto *web = reinterpret_cast<VEXLO_FUNC_WEBSERVER *>(VEXLO_GetpFunc(VEXLO_PFUNC_WEBSERVER));
    // Must be an ASSERT: the pointers are called below, and an EXPECT would carry on into a null
    // call.
    ASSERT_TRUE(bma && endian && web);
    EXPECT_EQ(nullptr, VEXLO_GetpFunc(11));
    EXPECT_NE(0, bma());
    // A probe without background memory access, for the engine's halt-around-access path.
    EXPECT_EQ(0, Exec("SimFault NoBackgroundAccess"));
    EXPECT_EQ(0, bma());
    // The fault holds until it is cleared; the check after this line shows that background access
    // is back.
    EXPECT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0));
    EXPECT_NE(0, bma());
    EXPECT_LT(endian(), 0) << "not connected: keep the configured endianness";
    VEXLO_WEBSERVER_INFO wi = {sizeof wi, 0, 0};
    EXPECT_EQ(0, web(&wi));
    EXPECT_EQ(0, wi.Port) << "no panel while the probe is closed";
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    EXPECT_EQ(0, web(&wi));
    EXPECT_NE(0, wi.Port);
    EXPECT_EQ(0, endian()) << "little-endian data and instructions";
    EXPECT_EQ(-1, VEXLOARM_SetEndian(1));
    VEXLOARM_SetSpeed(65535);
    EXPECT_EQ(65535u, VEXLOARM_GetSpeed());
}

TEST_F(VexloSession, WebPanelServesItsStatusPageOnLoopbackOnly)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-RV32"));
    const uint16_t port = WebPort();
    ASSERT_NE(0, port);
    struct Case { const char *name; std::string request; const char *status; const char *body; };
    // An empty status marks a request that must get no answer at all. The oversized one is 8005
    // bytes long and has no line end.
    const Case kCases[] = {
        {"the page names the connected device", "GET / HTTP/1.0\r\n\r\n", "200 OK", "SIM-RV32 (RV32IMAC)"},
        {"index alias", "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", "200 OK", "serial number 801000001"},
        {"other paths are not served", "GET /../etc/passwd HTTP/1.0\r\n\r\n", "404", "Not found"},
        {"only GET", "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "405", "Only GET"},
        {"an oversized request is dropped", "GET /" + std::string(8000, 'a'), "", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string answer = HttpExchange(port, c.request);
        if (!*c.status) {
            EXPECT_EQ("", answer);
            continue;
        }
        // Position 0 means that the answer begins with the status line. It says HTTP/1.0 even for
        // the request made with HTTP/1.1.
        EXPECT_EQ(0u, answer.find(std::string("HTTP/1.0 ") + c.status)) << answer;
        EXPECT_NE(std::string::npos, answer.find(c.body)) << answer;
    }
    VEXLOARM_Close();
    EXPECT_EQ(0, WebPort());
    // Uses the port saved earlier, since WebPort gives 0 once the probe is closed.
    EXPECT_EQ("", HttpExchange(port, "GET / HTTP/1.0\r\n\r\n")) << "closing the probe ends the panel";
}

TEST_F(VexloSession, CallsFailWithoutConnection)
{
    // The calls report failure in different ways, so each check follows its own call: ReadMemU8
    // returns 0 items and sets the status byte to 1, ReadMemEx returns a negative number, SetBPEx
    // returns 0, and Halt, Reset and Step return something other than 0.
    uint8_t b = 0, st = 0;
    EXPECT_LT(VEXLOARM_IsHalted(), 0);
    EXPECT_NE(0, VEXLOARM_Halt());
    EXPECT_NE(0, VEXLOARM_Reset());
    EXPECT_NE(0, VEXLOARM_Step());
    EXPECT_EQ(0, VEXLOARM_ReadMemU8(0x20000000, 1, &b, &st));
    EXPECT_EQ(1, st);
    EXPECT_LT(VEXLOARM_ReadMemEx(0x20000000, 1, &b, 0), 0);
    EXPECT_NE(0, VEXLOARM_WriteU8(0x20000000, 1));
    EXPECT_EQ(0, VEXLOARM_SetBPEx(0x08000000, VEXLO_BP_TYPE_ANY));
    uint64_t v;
    EXPECT_EQ(-1, VEXLO_PRIV_ReadReg(0, &v));
    EXPECT_EQ(0, VEXLO_PRIV_GetNumRegs());
    EXPECT_NE(0, VEXLOARM_Connect()) << "connect before open";
}

// The engine's library costs a program start tens of thousands of symbol
// relocations: it comes with the first target made, and that target runs.
TEST_F(VexloSession, TheEngineLibraryComesWithTheFirstTarget)
{
    EXPECT_FALSE(g_engineMappedAtStart) << "the probe library brought the engine's library at the start";
    // Open returns null on success and a non-null pointer on failure, the reverse of what a
    // pointer result usually suggests.
    ASSERT_EQ(nullptr, VEXLOARM_Open());
    // Compares with the state at program start, so a library mapped from the beginning fails the
    // first check and not this one as well. It relies on no earlier target in the same process
    // having left the library mapped.
    EXPECT_EQ(g_engineMappedAtStart, EngineLibraryMapped()) << "opening the probe makes no target yet";
    VEXLOARM_Close();
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    EXPECT_TRUE(EngineLibraryMapped());
    uint8_t bytes[4] = {};
    // In little-endian memory the lowest byte of 0x11223344 comes first, so bytes[0] must be 0x44;
    // a big-endian store would give 0x11.
    ASSERT_EQ(0, VEXLOARM_WriteU32(0x20000000, 0x11223344));
    ASSERT_GE(VEXLOARM_ReadMemEx(0x20000000, 4, bytes, 0), 0);
    EXPECT_EQ(0x44, bytes[0]) << "the target made with the loaded library reads back what was written";
}

TEST_F(VexloSession, CommandGrammar)
{
    ASSERT_EQ(nullptr, VEXLOARM_Open());
    struct Case { const char *cmd; int rc; const char *answerPart; };
    // Case and spaces around the equals sign do not matter, but a value runs to the end of the
    // command, commas included. Search ranges need an address and a size, so a lone address is
    // refused. The last column is compared for refused commands; accepted ones must answer with an
    // empty text.
    const Case kCases[] = {
        {"device=SIM-CM4", 0, ""},
        {"device = MK66FN2M0XXX18 ", 0, ""},
        {"DEVICE=sim-rv32", 0, ""},
        {"device=SIM-CM4, device=SIM-RV32", -1, "\"SIM-CM4, device=SIM-RV32\""},  // value taken whole
        {"device=", -1, "device=<name>"},
        {"device SIM-CM4", -1, "device=<name>"},
        {"ScriptFile=/tmp/a b.script", 0, ""},
        {"HideDeviceSelection=1", 0, ""},
        {"HideDeviceSelection=2", -1, "=0|1"},
        {"SelectTraceSource=0", 0, ""},
        {"SetMBXSearchRanges 0x20000000 0x1000, 0x20002000 0x400", 0, ""},
        {"SetMBXSearchRanges 0x20000000", -1, "SetMBXSearchRanges"},
        {"SetMBXAddr 0x20000100", 0, ""},
        {"SetMBXAddr zz", -1, "SetMBXAddr"},
        {"ReadIntoTraceCache 0x8000000 0x100", 0, ""},
        {"TraceSampleAdjust TD = 2", 0, ""},
        {"FlashErase", -1, "Unknown command \"FlashErase\""},
        {"", -1, "Syntax"},
        {"=1", -1, "Syntax"},
        {"SimFault Nonsense", -1, "unknown fault"},
        {"SimFault DownloadError, 5", -1, "invalid argument"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.cmd);
        std::string answer;
        EXPECT_EQ(c.rc, Exec(c.cmd, &answer));
        if (c.rc == 0)
            EXPECT_EQ("", answer);
        else
            EXPECT_NE(std::string::npos, answer.find(c.answerPart)) << answer;
    }
    std::string cut;
    // Eight bytes leave room for the seven letters of "Unknown" and the terminator.
    EXPECT_EQ(-1, Exec("NoSuchCommand", &cut, 8));
    EXPECT_EQ("Unknown", cut) << "the answer is cut to the buffer";
    EXPECT_EQ(-1, VEXLOARM_ExecCommand(nullptr, nullptr, 0));
}

TEST_F(VexloSession, InjectedConnectionFaults)
{
    // A fault can be armed before the probe is open, which is what lets it hit the open itself.
    ASSERT_EQ(0, Exec("SimFault RefuseOpen"));
    EXPECT_NE(nullptr, VEXLOARM_Open());
    ASSERT_EQ(nullptr, VEXLOARM_Open()) << "refused once";
    // The number is how many connects are refused: two fail and the third succeeds.
    ASSERT_EQ(0, Exec("SimFault RefuseConnect, 2"));
    EXPECT_NE(0, VEXLOARM_Connect());
    EXPECT_NE(0, VEXLOARM_Connect());
    ASSERT_EQ(0, VEXLOARM_Connect());
    EXPECT_TRUE(VEXLOARM_IsConnected());
    EXPECT_EQ(1, VEXLOARM_IsHalted()) << "halted after the connect's reset";

    ASSERT_EQ(0, Exec("SimFault LoseConnection"));
    // A lost connection gives a negative result, distinct from the 1 of a halted core.
    EXPECT_LT(VEXLOARM_IsHalted(), 0);
    EXPECT_FALSE(VEXLOARM_IsConnected());
    uint32_t w;
    EXPECT_NE(0, VEXLOARM_ReadMem(0x20000000, 4, &w));
    VEXLOARM_Close();
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4")) << "a new session works again";
    EXPECT_EQ(1, VEXLOARM_IsHalted());
}

TEST_F(VexloSession, DownloadErrorCodes)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_LT(VEXLOARM_WriteMem(0x08000000, 4, data), 0) << "flash outside a download";
    EXPECT_EQ(-1, VEXLOARM_WriteU32(0x08000010, 5));
    // Starts at 0 so that a read which stores nothing cannot pass for erased flash, which reads as
    // all ones.
    uint32_t w = 0;
    ASSERT_EQ(0, VEXLOARM_ReadMem(0x08000000, 4, &w));
    EXPECT_EQ(0xFFFFFFFFu, w) << "erased flash is unchanged";

    // Flash takes writes between BeginDownload and EndDownload; the same write was refused above.
    // WriteMem returns the number of bytes, here 4.
    ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
    EXPECT_EQ(4, VEXLOARM_WriteMem(0x08000000, 4, data));
    EXPECT_EQ(0, VEXLOARM_EndDownload());
    ASSERT_EQ(0, VEXLOARM_ReadMem(0x08000000, 4, &w));
    EXPECT_EQ(0x04030201u, w);

    // The last code is a bare number, which shows that a negative code is handed through as given.
    const int kCodes[] = {VEXLO_DL_ERR_UNSPECIFIED, VEXLO_DL_ERR_PROGRAM, VEXLO_DL_ERR_VERIFY,
                          VEXLO_DL_ERR_RANGE, VEXLO_DL_ERR_CONNECTION, -100};
    for (int code : kCodes) {
        SCOPED_TRACE(code);
        ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, code));
        ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
        EXPECT_EQ(code, VEXLOARM_EndDownload());
        EXPECT_EQ(code, VEXLOARM_EndDownload()) << "a second EndDownload must not hide the error";
    }
    // A write that runs off the end of flash fails and fails the download.
    ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
    // The write starts at 0x0807FFFE and covers four bytes up to 0x08080001. Flash ends at
    // 0x0807FFFF, so two bytes fit and two do not.
    EXPECT_LT(VEXLOARM_WriteMem(0x08000000 + 512 * 1024 - 2, 4, data), 0);
    EXPECT_EQ(VEXLO_DL_ERR_RANGE, VEXLOARM_EndDownload());
    ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
    EXPECT_EQ(0, VEXLOARM_EndDownload()) << "the next download starts clean";
    // Zero is what EndDownload returns for success, so it is refused as an error code.
    EXPECT_EQ(-1, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, 0));
}

TEST_F(VexloSession, OutputHandlers)
{
    // The handler is a plain function pointer, so its lambda cannot capture and needs a static to
    // write to. The static also outlives an early return that leaves the handler set, and is
    // cleared because it keeps its text if the test is repeated.
    static std::string s_errors;
    s_errors.clear();
    VEXLOARM_SetErrorOutHandler([](const char *t) { s_errors += t; });
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    EXPECT_EQ(-1, VEXLOARM_WriteU32(0x08000000, 1));
    EXPECT_NE(std::string::npos, s_errors.find("0x08000000")) << s_errors;
    VEXLOARM_SetErrorOutHandler(nullptr);
}

// A download that runs past the end of flash, written in many pieces as the
// device writes it: one error line when the download ends, with the range
// outside the memory and the sizes of the device's memory.
TEST_F(VexloSession, ADownloadPastFlashIsToldOnce)
{
    // Keeps one element per handler call, so that the size of the vector counts the messages.
    static std::vector<std::string> s_errors;
    s_errors.clear();
    VEXLOARM_SetErrorOutHandler([](const char *t) { s_errors.emplace_back(t); });
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    const std::vector<uint8_t> piece(0x400, 0x5A);
    ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
    // Writes 576 pieces of 1 KB: the first 512 fill the flash up to 0x0807FFFF and the last 64
    // fall outside it, which gives the 65536 bytes from 0x08080000 in the expected message. Single
    // results are ignored because the outcome is judged at EndDownload.
    for (uint32_t addr = 0x08000000; addr < 0x08000000 + 512 * 1024 + 0x10000; addr += 0x400)
        (void)VEXLOARM_WriteMem(addr, uint32_t(piece.size()), piece.data());
    EXPECT_EQ(VEXLO_DL_ERR_RANGE, VEXLOARM_EndDownload());
    VEXLOARM_SetErrorOutHandler(nullptr);
    std::string all;
    for (const std::string &e : s_errors)
        all += e + "\n";
    // An ASSERT, because the checks below read element 0.
    ASSERT_EQ(1u, s_errors.size()) << all;
    EXPECT_NE(std::string::npos, s_errors[0].find("0x08080000..0x0808FFFF (65536 bytes) lies outside the memory of SIM-CM4"))
        << s_errors[0];
    EXPECT_NE(std::string::npos, s_errors[0].find("flash 0x08000000..0x0807FFFF, 512 KB")) << s_errors[0];
}

// The probe's log file is appended to, and only a regular file is taken: a
// named pipe is refused at once with the reason (the open used to wait for
// a reader for ever) and stays a pipe.
TEST_F(VexloSession, TheLogFileTakesOnlyARegularFile)
{
    static std::string s_errors;
    s_errors.clear();
    VEXLOARM_SetErrorOutHandler([](const char *t) { s_errors += std::string(t) + "\n"; });
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("probe.pipe"));
    ASSERT_TRUE(TestSupport::MakeFifo(fifo));
    {
        // The watch must exist before the log file is set, since an open that blocked would not
        // return to start it later.
        TestSupport::FifoWatch watch(fifo, 5000);
        VEXLOARM_SetLogFile(QFile::encodeName(fifo).constData());
        EXPECT_FALSE(watch.Blocked()) << "the open waited for a reader of the pipe";
    }
    EXPECT_TRUE(TestSupport::IsFifo(fifo));
    EXPECT_NE(std::string::npos, s_errors.find("not a regular file (a named pipe)")) << s_errors;

    const QString log = dir.filePath(QStringLiteral("probe.log"));
    {
        // The inner scope closes this file, so its text is on disk before the probe opens the same
        // path.
        QFile earlier(log);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier session\n");
    }
    VEXLOARM_SetLogFile(QFile::encodeName(log).constData());
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    EXPECT_EQ(-1, VEXLOARM_WriteU32(0x08000000, 1));   // logs an error
    // Ends logging before the file is read back and before the temporary directory is removed.
    VEXLOARM_SetLogFile(nullptr);
    VEXLOARM_SetErrorOutHandler(nullptr);
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The earlier text at the start proves that the log was appended to and not truncated.
    EXPECT_TRUE(bytes.startsWith("an earlier session\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("ERROR: Writing flash at 0x08000000")) << bytes.constData();
}

} // namespace

namespace {

// The tests' own ELF reader must refuse broken files, not read past them.
TEST(VexloTestElf, BrokenFilesAreRefused)
{
    if (!TestTarget::HaveSample("demo_cortexm_O0"))
        TAVIX_SKIP_MISSING() << "demo_cortexm_O0 was not built (no cross compiler)";
    TestElf good;
    // The undamaged file must load first; otherwise the refusals below could have a cause other
    // than the damage.
    ASSERT_EQ(0, good.Load(TestTarget::SamplePath("demo_cortexm_O0")));
    std::vector<uint8_t> file;
    {
        FILE *f = fopen(TestTarget::SamplePath("demo_cortexm_O0").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // An int, because EOF must stay distinct from a data byte of 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF)
            file.push_back(uint8_t(c));
        fclose(f);
    }
    struct Case { const char *name; size_t offset; uint32_t value; size_t keep; };
    // Each case overwrites four bytes at the offset and then cuts the file to the kept length,
    // where 0 means no cut. The two truncation cases write the ELF magic back unchanged, so that
    // the cut alone is at fault; 40 bytes is less than the 52 of a 32-bit ELF header. Offsets 28
    // and 32 hold the file positions of the program and section header tables. 0xFFFFFF00 lies so
    // near the 32-bit limit that adding 0x100 wraps to 0, so a bounds check done by a plain 32-bit
    // sum could be fooled.
    const Case kCases[] = {
        {"truncated header", 0, 0x464C457F, 40},
        {"bad magic", 0, 0x12345678, 0},
        {"program headers past the end", 28, 0xFFFFFF00, 0},
        {"section headers past the end", 32, 0xFFFFFF00, 0},
        {"truncated file", 0, 0x464C457F, 200},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Works on a fresh copy, so the damage of one case does not carry over into the next.
        std::vector<uint8_t> bad = file;
        memcpy(&bad[c.offset], &c.value, 4);
        if (c.keep)
            bad.resize(c.keep);
        TestElf elf;
        EXPECT_EQ(-1, elf.Parse(bad));
        EXPECT_FALSE(elf.Error().empty());
    }
}

} // namespace
