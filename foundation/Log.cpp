// The one log sink of the program.
#include "Log.h"

#include "CommandLine.h"
#include "FileHelpers.h"

#include "platform/FileTarget.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const char *const CONSOLE_LOG_FIRST_LINE = "Tavix console log";

namespace {

// Guards the message buffer, the batch and the log files. Not recursive: a
// message raised from inside the sink (a Qt warning of QFile, say) is caught
// by the re-entry guard below instead of deadlocking.
std::mutex g_sinkMutex;
thread_local bool t_inSink = false;

char g_msg[LOG_MSG_MAX + 1];
QByteArray g_batch;
int g_batchSize = 0;  // 0 until the first log-file output
QFile *g_logFiles[2] = {nullptr, nullptr};
FILE *g_stdout = nullptr;  // null: the process's standard output

std::atomic<ILogConsole *> g_console{nullptr};
std::atomic<LOG_CALLBACK> g_loaderCallback{nullptr};

const char *LevelPrefix(MSG_INFO_FLAGS f)
{
    if (f & MSG_INFO)
        return " i  ";
    if (f & MSG_WARNING)
        return "[W] ";
    if (f & MSG_ERROR)
        return "[E] ";
    return "";
}

bool WantsStdout(MSG_INFO_FLAGS f) { return f & (MSG_OUT_STDOUT | MSG_OUT_ALL); }
bool WantsLogFile(MSG_INFO_FLAGS f) { return f & (MSG_OUT_LOGFILE | MSG_OUT_ALL); }
bool WantsConsole(MSG_INFO_FLAGS f) { return f & (MSG_OUT_CONSOLE | MSG_OUT_ALL); }

// Cuts a length back so that it does not split a UTF-8 sequence.
size_t Utf8Cut(const char *s, size_t n)
{
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Puts the prefix in front of the message buffer when the result still fits.
void InsertPrefix(const char *prefix, size_t &len)
{
    const size_t plen = std::strlen(prefix);
    if (plen == 0 || len + plen > LOG_MSG_MAX)
        return;
    std::memmove(g_msg + plen, g_msg, len + 1);
    std::memcpy(g_msg, prefix, plen);
    len += plen;
}

int BatchSizeFromOption()
{
    bool ok = false;
    const int n = CmdLineOptions.LogInterval.trimmed().toInt(&ok, 10);
    return ok && n >= 1 ? n : 512;
}

// A log file past this size is moved aside before the next batch.
constexpr qint64 kLogFileBound = 16000000;
// Kept when a full file cannot be moved aside.
constexpr qint64 kLogFileCutSize = 16000;

// Bounds the log file without losing what it holds: the full file becomes
// "<name>.1" (replacing the one moved there before) and writing goes on in
// an empty file of the old name. Cutting the file back to its start instead
// would lose the newest lines, those that say how the session ended. When
// the file cannot be moved, it is cut to its first 16,000 bytes so that it
// still never grows without bound.
void MoveFullLogAside(QFile *file)
{
    const QString name = file->fileName();
    const QString aside = name + QStringLiteral(".1");
    file->close();
    (void)QFile::remove(aside);   // none there is fine
    const bool moved = QFile::rename(name, aside);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Text | (moved ? QIODevice::Truncate : QIODevice::OpenModeFlag {})))
        return;
    if (!moved)
        file->resize(kLogFileCutSize);
}

// Writes the batch to log file 0 (skipped when the file is not open, so that
// QFile does not warn from inside the sink) and empties it.
void WriteBatch()
{
    QFile *file = g_logFiles[0];
    if (file && file->isOpen() && file->size() > kLogFileBound)
        MoveFullLogAside(file);
    if (file && file->isOpen()) {
        file->seek(file->size());
        file->write(g_batch);
        file->flush();
    }
    g_batch.clear();
}

void WriteStdout(const char *prefix, const char *text)
{
    FILE *out = g_stdout ? g_stdout : stdout;
    if (text[0] != 0 && std::strlen(prefix) + std::strlen(text) <= LOG_MSG_MAX)
        std::fputs(prefix, out);
    std::fputs(text, out);
    std::fputc('\n', out);
    std::fflush(out);
}

void WriteConsole(MSG_INFO_FLAGS f, const char *text)
{
    ILogConsole *console = g_console.load(std::memory_order_acquire);
    if (!console)
        return;
    const QString s = QString::fromUtf8(text);
    if ((f & MSG_ERROR) && !(f & (MSG_INFO | MSG_WARNING)))
        console->PrintError(s);
    else if (f & MSG_SRC_PROBE)
        console->Print(s, LOG_COLOUR_PROBE, 0);
    else
        console->Print(s, LOG_COLOUR_DEFAULT, 0);
}

