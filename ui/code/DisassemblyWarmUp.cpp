// CDisassemblyWindow: idle-time work after a page shows, so that the first page moves cost what the later ones do.
#include "ui/code/DisassemblyWindow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "ui/framework/Colors.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <iterator>

namespace {

// One step per tick of the zero timer, each about a page's arrangement or
// paint, so that input and paints queued meanwhile wait for one step at most.
// The pages below are joined to the arrangement, as a page move down
// appends them. The page above is only built and drawn: joined, it would
// renumber the rows, and the keys' rule takes a row number when nothing is
// selected and no PC is shown.
struct WARM_STEP {
    int Page;     // from the page shown: 1 the next below, -1 the one above; 0 the font's characters
    bool Paint;   // draw the page's rows off the screen, else arrange them
};
constexpr WARM_STEP kWarmSteps[] = {
    {0, true}, {1, false}, {1, true}, {-1, true}, {2, false}, {2, true},
};
constexpr int kWarmStepCount = int(std::size(kWarmSteps));

// A running target's memory is read only for the rows the user asks for.
bool TargetRuns()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected() && !dev->IsHalted();
}

} // namespace

void CDisassemblyWindow::ArmWarmUp()
{
    m_warmStep = 0;
}

void CDisassemblyWindow::StopWarmUp()
{
    m_warmStep = kWarmStepCount;
    if (m_warmTimer)
        m_warmTimer->stop();
}

void CDisassemblyWindow::StartWarmUp()
{
    if (m_warmTimer && m_warmStep < kWarmStepCount && !m_warmTimer->isActive())
        m_warmTimer->start();
}

void CDisassemblyWindow::OnWarmTimerTimeout()
{
    // A page waiting for its rows, a hidden window or a running target
    // pauses it until the next paint of a whole page.
    if (m_warmStep >= kWarmStepCount || IsEmpty() || !IsVisible() || !IsEnabled() || TargetRuns()
        || m_arrangement.Rows.empty() || RowsMissing() || m_lineHeight <= 0) {
        m_warmTimer->stop();
        return;
    }
    const WARM_STEP step = kWarmSteps[m_warmStep++];
    if (step.Page == 0)
        WarmGlyphs();
    else if (step.Page < 0)
        WarmPageAbove();
    else if (step.Paint)
        WarmPaintPage(step.Page);
    else
        WarmArrangePage(step.Page);
    if (m_warmStep >= kWarmStepCount)
        m_warmTimer->stop();
}

void CDisassemblyWindow::WarmArrangePage(int Page)
{
    // The rows a page move down to there would append, joined as it joins
    // them, without moving the page shown or selecting anything.
    const int visible = GetVisibleRowCount();
    const int missing = m_topRow + Page * std::max(1, visible - 1) + visible - GetRowCount();
    U32 start = 0, end = 0;
    if (missing <= 0 || !RangeBelow(missing, &start, &end) || !DisassembleItems(start, end))
        return;
    m_arrangement = JoinArrangements(std::move(m_arrangement), BuildRows(start, end));
    UpdateVertScrollBar();
}

void CDisassemblyWindow::WarmPageAbove()
{
    // What a page move up would arrange: its decoding, lookups and source
    // files are then at hand; its rows are drawn and let go.
    const int missing = std::max(1, GetVisibleRowCount() - 1) - m_topRow;
    U32 start = 0, end = 0;
    if (missing <= 0 || !RangeAbove(missing, &start, &end) || !DisassembleItems(start, end))
        return;
    const DISASM_ARRANGEMENT above = BuildRows(start, end);
    const DISASM_ROWS &rows = above.Rows;
    PaintRowsOffscreen(rows, std::max(0, int(rows.size()) - GetVisibleRowCount()), int(rows.size()));
}

QImage CDisassemblyWindow::OffscreenRowImage() const
{
    // The viewport's pixel ratio and resolution: the font resolves to the
    // same size, and its glyphs land in the caches the viewport's paint uses.
    const QWidget *viewport = m_textEdit->viewport();
    const qreal ratio = viewport->devicePixelRatioF();
    QImage image(QSize(ROW_WIDTH, m_lineHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(qRound(viewport->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(viewport->logicalDpiY() / 0.0254));
    image.fill(GetBaseColor());
    return image;
}

void CDisassemblyWindow::WarmPaintPage(int Page)
{
    const int visible = GetVisibleRowCount();
    const int first = m_topRow + Page * std::max(1, visible - 1);
    PaintRowsOffscreen(m_arrangement.Rows, std::max(0, first), std::min(GetRowCount(), first + visible));
}

void CDisassemblyWindow::PaintRowsOffscreen(const DISASM_ROWS &Rows, int First, int Last)
{
    // Drawn as the paint draws them: the instruction texts, encodings,
    // syntax colouring and glyphs the page will show.
    if (First >= Last)
        return;
    QImage image = OffscreenRowImage();
    QPainter p(&image);
    p.setFont(m_textEdit->font());
    const bool showEncodings = *SysVars[PREF_SHOW_ENCODINGS_ASM].Value != 0;
    const int indent = AnnotationsShown() ? ANNOTATED_INDENT : 0;
    const QColor selectedText = GetTextColor(true);
    // Rows not on the screen widen no scroll range.
    const int widest = m_widestText;
    const QRect rect(-m_hBar->value(), 0, ROW_WIDTH, m_lineHeight);
    for (int r = First; r < Last; ++r) {
        const bool annotation = size_t(r + 1) < Rows.size() && Rows[size_t(r + 1)].Addr == Rows[size_t(r)].Addr;
        PaintRowText(&p, Rows[size_t(r)], annotation, false, rect, showEncodings, indent, selectedText);
    }
    m_widestText = widest;
}

void CDisassemblyWindow::WarmGlyphs()
{
    // Every character an instruction, an encoding, an address or a label
    // may show, and the encoding's narrow blank (which may come from a
    // fallback font), so that no later page draws a glyph for the first time.
    QString printable;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        printable += QChar(c);
    QImage image = OffscreenRowImage();
    QPainter p(&image);
    p.setFont(m_textEdit->font());
    const QRect rect(0, 0, ROW_WIDTH, m_lineHeight);
    DrawRowText(&p, rect, printable);
    DrawRowText(&p, rect, QString(Util::DIGIT_SEPARATOR) + QLatin1Char('0'));
}
