// CSourceEditor: the text canvas of the source window with rows, cursor, selection, line expansion, painting and input.
#pragma once

#include "ui/code/SourceDocument.h"
#include "ui/code/SourceLine.h"

#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>

class CPopupMenu;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QWheelEvent;

// Shows one document at a time as rows of monospaced text on a plain child
// widget that it paints itself: syntax colours, line numbers, an expansion
// bar whose boxes show the machine instructions of a line as extra rows, the
// PC and call-site row colours the owner hands in, a stream or block
// selection and a blinking cursor. Keys navigate and select; the mouse places
// the cursor, selects and expands. It never reads files: the owner hands it
// the text, the path, the two scroll bars, the PC and the highlight colours,
// and listens to its signals. Editing keys go to a hidden plain-text edit
// per edited document (its edit buffer, with its own undo and redo), whose
// text the editor then shows and the owner saves. Thread: GUI. Owner: the source
// window (its parent widget).
class CSourceEditor : public QFrame {
    Q_OBJECT
public:
    // PREF_LINE_NUMBER_FREQ values.
    enum LINE_NUMBER_FREQ : int {
        LINE_NUMBERS_OFF = 0,
        LINE_NUMBERS_CURRENT = 1,
        LINE_NUMBERS_ALL = 2,
        LINE_NUMBERS_EVERY_5 = 3,
        LINE_NUMBERS_EVERY_10 = 4,
    };
    // GetWordAt modes.
    enum WORD_MODE : int { WORD_IDENTIFIER = 0, WORD_EXPRESSION = 1 };

    explicit CSourceEditor(QWidget *pParent = nullptr);
    ~CSourceEditor() override;

    // A copy of the font whose characters all advance by a whole number of
    // pixels, so that columns painted range by range line up with the caret.
    static QFont MakeCodeFont(const QFont &font);

    // --- Document ---
    // Shows a document: rows built, remembered expanded lines requested
    // again, scroll bars updated, blink timer started for a non-empty path.
    // Cursor, selection and scroll values stay as they are.
    void SetDocument(const QString &Text, const QString &Path);
    // No document, no cursor, no selection, PC none, no edit buffers;
    // expanded lines and edit permissions survive.
    void Reset();
    // As Reset, but the edit buffers of every document stay: what shows
    // when one document closes while others keep their edits.
    void ClearView();

    // --- Editing (SourceEditorEdit.cpp) ---
    // Documents are keyed by EditKeyOf their path (the program database's
    // file index of it, defined for any path). The question asked while a
    // target is connected, replaceable by tests; null: the message box.
    using EditQuestion = std::function<int()>;
    static void SetEditQuestion(EditQuestion Question);
    static U32 EditKeyOf(const QString &Path);
    // Free without a target connection; else once per document after a yes.
    bool IsEditingAllowed();
    QPlainTextEdit *CreateEditBuffer();
    // The shown document's buffer, or a shared empty one without undo steps.
    QPlainTextEdit *GetEditBuffer() const;
    bool HasEditBuffer(U32 FileNo) const;
    void PushCursorToEditBuffer();
    void PullCursorFromEditBuffer();
    // The undo history at a save: later undo and redo compare against it.
    void OnDocumentSaved(U32 FileNo);
    void CloseDocument(U32 FileNo);
    // The buffer's text of the document at the path; empty without a buffer.
    QString GetEditedText(const QString &Path) const;
    bool HasUnsavedChanges(U32 FileNo) const;
    // The shown document is a file and the restriction preference lets it be
    // edited now (the question while connected is asked at the edit itself).
    bool IsEditable() const;
    void SetTabSpacing(int Columns);
    const CSourceDocument &Document() const { return m_doc; }
    const QString &GetPath() const { return m_doc.Path(); }
    U32 GetFileNo() const { return m_doc.FileNo(); }
    int GetRowCount() const { return m_doc.RowCount(); }
    int GetLineCount() const { return m_doc.LineCount(); }