MSG_INFO_FLAGS WithDefaultOutputs(MSG_INFO_FLAGS f)
{
    if (!(f & (MSG_OUT_STDOUT | MSG_OUT_LOGFILE | MSG_OUT_CONSOLE | MSG_OUT_ALL)))
        f |= MSG_OUT_STDOUT | MSG_OUT_LOGFILE;
    return f;
}

// The file descriptor of a log file that may start afresh at the path, or
// -1 with the reason. Only a regular file is taken; the console log takes
// only an empty file or a console log, never the application log's file.
int OpenLogDescriptor(int index, const QString &path, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    if (index == 1 && g_logFiles[0] && IsSameFile(g_logFiles[0]->fileName(), path)) {
        *reason = QStringLiteral("the application log file is written there");
        return -1;
    }
    std::string why;
    const int fd = Platform::OpenRegularFile(name.constData(), O_RDWR | O_CREAT, &why);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(why.c_str());
        return -1;
    }
    if (index == 1) {
        const size_t markLength = std::strlen(CONSOLE_LOG_FIRST_LINE);
        char head[64];
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        const bool consoleLog = n >= ssize_t(markLength) && std::memcmp(head, CONSOLE_LOG_FIRST_LINE, markLength) == 0;
        if (n != 0 && !consoleLog) {
            *reason = n < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                            : QStringLiteral("the file exists and is not a console log; it is kept as it is");
            ::close(fd);
            return -1;
        }
    }
    if (::ftruncate(fd, 0) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file object of a log file opened afresh, or null with the reason.
QFile *OpenLogFileChecked(int index, const QString &path, QString *reason)
{
    const int fd = OpenLogDescriptor(index, path, reason);
    if (fd < 0)
        return nullptr;
    // The file object opens the name (it moves a full log aside by it); it
    // must be the file checked above.
    auto *file = new QFile(path);
    struct stat checked {};
    struct stat opened {};
    const bool ok = file->open(QIODevice::ReadWrite | QIODevice::Text) && ::fstat(fd, &checked) == 0
                    && ::fstat(file->handle(), &opened) == 0 && checked.st_dev == opened.st_dev
                    && checked.st_ino == opened.st_ino;
    ::close(fd);
    if (!ok) {
        *reason = file->isOpen() ? QStringLiteral("the file changed while it was opened") : file->errorString();
        delete file;
        return nullptr;
    }
    if (index == 1) {
        file->write(QByteArray(CONSOLE_LOG_FIRST_LINE) + ", started "
                    + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\r\n");
        file->flush();
    }
    return file;
}

} // namespace

bool IsLogOutputActive(MSG_INFO_FLAGS f)
{
    return (WantsLogFile(f) && GetLogFilePath() != nullptr) || (WantsStdout(f) && CmdLineOptions.Debug)
           || WantsConsole(f);
}

int LogMsg(const char *text, MSG_INFO_FLAGS f)
{
    if (!text || !text[0])
        return -1;
    if (t_inSink) {
        // Raised by an output of the sink itself; the sink cannot take it.
        if (CmdLineOptions.Debug)
            std::fprintf(stderr, "%s\n", text);
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    t_inSink = true;

    size_t len = std::strlen(text);
    if (len > LOG_MSG_MAX)
        len = Utf8Cut(text, LOG_MSG_MAX);
    std::memcpy(g_msg, text, len);
    g_msg[len] = 0;

    if ((f & MSG_SRC_ELFLIB) && std::strncmp(g_msg, "Elf", 3) != 0)
        InsertPrefix("ElfLib: ", len);
    else if (!(f & MSG_SRC_ELFLIB) && (f & MSG_SRC_PROBE) && std::strncmp(g_msg, "Vexlo", 5) != 0)
        InsertPrefix("Vexlo: ", len);

    while (len > 0 && (g_msg[len - 1] == '\n' || g_msg[len - 1] == '\r' || g_msg[len - 1] == ' '))
        g_msg[--len] = 0;
    if (len > 0 && g_msg[0] >= 'a' && g_msg[0] <= 'z')
        g_msg[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(g_msg[0])));

    if (WantsConsole(f))
        WriteConsole(f, g_msg);

    const char *prefix = LevelPrefix(f);
    if (WantsStdout(f) && CmdLineOptions.Debug)
        WriteStdout(prefix, g_msg);

    if (WantsLogFile(f) && GetLogFilePath() != nullptr) {
        if (g_batchSize == 0)
            g_batchSize = BatchSizeFromOption();
        // The message that finds the batch full goes into the next batch.
        if (g_batch.size() >= g_batchSize)
            WriteBatch();
        if (len > 0) {
            if (len + std::strlen(prefix) <= LOG_MSG_MAX)
                g_batch.append(prefix);
            g_batch.append(g_msg, static_cast<qsizetype>(len));
            g_batch.append('\n');
        }
    }

    t_inSink = false;
    return 0;
}

int LogDebug(const QString &text)
{
    if (!GetLogFilePath())
        return -1;
    return LogMsg(text.toUtf8().constData(), MSG_SRC_APP | MSG_OUT_LOGFILE | MSG_INFO);
}

int LogInfo(const QString &text)
{
    return LogMsg(text.toUtf8().constData(), MSG_SRC_APP | MSG_OUT_ALL | MSG_INFO);
}

int LogWarning(const QString &text)
{
    if (!GetLogFilePath() && !CmdLineOptions.Debug)
        return -1;
    return LogMsg(text.toUtf8().constData(), MSG_SRC_APP | MSG_OUT_LOGFILE | MSG_OUT_STDOUT | MSG_WARNING);
}

int LogError(const QString &text)
{
    return LogMsg(text.toUtf8().constData(), MSG_SRC_APP | MSG_OUT_ALL | MSG_ERROR);
}

void LogQtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    MSG_INFO_FLAGS f;
    switch (type) {
    case QtWarningMsg: f = MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE; break;
    case QtCriticalMsg:
    case QtFatalMsg: f = MSG_ERROR | MSG_OUT_STDOUT | MSG_OUT_LOGFILE | MSG_OUT_CONSOLE; break;
    default: f = MSG_INFO | MSG_OUT_STDOUT | MSG_OUT_LOGFILE; break;
    }
    f |= MSG_SRC_QT;
    if (IsLogOutputActive(f))
        LogMsg(text.toUtf8().constData(), f);
    if (type == QtFatalMsg)
        LogFlush();  // Qt aborts when the handler returns
}

