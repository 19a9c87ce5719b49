// The semihosting handler: host services that the target program asks for.
#pragma once

#include "foundation/Types.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>

class CDevice;

// Serves the target's semihosting requests by the ARM operation numbers: it
// reads the parameter block from target memory, works on host files or the
// console (the terminal window shows PrintDebug and PrintError and answers
// InputRequestStarted) and gives the halt handling the result code for the
// target. Host files are confined to a root folder (the target is outside
// input); removing, renaming, temporary names and host commands are declined.
// Thread: PerformOperation and SetInputText in the device thread (they call
// the probe library directly), the flags and the root from any thread; the
// signals reach GUI receivers queued. Owner: the device object.
class CSemiHost : public QObject {
    Q_OBJECT
public:
    // PerformOperation's results besides the body's own (0, or -1 when it
    // failed before doing anything).
    enum PERFORM_RESULT : int {
        SH_NOT_CONNECTED = -1,
        SH_DONE = 0,
        SH_PENDING = 1,       // waiting for console input (or an unknown exit status)
        SH_UNSUPPORTED = 2,
        SH_DISABLED = 3,
    };
    // Operation numbers of the target's requests (ARM semihosting).
    enum OPCODES : U32 {
        SYS_OPEN = 0x01, SYS_CLOSE = 0x02, SYS_WRITEC = 0x03, SYS_WRITE0 = 0x04, SYS_WRITE = 0x05,
        SYS_READ = 0x06, SYS_READC = 0x07, SYS_ISERROR = 0x08, SYS_ISTTY = 0x09, SYS_SEEK = 0x0A,
        SYS_FLEN = 0x0C, SYS_TMPNAM = 0x0D, SYS_REMOVE = 0x0E, SYS_RENAME = 0x0F, SYS_CLOCK = 0x10,
        SYS_TIME = 0x11, SYS_SYSTEM = 0x12, SYS_ERRNO = 0x13, SYS_GET_CMDLINE = 0x15, SYS_HEAPINFO = 0x16,
        SYS_RESERVED_23 = 0x17, SYS_EXIT = 0x18, SYS_ELAPSED = 0x30, SYS_TICKFREQ = 0x31,
    };
    // Handles of the console: ":tt" opens as -256; 1 is the console too.
    static constexpr int CONSOLE_HANDLE = -256;
    // Host files a target may hold open at once: a program that opens without
    // closing must not use up the debugger's own descriptors. One more open
    // fails with EMFILE, as the C library's own limit would.
    static constexpr size_t MAX_OPEN_FILES = 64;
    static constexpr int CONSOLE_HANDLE_STDOUT = 1;
    // Exit reasons of SYS_EXIT.
    static constexpr U32 EXIT_APPLICATION = 0x20026;
    static constexpr U32 EXIT_RUNTIME_ERROR = 0x20023;

    explicit CSemiHost(CDevice &dev);
    // Closes every open file.
    ~CSemiHost() override;

    // The folder that SYS_OPEN names are relative to and confined to. Thread: any.
    void SetRootPath(const QString &path);
    QString RootPath() const;

    // 0 normally; -1 for a null buffer or size 0 ("?" then, when it fits).
    static int PrintOperationName(U32 opcode, char *buffer, U32 size);

    // Serves one request: PERFORM_RESULT or the body's value; result gets
    // the code for the target. Thread: device.
    int PerformOperation(U32 opcode, U64 operandAddr, U64 pc, U32 &result);
    // Answers a waiting console read with the text: the character code (0-255)
    // for SYS_READC, else the code for the target (the bytes not delivered);
    // -1 when not connected, nothing is awaited or the text is empty. Thread: device.
    int SetInputText(const QByteArray &text);
    // Drops the waiting request (the target is not completed) and reports
    // the cancel; nothing when no request waits.
    void CancelOperation();
    // The target was reset or connected: the clock of SYS_CLOCK starts
    // again, and the files and a waiting console read of the program that
    // ran are dropped (input must not land in the new program's memory).
    void RestartClock();
    // Tells the user that the target stopped at a request while semihosting is off.
    void ReportSwitchedOff(U32 opcode, U64 pc);

