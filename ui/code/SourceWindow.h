// CSourceWindow: the tabbed source documents with the editor, the side bar, the PC and the call-site marks.
#pragma once

#include "ui/code/SideBar.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceFileInfo.h"

#include "debuginfo/ElfApi.h"

#include "ui/framework/Window.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <functional>

class QComboBox;
class QDrag;
class QMouseEvent;
class QWheelEvent;
class QFrame;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QToolButton;

// The cursor record handed to GetCursorInfoStr.
struct CURSOR_INFO {
    int PreferredColumn = 0;
    int Column = -1;
    int Row = -1;
};

// The one window that shows source files. Every open file is a document
// with a tab (or without one, opened in the background for text queries);
// the active document is shown in the source editor with the side bar at its
// left. On every halt it shows the PC's document, scrolls to the PC line and
// colours it, colours the call sites of the unwound stack, and gives the
// side bar one marker per visible row (breakpoints, PC and call-site arrows,
// code dots). Other windows and the command handlers open files in it, ask
// it for texts and tab numbers and select locations in it. Thread: GUI.
// Owner: the main window (its central widget), created once through
// _GetSingleton; tests may make their own.
class CSourceWindow : public CWindow {
    Q_OBJECT
public:
    // The window, created with the parent on first use.
    static CSourceWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window when one exists; never creates it.
    static CSourceWindow *GetInstance();
    explicit CSourceWindow(QWidget *pParent = nullptr);
    ~CSourceWindow() override;

    // --- Documents ---
    // Opens the file (resolved when it does not exist) in a new tab in
    // front, or makes its tab current. In the background: a record without
    // tab. SliderPos -1 and CursorPos (0, 0) keep the record's own.
    void Open(const QString &FilePath, bool OpenInBackgr = false, int SliderPos = -1, QPoint CursorPos = QPoint(0, 0));
    void Close(const QString &FilePathOrName);
    void CloseAll();
    void CloseAllButThis();
    void CloseAllUneditedDocuments();
    // Documents whose files were missing are resolved again (after path commands).
    void Invalidate();
    void SetCurrentTab(int Index);
    U32 GetFileCount() const { return U32(m_documents.size()); }
    QString GetDocText(const QString &FilePathOrName);
    void SelectLocation(const CSrcLoc &Loc, bool SetFocus = true);
    void SelectText(int LineNo, int Col, int Len, bool CenterInEditor = false);
    void SetShowDocOutOfDateNotifications(bool DoShow) { m_showOutOfDate = DoShow; }
    void SetAutoExpandPcLine(bool Enabled) { m_autoExpandPcLine = Enabled; }
    CSourceEditor *GetTextEditor() const { return m_editor; }
    CSideBar *GetSideBar() const { return m_sideBar; }
    QTabWidget *GetTabWidget() const { return m_tabWidget; }
    QTabBar *GetTabBar() const;
    // The tab of a path (its identity, or the same text without case) or of
    // a bare file name (without case); -1 when none.
    int GetTabNumber(const QString &FilePathOrName) const;
    // The record of a path or bare file name as GetTabNumber matches; the
    // empty record when none (background documents included).
    const SRC_FILE_INFO &GetFile(const QString &FilePathOrName) const;
    const SRC_FILE_INFO &GetActiveFile() const;
    const SRC_FILE_INFO &GetTabFile(int Index) const;
    QStringList GetFilePaths() const;
    using CWindow::IsOpen;   // the window's own state, beside the question about a file
    bool IsOpen(const QString &FilePathOrName) const { return GetTabNumber(FilePathOrName) != -1; }
    bool IsDocumentModified(const QString &Key) const;
    // Any document saved from the editor or with unsaved changes: the
    // sources may no longer match the program.
    bool HasModifiedDocument() const;
    // The comment-free text of the document the program database knows
    // under the path's file index; empty when none.
    QString GetFilePlainText(const QString &FilePath) const;
    QString GetFilePlainText(U32 FileNo) const;
    // Reads the file of the record with the path's identity: texts, hash, line endings.
    void LoadDocumentText(const QString &Path);

    // --- Cursor, scrolling ---
    static QString GetCursorInfoStr(const CSourceEditor *pEditor, const CURSOR_INFO &Info);
    QString GetSelectedTextOrWordUnderCursor();
    QPoint GetCursorTextPos() const { return m_editor->GetCursorTextPos(); }
    void UnselectAll();
    void RemoveCursor();
    void ScrollToPc(bool CenterInEditor);
    void EnsurePcVisible(bool CenterInEditor);
    void EnsureTextLineVisible(int Row, bool CenterInEditor);
    void EnsureTextColVisible(int Col);
    void EnsureDocLineVisible(int Line, bool Centre);
    void ScrollToDocLine(int Line, bool Centre);
    int GetEditorRowOfDocLine(int Line) const;

