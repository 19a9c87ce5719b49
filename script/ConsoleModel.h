// The command console without its widgets: the message ring any thread posts into, the drain, typed commands, history, echo and the console log file.
#pragma once

#include "foundation/Types.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class ILogConsole;
class QAction;
class QTimer;

// Colours of console messages, as ids of the application's colour table (the
// view resolves them in the GUI thread; its colour table has these ids).
enum CONSOLE_COLOR : int {
    CONSOLE_COLOR_ARGB = -1,   // the message's own ARGB value; transparent: the palette's text colour
    CONSOLE_COLOR_SCRIPT = 25, // what project scripts log
    CONSOLE_COLOR_USER = 26,   // echoed commands, "Command disabled", the command list
    CONSOLE_COLOR_ERROR = 27,  // errors and unknown commands
};

// One message as the drain hands it to the view.
struct CONSOLE_MESSAGE {
    QString Text;          // cut after 1,000 characters
    bool NewParagraph = true;
    bool FixedPitch = false;
    quint32 Argb = 0;      // with CONSOLE_COLOR_ARGB
    int ColorIndex = CONSOLE_COLOR_ARGB;
    int LineCount = 1;     // line feeds in Text, plus one
    qint64 ElapsedUs = 0;  // since the console started
};

// The console window shows what the drain hands over. Thread: GUI.
class IConsoleView {
public:
    virtual ~IConsoleView() = default;
    virtual void ShowMessage(const CONSOLE_MESSAGE &message) = 0;
    // After a drain that showed messages.
    virtual void DrainDone() = 0;
    // Clear emptied the console.
    virtual void Cleared() = 0;
};

// Posting runs in any thread and touches no widget: a message goes into a
// ring of 1,000 slots (dropped while the ring is full); the GUI thread drains
// at most 100 messages per 100 ms tick into the view and the console log
// file. Typed commands are resolved by the console command layer and run
// through the action registry; actions of registered command listeners are
// echoed as command text, and the errors their handlers report printed.
// Thread: GUI, except the static posting functions (any thread).
// Owner: itself (_GetSingleton, created in the GUI thread), lives until exit.
class CConsoleModel : public QObject {
    Q_OBJECT
public:
    static constexpr int RING_SIZE = 1000;
    static constexpr int TEXT_MAX = 1000;
    static constexpr int DRAIN_MAX = 100;
    static constexpr int DRAIN_INTERVAL_MS = 100;
    static constexpr qint64 LOG_FILE_LIMIT = 16000000;
    static constexpr qint64 LOG_FILE_CUT = 16000;

    // The console; created on first use, which must be in the GUI thread.
    static CConsoleModel *_GetSingleton();
    // What the log sink prints to (installed by the engine): info lines in
    // their colour, error lines in the error colour.
    static ILogConsole *GetLogConsole();

    // Posting (any thread) ---------------------------------------------------

    // An empty text is ignored. colorIndex: a CONSOLE_COLOR or any id of the
    // colour table; with CONSOLE_COLOR_ARGB the colour itself counts.
    static void AddMessage(const QString &text, int colorIndex, const QColor &colour, bool fixedPitch);
    // A transparent colour stands for the palette's text colour.
    static void Print(const QString &text, const QColor &colour = Qt::transparent, bool fixedPitch = false);
    static void PrintError(const QString &text);
    static void PrintUser(const QString &text);
    static void PrintLines(const QStringList &lines, int colorIndex);
    // The action registry's notice ("<name>: Command disabled").
    static void PrintNotice(const QString &text);

    // Drain and view (GUI thread) ---------------------------------------------

    // The view that drained messages go to (null: they wait in the ring).
    void SetView(IConsoleView *view);
    // Drains up to DRAIN_MAX messages now; the number drained.
    int Drain();
    // Empties the ring (waiting messages are lost) and tells the view.
    void Clear();
    // Opens the console log file there (started afresh; OpenLogFile says
    // which files it takes), or closes it for an empty path. False when the
    // file was refused or did not open, with the reason when asked for.
    bool SetLogFile(const QString &path, QString *reason = nullptr);

    // Commands (GUI thread) -----------------------------------------------------

    // A line entered in the command line: into the history, then run.
    void EnterCommand(const QString &command);
    // 1 run (or help), 0 unknown, 2 disabled.
    int ExecuteCommand(const QString &command);
    void PrintCommandDisabled(const QString &command);
    void PrintCommandHelp();
    // "= 305419896 (0x12345678)": the result line of a typed command.
    static QString FormatCommandResult(qint64 value);
    // The history entry Up and Down show; false (text untouched) without history.
    bool HistoryUp(QString *text);
    bool HistoryDown(QString *text);
    QStringList GetHistory() const { return m_history; }
    // Completes the command name being typed: the text with the name
    // completed as far as it is unique to the console commands starting with
    // it (without case); *candidates gets them all, sorted.
    QString Complete(const QString &text, QStringList *candidates = nullptr) const;

    // Windows whose ActionTriggered(QAction*) and ActionPerformed(QAction*)
    // signals are echoed; the window class is the caller's (this layer
    // knows no window), checked when the call compiles. Each window once.
    template <class Window> void AddCommandListener(Window *window)
    {
        if (!window || m_listeners.contains(window))
            return;
        AddListener(window, connect(window, &Window::ActionTriggered, this, &CConsoleModel::OnActionTriggered),
                    connect(window, &Window::ActionPerformed, this, &CConsoleModel::OnActionPerformed));
    }
    void RemoveCommandListener(QObject *window);

public slots:
    // (Re)arms the drain timer; posts from other threads call it queued.
    void Update();
    void OnActionTriggered(QAction *action);
    void OnActionPerformed(QAction *action);

private:
    CConsoleModel();
    void PrintCommandError(const QString &command, const QString &error);
    void EchoPerformed(int actionId);
    void WriteLogFile(const CONSOLE_MESSAGE &message);

    QTimer *m_timer = nullptr;
    IConsoleView *m_view = nullptr;
    QStringList m_history;
    int m_historyPos = -1;
    // The echo's connections of a listener, undone when it is removed.
    void AddListener(QObject *window, const QMetaObject::Connection &triggered, const QMetaObject::Connection &performed);
    QHash<QObject *, QList<QMetaObject::Connection>> m_listeners;
    // The action a typed command runs, until a listener reports it performed.
    int m_typedAction = -1;
    bool m_typedEchoed = false;
};
