// The source editor on screen for tests: a host with scroll bars, a known font, preferences and made-up line information.
#include "EditorTestUtil.h"

#include "ui/framework/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace EditorTest {

// Gives a test a shown source editor in controlled surroundings: preference values that are put
// back afterwards, and callbacks that answer line and address questions from a map. The callbacks
// capture the FakeProgram object itself, so it must stay alive and in place while installed, and
// its destructor replaces them with an empty SOURCE_CODE_INFO. The host sizes the editor from its
// line height, so the font has to be set before the row count. Key and mouse events go straight to
// the canvas, at points that PointOf works out from the scroll bar values.
PrefScope::~PrefScope()
{
    // Undoes the changes newest first, so an index set twice ends at its first value: 1 set to 5
    // and then 9 saves 1 and 5, and the loop writes 5, then 1.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        *SysVars[it->first].Value = it->second;
}

void PrefScope::Set(int index, int value)
{
    m_saved.emplace_back(index, *SysVars[index].Value);
    *SysVars[index].Value = value;
}

FakeProgram::FakeProgram(QMap<int, QList<U32>> lines, U32 maxInstLen)
    : Lines(std::move(lines))
{
    SOURCE_CODE_INFO info;
    // Any path that is not empty is file 7, so a document shown under another name gets this
    // program's lines too.
    info.FileIndexOf = [this](const QString &path) {
        Asked();
        return path.isEmpty() ? SourceCodeInfo::NO_FILE : 7u;
    };
    info.FilePathOf = [this](U32 file) {
        Asked();
        return file == 7 ? QStringLiteral("/src/test.c") : QString();
    };
    info.IsLineCodeSeparate = [this](const CSrcLoc &loc) {
        Asked();
        return loc.File == 7 && Lines.contains(loc.Line);
    };
    // The signed 64-bit result keeps -1, for no code, apart from every U32 address, 0xFFFFFFFF
    // included.
    info.FirstAddrAt = [this](const CSrcLoc &loc) {
        Asked();
        const QList<U32> addrs = loc.File == 7 ? Lines.value(loc.Line) : QList<U32>();
        return addrs.isEmpty() ? I64(-1) : I64(addrs.first());
    };
    info.InstAddrsAt = [this](const CSrcLoc &loc) {
        Asked();
        return loc.File == 7 ? Lines.value(loc.Line) : QList<U32>();
    };
    info.FirstRunInstAddrs = info.InstAddrsAt;
    info.HasSrcLocAt = [this](U32 addr) {
        Asked();
        for (const QList<U32> &addrs : Lines)
            if (addrs.contains(addr))
                return true;
        return false;
    };
    // The map is walked in ascending line order, so an address listed under two lines belongs to
    // the lower one.
    info.LastSrcLocAt = [this](U32 addr) {
        Asked();
        for (auto it = Lines.cbegin(); it != Lines.cend(); ++it)
            if (it.value().contains(addr))
                return CSrcLoc(7, it.key(), 0);
        return CSrcLoc(SourceCodeInfo::NO_FILE, 0, 0);
    };
    info.FirstSrcLocAt = info.LastSrcLocAt;
    // Only the first address in a line's list starts a statement, even if a later one is smaller.
    info.IsStmtStart = [this](U32 addr) {
        Asked();
        for (const QList<U32> &addrs : Lines)
            if (!addrs.isEmpty() && addrs.first() == addr)
                return true;
        return false;
    };
    // A depth rather than a flag keeps questions counted as batched after a nested batch returns.
    // Batches counts nested ones too.
    info.RunBatch = [this](const std::function<void()> &fn) {
        ++Batches;
        ++m_batchDepth;
        fn();
        --m_batchDepth;
    };
    // Texts are not counted by Asked(). The default is in hex, so address 26 reads "inst 1a".
    info.InstText = [this](U32 addr) {
        return Texts.contains(addr) ? Texts.value(addr) : QStringLiteral("inst %1").arg(addr, 0, 16);
    };
    info.EncodingText = [](U32) { return QStringLiteral("00 bf"); };
    info.MaxInstLen = [maxInstLen] { return maxInstLen; };
    SourceCodeInfo::Set(info);
}