    // --- Pointer input, navigation history ---
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
    // An entry of the navigation history for the text position (one per line in a row).
    void AddObsvPoint(QPoint TextPos);
    void AddObsvPointAt(QPoint Point);
    bool StartTextDrag(QPoint Pos);
    QDrag *CreateTextDrag(const QString &Text);
    void MakeCurrentTabVisible();
    // Where the user looked: the line (and column), and the scroll values.
    struct OBSV_POINT {
        CSrcLoc Loc;
        int HScroll = 0;
        int VScroll = 0;
    };
    const QList<OBSV_POINT> &GetHistory() const { return m_history; }
    int GetHistoryIndex() const { return m_historyIndex; }

    // --- Commands ---
    // Steps from the source view: by source line while the PC stands on a
    // source row, else by instruction. The caller has checked the session.
    void StepIntoAsync();
    void StepOverAsync();
    void StepOutAsync();
    // The instruction texts of the pending expansion decoded, a function at a time.
    void PrepareLineExpansion();
    QMenu *CreateLineNumberMenu(QWidget *pParent);
    // The one-time notice that a shown document no longer matches the program.
    void NotifyDocOutOfDate(U32 FileNo);

    // --- PC and call sites ---
    void ClearPC();
    void SetPcLoc(const CSrcLoc &Loc);
    const CSrcLoc &GetPcLoc() const { return m_pcLoc; }
    U32 GetPcAddr() const { return m_pcAddr; }
    QPoint GetPcTextPos();
    void ViewPC();
    void SelectPcLine();
    void HighlightPcLine();
    void HighlightCallSites();
    void ExpandPcLine();
    void UpdateSidebar();
    void ShowProgramEntryPoint();
    void ClearHighlights(const QColor &Color = QColor());

    // CWindow
    QString GetName() override;
    QString GetStatusText() override;
    bool IsEmpty() override { return m_documents.isEmpty(); }
    bool IsVisible() override { return true; }
    QString GetUserConfigStr() override;
    void SetUserConfigStr(QString ConfigStr) override;
    void ExpandAll() override;
    void CollapseAll() override;

    // --- Saving and unsaved changes (SourceWindowSave.cpp) ---
    // Documents are numbered as the editor keys them (CSourceEditor::EditKeyOf
    // of the path). A save writes the document's own line endings and
    // encoding atomically; a failed save leaves the file as it was, keeps the
    // unsaved state and tells the user (through the notice, replaceable by tests).
    using SaveFailureNotice = std::function<void(const QString &Message)>;
    static void SetSaveFailureNotice(SaveFailureNotice Notice);
    // Moves the source-line breakpoints of a file at or below a line by a
    // line delta; the main window binds the breakpoint bookkeeping.
    using SrcBreakpointMover = std::function<void(const CSrcLoc &Loc, int Delta)>;
    static void SetSrcBreakpointMover(SrcBreakpointMover Mover);
    // Asks before it overwrites a file another program changed since it was
    // read (overwrite, reload, cancel); while a project function runs, the
    // edits go beside the file instead (NameBeside) and the save fails.
    bool SaveDocument(U32 FileNo);
    QString ApplyLineEndings(const QString &Text, int Format);
    QStringList GetDocsWithUnsavedChangesFileNames() const;
    Q_INVOKABLE bool HasDocumentWithUnsavedChanges() const;
    void UpdateDocTabBarTexts();

    // --- Tab bar, header bar, history, saved state (SourceTabBar.cpp, SourceHeaderBar.cpp) ---
    void UpdateDocTabBar();
    void UpdateDocTabBarHighlights();
    void SwapTabWithFirst(int Index);
    void InitHeaderBar(U32 FileNo);
    void FillHeaderBar(U32 FileNo);   // InitHeaderBar's work, the database's lock held
    void SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol);
    static QSymList GetFuncScopes(const QSymList &Funcs);
    void FillSymbolComboBox(QComboBox *Combo, const QSymList &Symbols, bool KeepEqualNames);
    QRect GetHeaderBarHoverRect() const;
    QComboBox *GetScopeComboBox() const { return m_comboScope; }
    QComboBox *GetSymbolComboBox() const { return m_comboSymbols; }
    QFrame *GetHeaderBar() const { return m_headerBar; }
    // Appends the entry unless the last one is on the same line; the index goes to the last entry.
    void AddObsvPoint(const OBSV_POINT &Point);
    int GetObsvPointIndex() const { return m_historyIndex; }
    void SelectObsvPoint(const OBSV_POINT &Point);

    // --- Tooltips (SourceWindowTooltips.cpp) ---
    void ShowSelectionTooltip(const QString &Selection, QPoint Pos, bool SourceRow);
    void ShowSymbolTooltip(const QString &Text, QPoint Pos, bool SourceRow, bool DropOutOfScope);
    void ShowInstTooltip(QPoint Pos);
    QTimer &TooltipDelayTimer() { return m_tooltipDelayTimer; }
    void SetPressPos(QPoint Pos) { m_pressPos = Pos; }

    // --- Execution counters, menus and action states (SourceWindowMenus.cpp) ---
    void UpdateExecActions();
    void UpdateLineExpansionActions();
    void UpdateSymbolActions();
    void UpdateCodeProfileActions();
    // The address ranges this window registered with the code profile.
    static QAddrRanges GetCodeProfileRanges();

    // Device events.
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceStopInstTraceDone() override;
    void OnDeviceBPStateChanged() override;

    using CWindow::RestoreState;