void InstallLogQtMessageHandler()
{
    qInstallMessageHandler(LogQtMessage);
}

void LogElfLibMsg(const char *text, MSG_INFO_FLAGS flags)
{
    flags = WithDefaultOutputs(flags) | MSG_SRC_ELFLIB;
    if (IsLogOutputActive(flags))
        LogMsg(text, flags);
}

int LogCallback(const char *text, MSG_INFO_FLAGS flags)
{
    flags = WithDefaultOutputs(flags);
    if (!IsLogOutputActive(flags))
        return -1;
    return LogMsg(text, flags);
}

void SetLoaderLogCallback(LOG_CALLBACK callback)
{
    g_loaderCallback.store(callback, std::memory_order_release);
}

LOG_CALLBACK GetLoaderLogCallback()
{
    return g_loaderCallback.load(std::memory_order_acquire);
}

bool OpenLogFile(int index, const char *path, QString *reason)
{
    if (!path || !path[0] || index < 0 || index > 1) {
        if (reason)
            *reason = QStringLiteral("no file name");
        return false;
    }
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    t_inSink = true;  // QFile may warn while opening
    delete g_logFiles[index];
    g_logFiles[index] = nullptr;
    QString why;
    QFile *file = OpenLogFileChecked(index, QString::fromLocal8Bit(path), &why);
    g_logFiles[index] = file;
    t_inSink = false;
    if (!file && reason)
        *reason = why;
    return file != nullptr;
}

void CloseLogFile(int index)
{
    if (index < 0 || index > 1)
        return;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    delete g_logFiles[index];
    g_logFiles[index] = nullptr;
}

QFile *GetLogFile(int index)
{
    return index >= 0 && index <= 1 ? g_logFiles[index] : nullptr;
}

void LogFlush()
{
    if (t_inSink)
        return;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    t_inSink = true;
    if (!g_batch.isEmpty())
        WriteBatch();
    t_inSink = false;
}

void SetLogConsole(ILogConsole *console)
{
    g_console.store(console, std::memory_order_release);
}

void LogSetStdoutForTest(FILE *stream)
{
    g_stdout = stream;
}

void LogResetForTest()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_batch.clear();
    g_batchSize = 0;
    for (QFile *&f : g_logFiles) {
        delete f;
        f = nullptr;
    }
    g_console.store(nullptr);
}
