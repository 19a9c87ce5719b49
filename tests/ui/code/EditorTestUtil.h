// The source editor on screen for tests: a host with scroll bars, a known font, preferences and made-up line information.
#pragma once

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceEditor.h"

#include "foundation/SysVar.h"

#include <QImage>
#include <QMap>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <vector>

namespace EditorTest {

// Sets preferences for a test's scope and restores the values it found.
class PrefScope {
public:
    PrefScope() = default;
    ~PrefScope();
    void Set(int index, int value);

private:
    std::vector<std::pair<int, int>> m_saved;
};

// A program made up for a test: the lines of file 7 with code, each with its
// instruction addresses. Installed as the editor's line information while it
// lives; instruction texts read "inst <address>".
class FakeProgram {
public:
    explicit FakeProgram(QMap<int, QList<U32>> lines, U32 maxInstLen = 4);
    ~FakeProgram();
    QMap<int, QList<U32>> Lines;
    QMap<U32, QString> Texts;   // instruction texts that differ from the default
    // The questions about lines and addresses asked inside a batch (RunBatch)
    // and outside one, and the batches run.
    int AskedInBatch = 0;
    int AskedOutsideBatch = 0;
    int Batches = 0;

private:
    void Asked() { ++(m_batchDepth > 0 ? AskedInBatch : AskedOutsideBatch); }
    int m_batchDepth = 0;
};

// The editor with a vertical and a horizontal bar beside it on a shown,
// active window, the canvas focused, in a fixed code font. The canvas holds
// exactly `visibleRows` rows. Thread: GUI. Owner: the test.
class EditorHost {
public:
    explicit EditorHost(int visibleRows = 20, int width = 600, int pointSize = 10);
    ~EditorHost();
    CSourceEditor *Editor() const { return m_editor; }
    QScrollBar *VBar() const { return m_vBar; }
    QScrollBar *HBar() const { return m_hBar; }
    QWidget *Canvas() const { return m_editor->GetCanvas(); }
    int H() const { return m_editor->GetLineHeight(); }
    int W() const { return m_editor->GetCharWidth(); }
    void SetFont(const QFont &font);
    void SetVisibleRows(int rows);
    // Shows a document and applies what it asks to expand, as the source window does.
    void Show(const QString &text, const QString &path = QStringLiteral("/src/test.c"));
    // The canvas as painted now.
    QImage Grab();
    // Canvas point of a text position's middle.
    QPoint PointOf(QPoint textPos) const;
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Press(QPoint point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Move(QPoint point, Qt::MouseButtons buttons = Qt::LeftButton);
    void Release(QPoint point, Qt::MouseButton button = Qt::LeftButton);
    void DoubleClick(QPoint point);

private:
    std::unique_ptr<QWidget> m_host;
    CSourceEditor *m_editor = nullptr;
    QScrollBar *m_hBar = nullptr;
    QScrollBar *m_vBar = nullptr;
    int m_width;
};

// "line 1\nline 2\n..." with n lines.
QString Lines(int n);

} // namespace EditorTest