signals:
    void ResetExecCounters();
    void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);

public slots:
    // Saving and closing with questions; 2 from a question means cancelled.
    bool Save(const QString &FileNameOrPath);
    bool SaveAll();
    int NotifyUserClose(const QString &FilePathOrName);
    int NotifyUserCloseAll();
    int NotifyUserCloseAllButThis();
    void ResetFileSaveStates();
    // The open documents remembered and reopened around a program reload.
    void SaveState();
    void RestoreState();
    void SelectNextObsvPoint();
    void SelectPrevObsvPoint();
    void SetHeaderBarLocked(bool Locked);
    void AdjustHeaderBarLeftMargin();
    void UpdateCodeProfile();
    void ShowTooltipDelayed(const QPoint &Pos);
    void HideTooltipWhenCursorOutsideEditor();
    // Opens the file and selects the text (a find result, for one).
    void SelectTextIn(const QString &FilePath, int LineNo, int Col, int Len);
    void Clear() override;
    void Repaint() override;
    void Update(U32 NewPC) override;
    void SetFont(int FontID, QFont &Font) override;
    void SetColor(int ColorID, QColor &Color) override;
    void SetPreference(int VarID, int Value) override;
    void SetActive(bool Active) override;
    void ShowContextMenu(QPoint Pos) override;

