// The command console without its widgets: message ring, drain, typed commands, history, echo, log file.
#include "script/ConsoleModel.h"

#include "script/Command.h"
#include "script/GuiAction.h"

#include "foundation/Log.h"

#include <QAction>
#include <QFile>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// One message waiting for the drain. The occupied mark hands the slot over:
// a poster fills the slot and sets it last; the drain copies the slot out
// and clears it.
struct Slot {
    std::atomic<bool> occupied{false};
    bool fixedPitch = false;
    quint32 argb = 0;
    int colorIndex = CONSOLE_COLOR_ARGB;
    int lineCount = 0;
    qint64 elapsedUs = 0;
    int length = 0;   // of the slot's text, in the ring's texts
};

// The ring of posted messages: static storage, so that posting never
// allocates and works before the console exists. Thread: any.
struct Ring {
    // Guards the write index and the filling of a slot: several threads post
    // at once, and two must never claim the same slot.
    std::mutex postMutex;
    int writeIndex = 0;
    int readIndex = 0;   // the drain's, GUI thread only
    Slot entries[CConsoleModel::RING_SIZE];
    // The slots' texts apart from the slots: the ring's construction then
    // writes the small slots alone, and a text's pages are first touched
    // when a message fills it (2 MB that a session mostly never uses).
    char16_t texts[CConsoleModel::RING_SIZE][CConsoleModel::TEXT_MAX];
    // Set while a queued Update is on its way to the GUI thread, so that a
    // flood of posts from the device thread queues one call, not thousands.
    std::atomic<bool> updateQueued{false};
    std::atomic<qint64> startNs{0};
};

Ring &TheRing()
{
    // Never destroyed: threads may post while the program ends.
    static Ring *ring = new Ring;
    return *ring;
}

std::atomic<CConsoleModel *> g_model{nullptr};

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the log sink sends to the console.
class LogConsole : public ILogConsole {
public:
    void Print(const QString &text, quint32 colour, int) override
    {
        CConsoleModel::AddMessage(text, CONSOLE_COLOR_ARGB, QColor::fromRgba(colour), false);
    }
    void PrintError(const QString &text) override { CConsoleModel::PrintError(text); }
};

} // namespace

CConsoleModel *CConsoleModel::_GetSingleton()
{
    static CConsoleModel *model = new CConsoleModel;
    return model;
}

CConsoleModel::CConsoleModel()
    : m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(DRAIN_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, [this] { (void)Drain(); });
    TheRing().startNs.store(NowNs());
    g_model.store(this, std::memory_order_release);
}

ILogConsole *CConsoleModel::GetLogConsole()
{
    static LogConsole logConsole;
    return &logConsole;
}

