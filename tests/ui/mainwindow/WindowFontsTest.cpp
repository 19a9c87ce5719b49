// The fonts and style of every window as the program starts them: styled once at start-up, they look exactly as a
// full restyle of every style sheet would make them, with the user's saved fonts.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/DataGraphWindow.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMap>
#include <QHeaderView>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

const QStringList kFontGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Fonts")};

// Where a widget sits: the classes and names from the top, with the place
// among siblings of the same class and name.
QString PathOf(const QWidget *w, const QWidget *top)
{
    QStringList parts;
    for (; w && w != top; w = w->parentWidget()) {
        const QString className = QString::fromLatin1(w->metaObject()->className());
        int place = 0;
        if (const QWidget *parent = w->parentWidget())
            for (const QObject *sibling : parent->children()) {
                if (sibling == w)
                    break;
                if (sibling->isWidgetType() && sibling->objectName() == w->objectName()
                    && QLatin1String(sibling->metaObject()->className()) == className)
                    ++place;
            }
        parts.prepend(QStringLiteral("%1#%2[%3]").arg(className, w->objectName()).arg(place));
    }
    return parts.join(QLatin1Char('/'));
}

// Scroll bars, the plumbing of scroll areas, and headers or corner buttons
// their view keeps hidden paint no text: their fonts are never seen.
bool ShowsNoText(const QWidget *w)
{
    return qobject_cast<const QScrollBar *>(w) || w->objectName().startsWith(QLatin1String("qt_scrollarea_"))
        || ((qobject_cast<const QHeaderView *>(w) || w->inherits("QTableCornerButton")) && w->isHidden());
}

// The status bar's labels take a new text from its timer, and Qt lays the
// bar out again only on some events (a restyle among them): its places vary.
bool InStatusBar(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QStatusBar *>(w))
            return true;
    return false;
}

// What a widget shows of its style: font and colours, and its place when it is shown.
QString LookOf(const QWidget *w)
{
    const QPalette &p = w->palette();
    QString look = ShowsNoText(w) ? QString() : w->font().toString() + QLatin1Char(' ');
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                      QPalette::Button, QPalette::ButtonText, QPalette::Highlight})
        look += p.color(role).name() + QLatin1Char(' ');
    if (w->isVisible() && !InStatusBar(w))
        look += QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
    return look;
}

// The pixels of the window's shown parts but the status bar.
QList<QImage> PixelsOf(QWidget *top)
{
    QList<QImage> images;
    for (QWidget *w : top->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !InStatusBar(w))
            images << w->grab().toImage();
    return images;
}

QMap<QString, QString> LooksOf(QWidget *top)
{
    QMap<QString, QString> looks {{QString(), LookOf(top)}};
    // Popups (menus, a combo box's list) are windows of their own, made when first needed.
    for (const QWidget *w : top->findChildren<QWidget *>())
        if (w->window() == top)
            looks.insert(PathOf(w, top), LookOf(w));
    return looks;
}

// Every style sheet set again, as a change of the application font needs.
void RestyleEverything(QWidget *top)
{
    top->setStyleSheet(top->styleSheet());
    for (QWidget *w : top->findChildren<QWidget *>())
        if (!w->styleSheet().isEmpty())
            w->setStyleSheet(w->styleSheet());
}

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// The program's start: the application font set before the engine and the
// window, the user's fonts among the saved settings.
class WindowFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_appFont = QApplication::font();
        m_engine = std::make_unique<CEngine>();
        CSettingsStore::Clear();
        ResetFonts();
        SetFont(FONT_APP, GetAppFont(), false);
    }
    void TearDown() override
    {
        if (m_main) {
            m_main->close();
            delete m_main;
        }
        m_engine.reset();
        CSettingsStore::Clear();
        ResetFonts();
        QApplication::setFont(m_appFont);
        qInstallMessageHandler(nullptr);
    }
    void Start()
    {
        m_main = new CMainWindow(*m_engine);
        m_main->resize(1200, 860);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
        // The start-up's console lines are in the view before its picture is
        // taken (a slow start would paint them between the two pictures).
        (void)TestSupport::ConsoleLines();
        Settle();
    }

    QFont m_appFont;
    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
};