    // --- Rows, positions, addresses ---
    const CSourceLine &GetLine(int Row) const { return m_doc.Line(Row); }
    int GetLineLength(int Row) { return m_doc.LineLength(Row); }
    int GetRowOfLine(int Line) const { return m_doc.RowOfLine(Line); }
    QPoint GetTextPosOfSrcLoc(const CSrcLoc &Loc);
    QPoint GetDisplayCol(QPoint Pos) { return m_doc.DisplayCol(Pos); }
    // (0, row) of an instruction row showing the address; (0, 0) otherwise.
    QPoint GetTextPosOfAddr(U32 Addr);
    QPoint GetTextPosAt(QPoint Point) const;
    int GetRowAt(int Y) const;
    QRect GetVisibleRect() const;
    int GetTextLeft() const;
    int GetVisibleRowCount() const;
    int ViewRowToRow(int ViewRow) const { return ViewRow + TopRow(); }
    int RowToViewRow(int Row) const { return Row - TopRow(); }
    // The cursor row when it is in view, else the row of the PC location.
    int GetActionRow();
    // A source row's first code address (asked once); an instruction row's address.
    I64 GetRowAddr(int Row);
    I64 GetLineEndAddr(int Row);
    // Whether the row's line has code of its own (asked once).
    bool HasOwnCode(int Row);

    // --- Cursor, scrolling, selection ---
    void SetCursorTextPos(QPoint Pos);
    QPoint GetCursorTextPos() const { return m_cursor; }
    int GetPreferredColumn() const { return m_preferredCol; }
    void RemoveCursor();
    void EnsureTextLineVisible(int Row, int MarginRows);
    void ScrollToRow(int Row, bool Centre);
    int GetColScrollDelta(int Col, int MarginCols) const;
    void SetSelection(QPoint Pos, int Length);
    const CTextSelection &GetSelection() const { return m_selection; }
    void ClearSelection();
    QString GetSelectedText();
    QRect GetSelectionViewRect();
    QString GetWordAt(QPoint Point, int Mode, bool Round);
    QString GetWordUnderCursor();
    void SelectAll();
    void EnsureCursorVisible();
    bool GetBlinkPhase() const { return m_blinkPhase; }
    bool IsBlinkTimerActive() const { return m_blinkTimer.isActive(); }

    // --- Highlights ---
    void HighlightAddr(U32 Addr, const QColor &Color);
    void HighlightSrcLine(const CSrcLoc &Loc, const QColor &Color);
    // An invalid colour removes all highlights, any other those of its RGB value.
    void ClearHighlights(const QColor &Color);
    const QMap<U32, QRgb> &GetAddrHighlights() const { return m_addrHighlights; }
    const QMap<int, QRgb> &GetLineHighlights() const { return m_lineHighlights; }

    // --- Line expansion ---
    bool IsRowExpandable(int Row);
    void RequestLineExpansion(const CSrcLoc &Loc);
    void RequestLinesExpansion(const QList<CSrcLoc> &Locs);
    QList<U32> GetPendingExpansionAddrs() const;
    void ApplyPendingExpansions();
    void ClearPendingExpansions();
    void CollapseLine(const CSrcLoc &Loc, bool Forget);
    void CollapseRow(int Row);
    void ToggleRowExpansion(int Row);
    void CollapseAllLines(bool Forget);
    bool IsAllExpanded() const;
    bool IsAllCollapsed() const;
    bool IsInExpansionBar(QPoint Point) const;
    int GetInstIndent(int Row) { return m_doc.InstIndent(Row); }
    // The remembered expanded lines of the shown document.
    QList<CSrcLoc> GetExpandedLines() const;
    // Forgets the expanded lines of a document (closed for good).
    void ForgetExpandedLines(const QString &Path);

    // --- Painting ---
    void UpdateScrollBars();
    // Paints the rows that meet Dirty (all when it is empty).
    void PaintCanvas(const QRect &Dirty = QRect());
    // Repaints only the rows whose colour or cursor changed since they were
    // last painted (a new PC line, call sites); everything when the view
    // moved, the selection changed or nothing was painted yet.
    void UpdateChangedRows();
    QRgb GetRowColor(int Row);
    void ClearColorRanges();
    QRect GetExpandBoxRect(int Row, bool ForBox) const;
    QRect GetRowRect(int Row);
    int GetLineNumberWidth() const;
    void ScanBlockComments() { m_doc.ScanBlockComments(); }
    // The index of the first instruction row of a source row whose address
    // is highlighted; -1 when none.
    int GetHighlightedInstIndex(int Row) const;

    // --- Input ---
    CPopupMenu *CreateContextMenu(QPoint Point);
    // The focus of the nearest enclosing debugger window, else of the canvas or the editor.
    bool HasFocus() const;
    // The cursor blinks in the focused editor only; without the focus it is
    // not shown and nothing is repainted for it. The enclosing window calls
    // this when its focus changes.
    void OnFocusChanged();