void CConsoleModel::AddMessage(const QString &text, int colorIndex, const QColor &colour, bool fixedPitch)
{
    if (text.isEmpty())
        return;
    Ring &r = TheRing();
    const qint64 start = r.startNs.load();
    const qint64 elapsedUs = start ? (NowNs() - start) / 1000 : 0;
    {
        std::lock_guard<std::mutex> lock(r.postMutex);
        Slot &s = r.entries[r.writeIndex];
        if (s.occupied.load(std::memory_order_acquire))
            return;   // the ring is full: dropped until the drain frees slots
        char16_t *slotText = r.texts[r.writeIndex];
        r.writeIndex = (r.writeIndex + 1) % RING_SIZE;
        qsizetype n = std::min<qsizetype>(text.size(), TEXT_MAX);
        if (n < text.size() && text[n - 1].isHighSurrogate())
            --n;   // never half a character
        std::memcpy(slotText, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
        s.length = static_cast<int>(n);
        s.lineCount = static_cast<int>(std::count(slotText, slotText + n, u'\n')) + 1;
        s.fixedPitch = fixedPitch;
        s.argb = colour.rgba();
        s.colorIndex = colorIndex;
        s.elapsedUs = elapsedUs;
        s.occupied.store(true, std::memory_order_release);
    }
    CConsoleModel *model = g_model.load(std::memory_order_acquire);
    if (!model)
        return;
    if (QThread::currentThread() == model->thread())
        model->Update();
    else if (!r.updateQueued.exchange(true))
        // The call carries no data of this thread: Qt's hand-over of a
        // queued call is a futex that ThreadSanitizer does not see, so a
        // capture read on the GUI thread would be reported as a race.
        QMetaObject::invokeMethod(
            model,
            [] {
                if (CConsoleModel *m = g_model.load(std::memory_order_acquire))
                    m->Update();
            },
            Qt::QueuedConnection);
}

void CConsoleModel::Print(const QString &text, const QColor &colour, bool fixedPitch)
{
    AddMessage(text, CONSOLE_COLOR_ARGB, colour, fixedPitch);
}

void CConsoleModel::PrintError(const QString &text)
{
    AddMessage(text, CONSOLE_COLOR_ERROR, Qt::transparent, false);
}

void CConsoleModel::PrintUser(const QString &text)
{
    AddMessage(text, CONSOLE_COLOR_USER, Qt::transparent, false);
}

void CConsoleModel::PrintLines(const QStringList &lines, int colorIndex)
{
    for (const QString &line : lines)
        AddMessage(line, colorIndex, Qt::transparent, true);
}

void CConsoleModel::PrintNotice(const QString &text)
{
    PrintUser(text);
}

void CConsoleModel::Update()
{
    TheRing().updateQueued.store(false);
    // Armed by the first waiting message, not pushed back by every further
    // one: a steady flood of posts must still be drained.
    if (!m_timer->isActive())
        m_timer->start();
}

void CConsoleModel::SetView(IConsoleView *view)
{
    m_view = view;
    if (view)
        Update();
}

int CConsoleModel::Drain()
{
    if (!m_view)
        return 0;
    Ring &r = TheRing();
    int drained = 0;
    for (; drained < DRAIN_MAX; ++drained) {
        Slot &s = r.entries[r.readIndex];
        if (!s.occupied.load(std::memory_order_acquire))
            break;
        CONSOLE_MESSAGE m;
        m.Text = QString::fromUtf16(r.texts[r.readIndex], s.length);
        m.FixedPitch = s.fixedPitch;
        m.Argb = s.argb;
        m.ColorIndex = s.colorIndex;
        m.LineCount = s.lineCount;
        m.ElapsedUs = s.elapsedUs;
        s.occupied.store(false, std::memory_order_release);
        r.readIndex = (r.readIndex + 1) % RING_SIZE;
        m_view->ShowMessage(m);
        WriteLogFile(m);
    }
    if (drained > 0) {
        m_view->DrainDone();
        m_timer->start();
    }
    return drained;
}

void CConsoleModel::WriteLogFile(const CONSOLE_MESSAGE &message)
{
    QFile *file = GetLogFile(1);
    if (!file || !file->isOpen())
        return;
    if (file->size() > LOG_FILE_LIMIT) {
        // Cut back to its first bytes; writing goes on from there.
        file->resize(LOG_FILE_CUT);
        file->seek(LOG_FILE_CUT);
    }
    // The file's line ends are CR LF, written as such on every platform.
    QByteArray bytes = message.Text.toUtf8().replace("\n", "\r\n");
    if (message.NewParagraph)
        bytes += "\r\n";
    file->write(bytes);
    file->flush();
}

void CConsoleModel::Clear()
{
    Ring &r = TheRing();
    {
        std::lock_guard<std::mutex> lock(r.postMutex);
        for (Slot &s : r.entries)
            s.occupied.store(false, std::memory_order_release);
        r.writeIndex = 0;
        r.readIndex = 0;
    }
    if (m_view)
        m_view->Cleared();
}

bool CConsoleModel::SetLogFile(const QString &path, QString *reason)
{
    // Lines written before the switch belong to the file that was current
    // then, although the ring holds them until the next drain.
    while (Drain() > 0) {
    }
    if (path.isEmpty()) {
        CloseLogFile(1);
        return true;
    }
    return OpenLogFile(1, path.toLocal8Bit().constData(), reason);
}

// --- Commands ---------------------------------------------------------------

void CConsoleModel::EnterCommand(const QString &command)
{
    m_historyPos = -1;
    if (!m_history.contains(command))
        m_history.prepend(command);
    if (!command.isEmpty())
        (void)ExecuteCommand(command);
}

bool CConsoleModel::HistoryUp(QString *text)
{
    if (m_history.isEmpty())
        return false;
    m_historyPos = m_historyPos == -1 || m_historyPos >= m_history.size() - 1 ? 0 : m_historyPos + 1;
    *text = m_history[m_historyPos];
    return true;
}

bool CConsoleModel::HistoryDown(QString *text)
{
    if (m_history.isEmpty())
        return false;
    m_historyPos = m_historyPos >= 1 && m_historyPos < m_history.size() ? m_historyPos - 1 : m_history.size() - 1;
    *text = m_history[m_historyPos];
    return true;
}

int CConsoleModel::ExecuteCommand(const QString &command)
{
    const QString trimmed = command.trimmed();
    if (trimmed == QLatin1String("?") || trimmed.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0) {
        if (!GuiAction::GetAction(ACTION_HELP_COMMANDS))
            PrintCommandHelp();   // no handler bound: the console answers itself
        else
            (void)GuiAction::Trigger(ACTION_HELP_COMMANDS);
        return 1;
    }
    if (trimmed.isEmpty()) {
        PrintCommandError(command, QString());
        return 0;
    }
    bool ok = false;
    const GUI_ACTION record = Command::Resolve(trimmed, &ok);
    if (!ok) {
        PrintCommandError(command, QString());
        return 0;
    }
    const int id = record.ActionID;
    if (!GuiAction::IsEnabled(id, false)) {
        GuiAction::Reset(id);
        PrintCommandDisabled(command);
        return 2;
    }
    // A typed command is echoed here, in order around its handler's own
    // output, whether or not its window is a command listener.
    const int outer = m_typedAction;
    m_typedAction = id;
    if (!record.EchoAfterRun && record.IsCommand)
        PrintUser(Command::FormatInvocation(GuiAction::GetInfo(id)));
    (void)GuiAction::Trigger(id);
    // A value the command gives back (a memory word read, a symbol's
    // address) is what the user typed it for: shown after the echo.
    const bool valued = GuiAction::HasResult(id) && GuiAction::GetError(id).isEmpty() && !GuiAction::IsWithdrawn(id);
    const qint64 result = GuiAction::GetResult(id);
    EchoPerformed(id);
    if (valued)
        PrintUser(FormatCommandResult(result));
    m_typedAction = outer;
    return 1;
}

QString CConsoleModel::FormatCommandResult(qint64 value)
{
    if (value < 0)
        return QStringLiteral("= %1").arg(value);
    return QStringLiteral("= %1 (0x%2)").arg(value).arg(QString::number(value, 16).toUpper());
}

void CConsoleModel::PrintCommandError(const QString &command, const QString &error)
{
    QString text = command;
    text.remove(QLatin1Char(';'));
    text += QLatin1Char(':');
    if (!error.isEmpty())
        PrintError(text + QLatin1Char(' ') + error);
    else
        PrintError(text + QStringLiteral(" unknown command. Type ? or help for a list of available commands."));
}

void CConsoleModel::PrintCommandDisabled(const QString &command)
{
    PrintUser(Command::GetFunctionName(command) + QStringLiteral(": Command disabled"));
}

void CConsoleModel::PrintCommandHelp()
{
    PrintLines(Command::GetHelpLines(), CONSOLE_COLOR_USER);
}

QString CConsoleModel::Complete(const QString &text, QStringList *candidates) const
{
    const QString word = text.trimmed();
    if (candidates)
        candidates->clear();
    if (word.isEmpty() || word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('(')))
        return text;
    QMap<QString, QString> names;   // lower case -> as written; sorted without case
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        if (!GuiAction::GetRecord(id).IsCommand || !GuiAction::GetAction(id))
            continue;
        for (const QString &name : {GuiAction::GetCommandName(id), GuiAction::GetAliasName(id)}) {
            if (!name.isEmpty() && name.startsWith(word, Qt::CaseInsensitive))
                names.insert(name.toLower(), name);
        }
    }
    if (names.isEmpty())
        return text;
    const QStringList found = names.values();
    if (candidates)
        *candidates = found;
    QString prefix = found.first();
    for (const QString &name : found) {
        qsizetype n = 0;
        while (n < prefix.size() && n < name.size() && prefix[n].toLower() == name[n].toLower())
            ++n;
        prefix.truncate(n);
    }
    return prefix.size() >= word.size() ? prefix : text;
}