    // Requests whose notices (OperationStarted, the printed text,
    // OperationCompleted) the GUI thread has not taken yet; the device
    // serves a running target's next request only while few wait. Thread: any.
    int NoticesInFlight() const { return m_noticesInFlight.load(std::memory_order_acquire); }

    bool IsEnabled() const { return m_enabled; }
    bool IsAutoResuming() const { return m_autoResume; }
    bool IsInputInProgress() const { return m_inputCount > 0; }
    // Characters the waiting console read asks for; 0 when none.
    I32 InputCount() const { return m_inputCount; }

public slots:
    void SetEnabled(bool enabled);
    void SetAutoResume(bool autoResume);

signals:
    void OperationStarted(U32 opcode, U64 operandAddr, U64 pc);
    void OperationCompleted(U64 result);
    void OperationCanceled();
    void InputRequestStarted(U32 count);
    void PrintError(QString text);
    void PrintDebug(QString text);

private:
    // Operation bodies: 0, or -1 when they failed before doing anything.
    int SysOpen(U64 addr, U32 &result);
    int SysClose(U64 addr, U32 &result);
    int SysWriteC(U64 addr, U32 &result);
    int SysWrite0(U64 addr, U32 &result);
    int SysWrite(U64 addr, U32 &result);
    int SysRead(U64 addr, U32 &result);
    int SysReadC(U64 addr, U32 &result);
    int SysIsTty(U64 addr, U32 &result);
    int SysSeek(U64 addr, U32 &result);
    int SysFlen(U64 addr, U32 &result);
    int SysClock(U64 addr, U32 &result);
    int SysTime(U64 addr, U32 &result);
    int SysErrno(U64 addr, U32 &result);
    int SysGetCmdLine(U64 addr, U32 &result);
    int SysHeapInfo(U64 addr, U32 &result);
    int SysExit(U64 addr, U32 &result);
    int Decline(const char *text, bool debugText, U32 &result);
    // The block {handle, buffer, length} of a read or write.
    struct TRANSFER {
        I32 handle = 0;
        U32 buffer = 0;
        I32 length = 0;
        int fd = -1;   // host descriptor; -1 for the console
    };
    // Reads and checks it: 1 go on, 0 answered already (nothing to move or
    // a bad handle, result set), -1 the block could not be read.
    int TransferBlock(U64 addr, const char *unreadable, const char *badHandle, TRANSFER *t, U32 &result);

    // Target memory through the probe library; false unless all of it was transferred.
    static bool ReadWords(U64 addr, U32 count, U32 *words);
    static bool ReadBytes(U64 addr, U32 count, U8 *bytes);
    static bool WriteBytes(U64 addr, U32 count, const U8 *bytes);
    static bool WriteWord(U64 addr, U32 value);

    size_t OpenFileCount() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_files.size();
    }
    static bool IsConsole(I32 handle) { return handle == CONSOLE_HANDLE || handle == CONSOLE_HANDLE_STDOUT; }
    // Host descriptor of a file handle; -1 when the handle is not open.
    int FileOf(I32 handle);
    void SetBadHandle() { m_errno = 9; }
    void StartInput(U32 inputAddr, I32 count);
    void ClearPending();
    void CloseAll();

    CDevice &m_dev;
    // Guards the file table and the root: the device thread serves requests
    // while the GUI may set the root or close the handler.
    mutable std::mutex m_lock;
    std::map<I32, int> m_files;    // handle -> host descriptor
    I32 m_nextHandle = 3;          // handles count up from 3: never 1, never confused with stdio
    QString m_root;
    int m_errno = 0;               // what SYS_ERRNO answers: the last failure's host error number
    QElapsedTimer m_clock;         // SYS_CLOCK counts from the target's start

    // The pending request (cleared when it completes, is cancelled, or
    // returns anything but SH_PENDING): PC, opcode, parameter, input buffer
    // (-1 for a single character) and the characters awaited.
    std::atomic<U64> m_pendingPC{0};
    std::atomic<U32> m_pendingOp{0};
    std::atomic<U64> m_pendingParam{0};
    std::atomic<U32> m_inputAddr{0};
    std::atomic<I32> m_inputCount{0};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_autoResume{false};
    std::atomic<int> m_noticesInFlight{0};
};