    // --- What the owner sets ---
    void SetScrollBars(QScrollBar *pHorizontal, QScrollBar *pVertical);
    QScrollBar *GetHScrollBar() const { return m_hBar; }
    QScrollBar *GetVScrollBar() const { return m_vBar; }
    QWidget *GetCanvas() const { return m_canvas; }
    void SetPCAddr(U32 Addr) { m_pcAddr = Addr; }
    U32 GetPCAddr() const { return m_pcAddr; }
    void SetPCLoc(const CSrcLoc &Loc) { m_pcLoc = Loc; }
    const CSrcLoc &GetPCLoc() const { return m_pcLoc; }
    void SetCursorPlacedByPC(bool Placed) { m_cursorPlacedByPC = Placed; }
    bool IsCursorPlacedByPC() const { return m_cursorPlacedByPC; }
    void SetSyntaxColoring(bool On) { m_syntaxColoring = On; }
    bool IsSyntaxColoring() const { return m_syntaxColoring; }
    void SetLineNumbersShown(bool Shown) { m_lineNumbersShown = Shown; }
    bool AreLineNumbersShown() const { return m_lineNumbersShown; }
    // While the instruction trace shows its selected instruction here, the
    // cursor row takes the backtrace colour.
    void SetTraceSelectionShown(bool Shown) { m_traceSelectionShown = Shown; }
    void SetSavedScrollPositions(int Horizontal, int Vertical);
    int GetLineHeight() const { return std::max(1, m_lineHeight); }
    int GetCharWidth() const { return std::max(1, m_charWidth); }
    int GetStrokeWidth() const { return m_strokeWidth; }

signals:
    void CursorPositionChanged(const QPoint &TextPos);
    void TextSelectionChanged();
    void CustomContextMenuRequested(const QPoint &Pos);
    void LineExpansionStateToggled(int DocLine);
    void LineExpansionRequested();
    void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
    void DocumentEdited(const EDIT_EVENT &Event);

public slots:
    bool OnPaint(QWidget *pWidget, const QRect &Dirty = QRect());
    void OnFontChanged(const QFont &Font);
    void OnDocumentEdited(const EDIT_EVENT &Event);
    void OnActionSelectAllTriggered();
    void OnActionCopyTriggered();
    // Edits of the context menu, through the edit buffer like typed keys:
    // the same permission, undo step, notifications and unsaved state.
    void OnActionCutTriggered();
    void OnActionPasteTriggered();
    void OnActionCollapseAllTriggered();
    void OnActionExpandAllTriggered();
    void OnCursorBlinkTimerTimeout();
    void OnHScrollBarValueChanged(int Value);
    void OnVScrollBarValueChanged(int Value);
    void OnMouseButtonClicked(const QMouseEvent *pEvent);
    void OnMouseButtonDoubleClicked(const QMouseEvent *pEvent);
    void OnMouseButtonReleased(const QMouseEvent *pEvent);
    void OnMouseMoved(const QMouseEvent *pEvent);
    void OnMouseWheelScrolled(QWheelEvent *pEvent);
    void OnPageKeyPressedViewMode(const QKeyEvent *pEvent);
    void OnArrowKeyPressedViewMode(const QKeyEvent *pEvent);
    void OnHomeEndKeyPressedViewMode(const QKeyEvent *pEvent);
    bool OnKeyPressedViewMode(const QKeyEvent *pEvent);
    bool OnKeyPressedEditMode(const QKeyEvent *pEvent);
    bool OnKeyPressed(QKeyEvent *pEvent);
    void OnKeyReleased(const QKeyEvent *pEvent);

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

private:
    int TopRow() const;
    int HScroll() const;
    bool ExpansionBarShown() const;
    int LineNumberArea() const;
    void Repaint();
    // Blink phase on; the blink timer runs while a document with a path is
    // shown in the focused editor.
    void RestartBlink();
    void StopBlink();
    // Repaints the caret's few pixels only.
    void UpdateCursorRect();
    void BuildRows(const QString &text, const QString &path);
    U32 DocKey() const;
    CSrcLoc RowLoc(int row) const;
    // The identifier or expression (WORD_MODE) at a column of the row's text
    // with tabs expanded; an instruction row's column counts from its text.
    // Its start in that text goes to *start.
    QString TextPartAt(int row, int column, int mode, int *start = nullptr);