// --- Echo ---------------------------------------------------------------------

void CConsoleModel::AddListener(QObject *window, const QMetaObject::Connection &triggered,
                                const QMetaObject::Connection &performed)
{
    m_listeners.insert(window, {triggered, performed});
    m_listeners[window] << connect(window, &QObject::destroyed, this, [this](QObject *o) { m_listeners.remove(o); });
}

void CConsoleModel::RemoveCommandListener(QObject *window)
{
    const QList<QMetaObject::Connection> connections = m_listeners.take(window);
    for (const QMetaObject::Connection &c : connections)
        disconnect(c);
}

void CConsoleModel::OnActionTriggered(QAction *action)
{
    const int id = GuiAction::GetId(action);
    if (id < 0 || id >= GUI_ACTION_COUNT || id == m_typedAction)
        return;
    const GUI_ACTION &record = GuiAction::GetRecord(id);
    if (record.EchoAfterRun)
        return;
    const QString text = Command::FormatInvocation(GuiAction::GetInfo(id));
    if (text.isEmpty()) {
        GuiAction::Reset(id);
        return;
    }
    if (record.IsCommand)
        PrintUser(text);
}

void CConsoleModel::OnActionPerformed(QAction *action)
{
    const int id = GuiAction::GetId(action);
    if (id < 0 || id >= GUI_ACTION_COUNT || id == m_typedAction)
        return;
    EchoPerformed(id);
}

void CConsoleModel::EchoPerformed(int id)
{
    if (GuiAction::IsWithdrawn(id)) {
        GuiAction::Reset(id);
        return;
    }
    const GUI_ACTION &record = GuiAction::GetRecord(id);
    const QString text = Command::FormatInvocation(GuiAction::GetInfo(id));
    if (!text.isEmpty()) {
        if (record.EchoAfterRun && record.IsCommand)
            PrintUser(text);
        const QString error = GuiAction::GetError(id);
        if (!error.isEmpty())
            PrintCommandError(text, error);
    }
    GuiAction::Reset(id);
}