FakeProgram::~FakeProgram()
{
    SourceCodeInfo::Set(SOURCE_CODE_INFO());
}

EditorHost::EditorHost(int visibleRows, int width, int pointSize)
    : m_width(width)
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(width + 40, 800);
    m_editor = new CSourceEditor(m_host.get());
    m_vBar = new QScrollBar(Qt::Vertical, m_host.get());
    m_hBar = new QScrollBar(Qt::Horizontal, m_host.get());
    m_editor->SetScrollBars(m_hBar, m_vBar);
    m_editor->SetTabSpacing(4);
    // The source window's part: expand what the editor asks for at once.
    QObject::connect(m_editor, &CSourceEditor::LineExpansionRequested, m_editor, [this] {
        m_editor->ApplyPendingExpansions();
        m_editor->ClearPendingExpansions();
    });
    SetFont(QFont(QStringLiteral("DejaVu Sans Mono"), pointSize));
    SetVisibleRows(visibleRows);
    m_vBar->setGeometry(width, 0, 16, 600);
    m_hBar->setGeometry(0, 780, width, 16);
    m_host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    m_host->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    m_editor->GetCanvas()->setFocus();
    QApplication::processEvents();
}

EditorHost::~EditorHost() = default;

// Nothing here resizes the editor, so after a change of line height SetVisibleRows has to be
// called again for the canvas to hold whole rows.
void EditorHost::SetFont(const QFont &font)
{
    const QFont code = CSourceEditor::MakeCodeFont(font);
    m_editor->GetCanvas()->setFont(code);
    m_editor->setFont(code);
    m_editor->OnFontChanged(code);
}

void EditorHost::SetVisibleRows(int rows)
{
    m_editor->setGeometry(0, 0, m_width, rows * m_editor->GetLineHeight());
    QApplication::processEvents();
}

void EditorHost::Show(const QString &text, const QString &path)
{
    m_editor->SetDocument(text, path);
    m_editor->UpdateScrollBars();
}

QImage EditorHost::Grab()
{
    m_editor->UpdateScrollBars();
    return m_editor->GetCanvas()->grab().toImage();
}

QPoint EditorHost::PointOf(QPoint textPos) const
{
    // The horizontal bar counts pixels and the vertical one rows. With a text left of 50, 8 by 16
    // cells and the vertical bar at 2, position (3, 5) gives x = 50 + 24 + 4 = 78 and y = 3 * 16 +
    // 8 = 56.
    const int x = m_editor->GetTextLeft() + textPos.x() * W() + W() / 2 - m_hBar->value();
    const int y = (textPos.y() - m_vBar->value()) * H() + H() / 2;
    return QPoint(x, y);
}

void EditorHost::Key(int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(m_editor->GetCanvas(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(m_editor->GetCanvas(), &release);
}

namespace {
void SendMouse(QWidget *w, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
{
    QMouseEvent event(type, QPointF(point), QPointF(w->mapToGlobal(point)), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}
} // namespace

void EditorHost::Press(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    SendMouse(Canvas(), QEvent::MouseButtonPress, point, button, button, mods);
}

void EditorHost::Move(QPoint point, Qt::MouseButtons buttons)
{
    SendMouse(Canvas(), QEvent::MouseMove, point, Qt::NoButton, buttons, Qt::NoModifier);
}

// The released button is named as the cause but is no longer among the held ones, as Qt reports
// it.
void EditorHost::Release(QPoint point, Qt::MouseButton button)
{
    SendMouse(Canvas(), QEvent::MouseButtonRelease, point, button, Qt::NoButton, Qt::NoModifier);
}

void EditorHost::DoubleClick(QPoint point)
{
    Press(point);
    Release(point);
    // Qt's order for a double click: this event stands in place of the second press.
    SendMouse(Canvas(), QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Release(point);
}

QString Lines(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace EditorTest
