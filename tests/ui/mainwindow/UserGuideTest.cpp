// What the user guide says the program does, done as the guide says on the assembled program with the shipped demo:
// what F5 does first, the colours of the source window's side bar, the watch key. The guide's keys and menu
// places are generated from the program's tables; these are the statements that are not.
#include "ShippedProject.h"

#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QImage>
#include <QTextDocumentFragment>

namespace {

using namespace TestSupport;

// The built guide as a reader sees it: the text without markup, blanks run together.
QString GuideText()
{
    QFile file(QStringLiteral(TAVIX_BUILD_DIR "/Doc/Tavix_UserGuide.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QTextDocumentFragment::fromHtml(QString::fromUtf8(file.readAll())).toPlainText().simplified();
}

// A colour as the guide names it: "red", "green", "pale yellow", else empty.
QString ColourName(const QColor &c)
{
    const float hue = c.hsvHueF() * 360.0f, saturation = c.hsvSaturationF(), value = c.valueF();
    if (value < 0.35f || saturation < 0.08f)
        return QString();
    if (saturation > 0.45f && (hue < 15.0f || hue > 345.0f))
        return QStringLiteral("red");
    if (saturation > 0.35f && hue > 80.0f && hue < 150.0f)
        return QStringLiteral("green");
    if (saturation < 0.35f && value > 0.85f && hue > 40.0f && hue < 70.0f)
        return QStringLiteral("pale yellow");
    return QString();
}

class UserGuideClaims : public ShippedCortexM {
protected:
    // The colours the side bar paints in the row of a source line, by the
    // number of pixels of each that has a name.
    QMap<QString, int> SideBarColoursAt(int line)
    {
        (void)TextPoint(line, 0);   // scrolled into view
        CSideBar *bar = m_source->GetSideBar();
        bar->repaint();
        const QImage image = bar->grab().toImage();
        const int h = bar->GetRowHeight();
        const int top = Editor()->RowToViewRow(Editor()->GetRowOfLine(line)) * h;
        QMap<QString, int> colours;
        for (int y = std::max(0, top); y < std::min(image.height(), top + h); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QString name = ColourName(image.pixelColor(x, y)); !name.isEmpty())
                    ++colours[name];
        return colours;
    }
    static std::string Text(const QMap<QString, int> &colours)
    {
        QStringList parts;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", ")).toStdString();
    }
};

} // namespace

TEST_F(UserGuideClaims, FirstStartSideBarColoursAndTheWatchKey)
{
    const QString guide = GuideText();
    ASSERT_FALSE(guide.isEmpty());
    const auto says = [&](const QString &text) {
        return guide.contains(text) ? ::testing::AssertionSuccess()
                                    : ::testing::AssertionFailure() << "the guide does not say: " << text.toStdString();
    };

    // F5 in a new project: halted in the reset code, not at main.
    ASSERT_TRUE(says(QStringLiteral("A new project resets with the mode Reset & Halt: the target halts where the processor "
                                    "starts after a reset, in the program's reset code (Reset_Handler in the Cortex-M demo), "
                                    "and the source window marks that line")));
    const U32 resetHandler = U32(ElfApi::GetAddrFromText(QStringLiteral("Reset_Handler")).Start) & ~1u;
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == resetHandler; }));
    // The guide's way on to main, where the demo's source shows.
    EXPECT_TRUE(says(QStringLiteral("Debug > Reset > Reset & Break At Symbol resets again and runs to main")));
    const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));

    // The side bar: a breakpoint's red dot, the PC's green arrow, a call site's pale yellow arrow.
    EXPECT_TRUE(says(QStringLiteral("The side bar left of the text marks breakpoints (a red dot), the program counter (a "
                                    "green arrow; its line is highlighted in green) and the call sites of the call stack "
                                    "(a pale yellow arrow).")));
    const int squareLine = Line("return v * v;");
    const int callLine = Line("return Square(p->x) + Square(p->y);");
    ASSERT_GT(callLine, 0);
    ClickMargin(squareLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(squareLine)).state == BP_STATE_ON; }, kSessionWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(squareLine); }));
    // The call stack unwinds in its window; its call sites then show in the source.
    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    const int otherLine = Line("g_counter++;");
    ClickMargin(otherLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(otherLine)).state == BP_STATE_ON; }, kSessionWaitMs));
    QMap<QString, int> atPc, atBreakpoint, atCallSite;
    EXPECT_TRUE(PumpUntil([&] {
        atPc = SideBarColoursAt(squareLine);
        atBreakpoint = SideBarColoursAt(otherLine);
        atCallSite = SideBarColoursAt(callLine);
        return atPc.value(QStringLiteral("green")) > 8 && atBreakpoint.value(QStringLiteral("red")) > 8
               && atCallSite.value(QStringLiteral("pale yellow")) > 8;
    }, kSessionWaitMs)) << "PC line: " << Text(atPc) << "; breakpoint line: " << Text(atBreakpoint)
                         << "; call site line: " << Text(atCallSite);

    // Ctrl+W on a word of the source: the watched data window lists it.
    EXPECT_TRUE(says(QStringLiteral("Ctrl+W adds the word under the cursor to the watched data window.")));
    ClickText(Line("g_counter++;"), 10);   // on the word
    Press(Qt::Key_W, Qt::ControlModifier);
    auto *watch = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(TOOL_WINDOW_WATCHED_DATA));
    ASSERT_NE(nullptr, watch);
    QStringList rows;
    EXPECT_TRUE(PumpUntil([&] {
        const QAbstractItemModel *model = watch->GetView() ? watch->GetView()->model() : nullptr;
        rows.clear();
        for (int row = 0; model && row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return watch->IsOpen() && rows.contains(QLatin1String("g_counter"));
    }, kSessionWaitMs)) << "not in the watched data window (open " << watch->IsOpen() << "), its rows: "
                         << rows.join(QStringLiteral(", ")).toStdString() << "; console:\n"
                         << ConsoleLines().join(QLatin1Char('\n')).toStdString();
}