protected slots:
    void OnMouseButtonClicked(QObject *pSource, QMouseEvent *pEvent);
    void OnMouseButtonReleased(QObject *pSource, QMouseEvent *pEvent);
    void OnMouseMoved(QMouseEvent *pEvent);
    bool OnMouseWheelScrolled(QObject *pSource, QWheelEvent *pEvent);
    void OnTabBarClicked(QPoint Pos, int Button);
    void OnEditorClicked(QPoint Pos, int Button);
    void OnSidebarClicked(int Row, int Button);
    void OnSizeChanged(int w, int h) override;
    void OnFocusChanged(bool HasFocus) override;
    void OnActionRunToCursorTriggered();
    void OnActionSetNextStmntTriggered();
    void OnActionSetNextPCTriggered();
    void OnActionGotoLineTriggered();
    void OnActionFindNextTriggered();
    void OnActionFindPrevTriggered();
    void OnActionFindNextUnderCursorTriggered();
    void OnActionShowCodeProfileTriggered();
    void OnActionLineNumberFreqTriggered(QAction *pAction);
    void OnActionViewNextObsvPointTriggered();
    void OnActionViewPrevObsvPointTriggered();
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    void OnTabIndexChanged(int Index);
    void OnTabCloseRequested(int Index);
    void OnCursorPositionChanged();
    void OnTextSelectionChanged();
    void OnVerticalScrollbarValueChanged(int Value);
    void OnLineExpansionRequested();
    void OnLineExpansionStateToggled(int DocLine);
    void OnActionShowNextDocumentTriggered();
    void OnActionViewPCTriggered();
    void OnActionExpandLineTriggered();
    void OnActionCollapseLineTriggered();
    void OnActionExpandAllLinesTriggered();
    void OnActionCollapseAllLinesTriggered();
    void OnCallStackUnwinded() override;
    void OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
    void OnDocumentEdited(const EDIT_EVENT &Event);
    void OnTooltipDelayTimerTimeout();
    void OnHeaderBarUpdateTimerTimeout();
    void OnComboBoxScopeIndexChanged();
    void OnComboBoxSymbolsIndexChanged();
    void OnActionLockHeaderBarTriggered();
    void OnTabBarContextMenuRequested(const QPoint &Pos);
    void OnSideBarContextMenuRequested(const QPoint &Pos);
    void OnTableHeaderContextMenuRequested(const QPoint &Pos);
    // Pos is on the editor's canvas (ShowContextMenu maps it there).
    void OnContextMenuRequested(QPoint Pos) override;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    struct CALL_SITE {
        U32 Addr;      // the call instruction
        CSrcLoc Loc;   // the line of the call
    };

    void BuildForm();
    SRC_FILE_INFO *RecordOfFileNo(U32 FileNo);
    // The file's bytes are no longer those the document was read from or last saved as.
    static bool IsChangedOnDisk(const SRC_FILE_INFO &Record);
    // The document's text read again from its file; its edits are dropped.
    void ReloadDocument(SRC_FILE_INFO &Record);
    static void ReportSaveFailure(const QString &Message);
    // A free name beside the file for the edits of a changed file: "demo.c"
    // gives "demo.tavix-edit.c", then "demo.tavix-edit-2.c", ...
    static QString NameBeside(const QString &Path);
    bool SaveBesideChangedFile(const SRC_FILE_INFO &Record, const QByteArray &Bytes);
    // Asks about the named unsaved documents and saves all on Yes; 2 when
    // cancelled or when a save failed.
    int AskAndSaveBeforeClosing(QStringList names);
    QAction *SrcAction(const char *name) const;
    void SetActionState(QAction *action, bool visible, bool enabled);
    void UpdateCounterRanges();
    void InitTabBarDropDownButton();
    void ShowActiveDocument();
    void PublishCursorLocation();
    // FuncSelected of a function (nothing for 0), then CallSiteSelected of its frame.
    void PublishFunc(ELF_SYM_HANDLE func);
    void OnFontChanged();
    SRC_FILE_INFO *ActiveRecord();
    // The record of an identity in m_documentOrder (always present there).
    const SRC_FILE_INFO &Record(const QString &key) const { return m_documents.constFind(key).value(); }
    SRC_FILE_INFO *FindRecord(const QString &FilePathOrName);
    bool MatchesDocument(const SRC_FILE_INFO &record, const QString &FilePathOrName) const;
    void RemoveTab(int index);
    QString FilePathOfLoc(const CSrcLoc &Loc) const;
    static bool IsTargetHalted();
    QList<CALL_SITE> GetCallSites() const;
    int SidebarMarkerOfRow(int row, bool halted, bool modified, const QList<CALL_SITE> &callSites);
    // The find dialog's start {column in the line's characters, 0-based line} of an editor position.
    QPoint GetFindStartPos(QPoint Pos) const;
    // Find Next or Prev of the dialog over its scope, from Pos in the active document.
    bool FindFrom(const QString &Text, QPoint Pos, bool Backward);

    CSourceEditor *m_editor = nullptr;
    CSideBar *m_sideBar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QToolButton *m_tabDropDown = nullptr;
    QFrame *m_headerBar = nullptr;
    QFrame *m_lineHeaderBarTop = nullptr;
    QFrame *m_lineHeaderBarBottom = nullptr;
    QComboBox *m_comboScope = nullptr;
    QComboBox *m_comboSymbols = nullptr;
    QScrollBar *m_hBar = nullptr;
    QScrollBar *m_vBar = nullptr;

    bool m_scrollToPcPending = false;
    bool m_cursorToPcPending = false;
    // The cursor goes back where the document had it: no click of the user's
    // picked that place, though a button may be down in another window.
    bool m_restoringCursor = false;
    bool m_autoExpandPcLine = false;
    bool m_showOutOfDate = false;
    bool m_contextMenuOpen = false;
    QTimer m_tooltipDelayTimer;
    QTimer m_headerBarUpdateTimer;
    // The open documents by identity, and the identities in opening order.
    QHash<QString, SRC_FILE_INFO> m_documents;
    QStringList m_documentOrder;
    QHash<QString, bool> m_savedFromEditor;
    CSrcLoc m_pcLoc;
    U32 m_pcAddr = 0;
    QString m_activeKey;
    QPoint m_pressPos{-100, -100};
    // Pointer input: a press on the selected word arms a drag of it.
    bool m_dragArmed = false;
    QString m_dragText;
    // The navigation history: appended by clicks, stepped through by the observation-point actions.
    QList<OBSV_POINT> m_history;
    int m_historyIndex = -1;
    QHash<U32, bool> m_outOfDateNoticed;
    QList<SRC_FILE_INFO> m_savedState;
    int m_savedTabIndex = -1;
    QString m_savedCurrentPath;
    static SaveFailureNotice s_saveFailureNotice;
    static SrcBreakpointMover s_srcBreakpointMover;
};
