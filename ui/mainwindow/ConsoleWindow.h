// The command console window: log lines and commands in colour with time stamps, and a command line.
#pragma once

#include "script/ConsoleModel.h"
#include "ui/framework/Window.h"

#include <QFont>
#include <QPoint>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTextEdit;

// The view of the console model: every drained message as a paragraph of
// the message view in its colour, its time stamps in the column beside it,
// and the command line below, with history (Up, Down), completion of command
// names (Tab) and the window's own actions (Clear, List Commands, Timestamps).
// A debugger window whose contents the user may clear; it keeps them when
// hidden or disconnected, and listens to its own actions' commands.
// Thread: GUI. Owner: its parent (the main window's dock), or the caller of
// _GetSingleton for a window without parent.
class CConsoleWindow : public CWindow, public IConsoleView {
    Q_OBJECT
public:
    // Lines the view keeps; older ones scroll out of both columns alike.
    static constexpr int MAX_LINES = 100000;

    // The console window, created with the parent on first use.
    static CConsoleWindow *_GetSingleton(QWidget *parent = nullptr);
    explicit CConsoleWindow(QWidget *parent = nullptr);
    ~CConsoleWindow() override;

    // Posting, from any thread (the console model's ring).
    static void Print(const QString &text, const QColor &colour = Qt::transparent, bool fixedPitch = false);
    static void PrintError(const QString &text);
    static void PrintLines(const QStringList &lines, const QColor &colour);

    // IConsoleView
    void ShowMessage(const CONSOLE_MESSAGE &message) override;
    void DrainDone() override;
    void Cleared() override;

    QTextEdit *MessageView() const { return m_editor; }
    QTextEdit *TimestampColumn() const { return m_timestamps; }
    QLineEdit *CommandLine() const { return m_lineEdit; }
    bool IsSidebarVisible() const;

    bool eventFilter(QObject *object, QEvent *event) override;

public slots:
    void Clear() override;
    void SetFont(int FontID, QFont &Font) override;
    void SetLogFile(QString FilePath);
    void SetPreference(int PrefID, int Value) override;
    void SetSidebarVisible(bool Visible);
    int ExecuteCommand(QString Command);
    void AddCommandListener(CWindow *pWindow);
    void RemoveCommandListener(QObject *pWindow);
    void PrintCommandHelp();
    void PrintCommandDisabled(QString Command);
    void ResizeSidebarToOptWidth();
    // Pos in window coordinates: the message view's menu, or the time stamps' one.
    void OnContextMenuRequested(QPoint Pos) override;

protected:
    void UpdateActions() override;
    void ConnectSignals() override;

private slots:
    void OnInputFieldKeyPressed(QKeyEvent *pEvent);
    void OnCommandEntered(QString Command);
    void OnActionHelpTriggered();
    void OnActionShowSidebarTriggered();

private:
    void BuildForm();
    void ApplyConsoleFont();
    void UpdateScrollbarFrame();
    void CompleteCommand();

    QTextEdit *m_editor = nullptr;
    QTextEdit *m_timestamps = nullptr;
    QFrame *m_lineTS = nullptr;
    QFrame *m_frameScrollbar = nullptr;
    QScrollBar *m_hScrollBar = nullptr;   // the message view's horizontal scroll, under both columns
    QWidget *m_corner = nullptr;
    QLabel *m_labelArrow = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QAction *m_actionHelp = nullptr;
    QAction *m_actionShowSidebar = nullptr;
    QFont m_font;
    bool m_fixedPitchMode = false;
    bool m_scrollSyncing = false;   // one column is following the other's scroll
    CConsoleModel *m_model = nullptr;
};