// With no saved fonts and with saved ones (a larger application font, a bold
// table font), every widget of every window, shown or in a closed dock, has
// the font, colours and place a full restyle gives it, and the main window's
// pixels stay the same through that restyle.
TEST_F(WindowFonts, EveryWindowStartsAsAFullRestyleLeavesIt)
{
    const QString family = GetAppFont().family();
    struct Case {
        const char *name;
        QStringList saved;   // FONT_APP, FONT_ITEM_NAME; empty: none saved
    } cases[] = {
        {"no saved fonts", {}},
        {"saved fonts", {family + QStringLiteral(", 11pt, Normal"), family + QStringLiteral(", 10pt, Bold")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.saved.isEmpty()) {
            CSettingsStore::SetValue(kFontGroups, QStringLiteral("FONT_APP"), c.saved[0]);
            CSettingsStore::SetValue(kFontGroups, QStringLiteral("FONT_ITEM_NAME"), c.saved[1]);
        }
        Start();
        if (!c.saved.isEmpty()) {
            EXPECT_EQ(11, QApplication::font().pointSize());
            EXPECT_EQ(11, m_main->menuBar()->font().pointSize());
            for (QDockWidget *dock : m_main->findChildren<QDockWidget *>())
                EXPECT_EQ(11, dock->font().pointSize()) << dock->objectName().toStdString();
        }
        const QMap<QString, QString> built = LooksOf(m_main);
        const QList<QImage> shown = PixelsOf(m_main);

        RestyleEverything(m_main);
        Settle();
        const QMap<QString, QString> restyled = LooksOf(m_main);
        for (const QString &path : built.keys())
            EXPECT_TRUE(restyled.contains(path)) << "gone after the restyle: " << path.toStdString();
        for (const QString &path : restyled.keys())
            EXPECT_TRUE(built.contains(path)) << "new after the restyle: " << path.toStdString();
        int differing = 0;
        for (auto it = built.cbegin(); it != built.cend(); ++it)
            if (it.value() != restyled.value(it.key()) && ++differing <= 10)
                ADD_FAILURE() << it.key().toStdString() << "\n  built:    " << it.value().toStdString()
                              << "\n  restyled: " << restyled.value(it.key()).toStdString();
        EXPECT_EQ(0, differing);
        EXPECT_TRUE(shown == PixelsOf(m_main));

        m_main->close();
        delete m_main;
        m_main = nullptr;
        CSettingsStore::Clear();
        ResetFonts();
        SetFont(FONT_APP, GetAppFont(), false);
    }
}

// Fonts changed from the console reach every table, each taking all kinds
// in before it refreshes once: its header, rows and columns are those of the
// new fonts (sizing the columns again changes none), and the data graph's
// second table and its content follow too.
TEST_F(WindowFonts, ChangedFontsReachEveryTable)
{
    Start();
    // Those built when first needed take part as well.
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
        (void)m_main->GetToolWindow(id);
    Settle();
    const QString family = GetAppFont().family();
    const QString mono = GetFont(FONT_APP_MONO).family();
    TypeConsoleCommand(QStringLiteral("Edit.Font (FONT_TABLE_HEADER, \"%1, 14pt, Bold\")").arg(family));
    TypeConsoleCommand(QStringLiteral("Edit.Font (FONT_ITEM_NAME, \"%1, 13pt, Normal\")").arg(family));
    TypeConsoleCommand(QStringLiteral("Edit.Font (FONT_APP_MONO, \"%1, 12pt, Normal\")").arg(mono));
    Settle();
    ASSERT_EQ(14, GetFont(FONT_TABLE_HEADER).pointSize()) << "the console changed the fonts";
    ASSERT_EQ(12, GetFont(FONT_APP_MONO).pointSize());

    int tables = 0;
    for (CWindow *window : m_main->GetWindowList()) {
        auto *table = qobject_cast<CModelViewWindow *>(window);
        if (!table || !table->GetView())
            continue;
        SCOPED_TRACE(window->GetName().toStdString());
        ++tables;
        EXPECT_EQ(qMax(GetLineHeight(FONT_ITEM_NAME), GetLineHeight(FONT_ITEM_VALUE)) + 3, table->GetRowHeight());
        // The filter bar gives the header its font and height.
        if (table->GetFilterHeaderView()) {
            EXPECT_EQ(14, table->GetHeader()->font().pointSize());
            EXPECT_TRUE(table->GetHeader()->font().bold());
            EXPECT_EQ(GetLineHeight(FONT_TABLE_HEADER) + 7, table->GetHeader()->height());
        }
        // The last column stretches with the view; the others are sized by their texts.
        const int last = table->GetLastVisibleColumn();
        QList<int> widths;
        for (int col = 0; col < table->GetColumnCount(); ++col)
            widths << table->GetColumnWidth(col);
        table->ResizeColumns(true);
        for (int col = 0; col < table->GetColumnCount(); ++col) {
            if (col != last) {
                EXPECT_EQ(widths[col], table->GetColumnWidth(col)) << "column " << col;
            }
        }
    }
    EXPECT_GT(tables, 0);

    CDataGraphWindow *graph = CDataGraphWindow::GetInstance();
    ASSERT_NE(nullptr, graph);
    for (CTreeView *view : {graph->GetSetupView(), graph->GetSamplesView()})
        EXPECT_EQ(14, view->header()->font().pointSize());
    // Its content shows in the monospace font.
    EXPECT_EQ(12, graph->centralWidget()->font().pointSize());
    EXPECT_EQ(mono, graph->centralWidget()->font().family());
}

} // namespace