    // Painting helpers (SourceEditorPaint.cpp).
    void PaintSelection(QPainter &p);
    // color: the row's GetRowColor, found before the painting.
    void PaintRow(QPainter &p, int row, QRgb color);
    void PaintRowText(QPainter &p, int row);
    void PaintLineNumber(QPainter &p, int row, QRgb color);
    void ColorizeRow(int row);
    int GetColorStartRow(int row) const;
    bool IsPcRow(int row);
    // Sets the painter's font only when it differs from the kind set last.
    void SetPainterFont(QPainter &p, int fontKind, int *current);

    // Expansion helpers (SourceEditorExpand.cpp).
    void ExpandLine(const CSrcLoc &loc);
    QString FormatInstRow(U32 addr) const;
    void RememberExpanded(const CSrcLoc &loc);
    void ForgetExpanded(const CSrcLoc &loc);

    // Input helpers (SourceEditorInput.cpp).
    int ColumnAt(QPoint point) const;
    void PlaceCursorAtPc();
    void BeginNavigation(bool shift);
    void EndNavigation(bool shift);
    // Display column of a character index of the row (tabs expanded).
    int DisplayColumnOf(int row, int charIndex);
    void SetCursorAtPoint(QPoint point);
    void StartSelection(QPoint point, bool block);
    void ExtendSelection(QPoint point);
    QPoint WordRight();
    QPoint WordLeft();
    void SetMouseCursorShape(Qt::CursorShape shape);

    CSourceDocument m_doc;
    QWidget *m_canvas = nullptr;
    QScrollBar *m_hBar = nullptr;
    QScrollBar *m_vBar = nullptr;
    QTimer m_blinkTimer;
    CTextSelection m_selection;
    int m_preferredCol = 0;
    QPoint m_cursor{-1, -1};
    bool m_blinkPhase = false;
    // What the canvas shows, as the last paints left it: the view and the
    // colour of each row in view. Valid false: unknown, repaint everything.
    struct PAINTED_VIEW {
        bool Valid = false;
        int Top = 0, HScroll = 0, Rows = 0, LineHeight = 0;
        QSize Size;
        QPoint Cursor;
        CTextSelection Selection;
        QList<QRgb> RowColors;   // by view row
        bool SameView(const PAINTED_VIEW &o) const
        {
            return Valid && o.Valid && Top == o.Top && HScroll == o.HScroll && Rows == o.Rows && LineHeight == o.LineHeight
                   && Size == o.Size && Selection.Block == o.Selection.Block && Selection.Start == o.Selection.Start
                   && Selection.End == o.Selection.End;
        }
    };
    PAINTED_VIEW CurrentView() const;
    PAINTED_VIEW m_painted;
    int m_lineHeight = 0;
    int m_charWidth = 0;
    int m_strokeWidth = 1;
    int m_lineNumberFontHeight = 0;
    int m_lineNumberDigitWidth = 0;
    int m_lineNumberAscent = 0;
    int m_ascent = 0;
    int m_savedHScroll = -1;
    int m_savedVScroll = -1;
    U32 m_pcAddr = 0xFFFFFFFF;
    CSrcLoc m_pcLoc;
    // Expanded lines of every document by document key (its path), each
    // entry (file index, line, 0); re-expanded when the document is shown.
    QMultiMap<U32, CSrcLoc> m_expandedLines;
    QList<CSrcLoc> m_pendingLocs;
    QSet<U32> m_pendingAddrs;
    QList<U32> m_pendingAddrOrder;
    int m_lineNumberMargin = 2;
    bool m_cursorPlacedByPC = false;
    bool m_syntaxColoring = true;
    bool m_lineNumbersShown = true;
    bool m_traceSelectionShown = false;
    Qt::CursorShape m_canvasCursor = Qt::IBeamCursor;

    // Editing (SourceEditorEdit.cpp).
    struct SAVED_STATE {
        bool EditedSinceSave = false;
        int UndoStepsAtSave = 0;
    };
    void DeleteEditBuffers();
    int BufferPosition(QPlainTextEdit *buffer, QPoint pos);
    // One edit of the shown document's buffer, from the cursor and selection:
    // the rows are rebuilt from its text and the edit is reported.
    void EditInBuffer(const std::function<void(QPlainTextEdit *)> &Edit);
    QPoint TextPosOfBuffer(QPlainTextEdit *buffer, int position);
    static EditQuestion s_editQuestion;
    QHash<U32, bool> m_editPermission;
    QHash<U32, QPlainTextEdit *> m_editBuffers;   // owned
    QHash<U32, SAVED_STATE> m_savedStates;
    QMap<U32, QRgb> m_addrHighlights;
    QMap<int, QRgb> m_lineHighlights;
};
