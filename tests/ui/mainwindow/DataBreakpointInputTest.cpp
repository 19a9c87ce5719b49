// Data breakpoints on a symbol row set, edited and cleared through the context menus of the global and watched data windows, on the shipped demo project.
#include "ShippedProject.h"

#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/UserInput.h"

#include "device/Device.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>

namespace {

using namespace TestSupport;

class DataBreakpointInput : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("demo.vdebug"));
        if (!HasFatalFailure())
            StartAtMain();
    }
    // The window shown through the View menu, as a user opens it.
    CModelViewWindow *Show(const QString &entry, int id)
    {
        EXPECT_EQ(QString(), Menu({QStringLiteral("View"), entry}));
        auto *window = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(id));
        EXPECT_NE(nullptr, window);
        if (window)
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->GetView()->viewport()->height() > 10; }, 5000));
        return window;
    }
    // The top-level row of the symbol in the window's view, scrolled into sight; invalid when none.
    QModelIndex RowOf(CModelViewWindow *window, const QString &name)
    {
        CTreeView *view = window->GetView();
        QModelIndex found;
        (void)QTest::qWaitFor([&] {
            const QAbstractItemModel *model = view->model();
            for (int r = 0; model && r < model->rowCount(); ++r) {
                if (model->index(r, 0).data().toString() == name) {
                    found = model->index(r, 0);
                    return true;
                }
            }
            return false;
        }, 5000);
        if (found.isValid())
            view->scrollTo(found);
        return found;
    }
    // A click on the symbol's row, then a right click there; the entries of
    // the menu, and the entry clicked (none when the text is empty).
    QStringList RightClickRow(CModelViewWindow *window, const QString &name, const QString &entry)
    {
        const QModelIndex row = RowOf(window, name);
        EXPECT_TRUE(row.isValid()) << name.toStdString() << " not in " << window->GetName().toStdString();
        if (!row.isValid())
            return {};
        QWidget *viewport = window->GetView()->viewport();
        const QPoint at = window->GetView()->visualRect(row).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        // As a user reads the row before the right click: its location shown
        // (a live window evaluates it again after each change).
        const QAbstractItemModel *model = window->GetView()->model();
        int location = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Location"))
                location = c;
        EXPECT_TRUE(location < 0 || QTest::qWaitFor([&] {
            return !model->index(row.row(), location, row.parent()).data().toString().trimmed().isEmpty();
        }, 5000)) << "no location shown for " << name.toStdString();
        QStringList entries;
        bool clicked = false;
        // The watched data window evaluates its rows again after a change; a
        // menu opened meanwhile offers no data breakpoint entry at all (the
        // symbol has no address for that moment): the user right-clicks again.
        const QStringList breakEntries = {QStringLiteral("Set Data Breakpoint"), QStringLiteral("Edit Data Breakpoint"),
                                          QStringLiteral("Clear Data Breakpoint")};
        for (int attempt = 0; attempt < 5 && !clicked; ++attempt) {
            PopupWatcher watcher([&](QMenu *menu) {
                entries = MenuEntries(menu);
                clicked = !entry.isEmpty() && ClickMenuEntry(menu, entry);
                if (!clicked)
                    menu->close();
            });
            RightClick(viewport, at);
            EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000)) << "no menu in " << window->GetName().toStdString();
            QCoreApplication::processEvents();
            EXPECT_EQ(1, watcher.Seen()) << "one menu for one right click in " << window->GetName().toStdString();
            const bool offered = std::any_of(breakEntries.begin(), breakEntries.end(),
                                             [&](const QString &e) { return entries.contains(e); });
            if (entry.isEmpty() || offered)
                break;
            QCoreApplication::processEvents();
        }
        if (!entry.isEmpty())
            EXPECT_TRUE(clicked) << entry.toStdString() << " not among " << entries.join(QLatin1Char('|')).toStdString();
        QCoreApplication::processEvents();
        Reactivate();
        return entries;
    }
    // The device's data breakpoints at the address.
    QList<WP> At(U32 addr)
    {
        std::vector<WP> list(DEVICE_NUM_WPS);
        const int n = Dev().GetWatchpoints(list.data());
        QList<WP> out;
        for (int i = 0; i < n; ++i)
            if (list[size_t(i)].Addr == addr)
                out << list[size_t(i)];
        return out;
    }
};

} // namespace

// Set, Edit and Clear Data Breakpoint on g_counter's row, in the global data
// window and in the watched data window (the symbol put there through the
// global window's menu): the dialogs answered through their buttons, the
// device's list checked after each, and the breakpoint halts the program.
TEST_F(DataBreakpointInput, SetEditAndClearThroughTheSymbolRowsMenu)
{
    const QString name = QStringLiteral("g_counter");
    const U32 addr = U32(ElfApi::GetAddrFromText(name).Start);
    ASSERT_NE(0u, addr);
    CModelViewWindow *globals = Show(QStringLiteral("Global Data"), TOOL_WINDOW_GLOBAL_DATA);
    ASSERT_NE(nullptr, globals);
    struct Place {
        const char *name;
        std::function<CModelViewWindow *()> open;
    };
    const Place places[] = {
        {"Global Data", [&] { return globals; }},
        {"Watched Data", [&]() -> CModelViewWindow * {
             // The global window's menu puts the symbol into the watched data.
             const QStringList entries = RightClickRow(globals, name, QString());
             QString watch;
             for (const QString &e : entries)
                 if (e.startsWith(QStringLiteral("Watch")) || e.contains(QStringLiteral("Watched")))
                     watch = e;
             EXPECT_FALSE(watch.isEmpty()) << entries.join(QLatin1Char('|')).toStdString();
             (void)RightClickRow(globals, name, watch);
             return Show(QStringLiteral("Watched Data"), TOOL_WINDOW_WATCHED_DATA);
         }},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        CModelViewWindow *window = place.open();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(At(addr).isEmpty());

        // Set: the dialog comes in set mode with the symbol's address; OK.
        QString title;
        bool locationEditable = false;
        {
            ModalWatcher ok([&](QWidget *w) {
                auto *dialog = qobject_cast<CWatchpointDialog *>(w);
                ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                title = dialog->windowTitle();
                locationEditable = dialog->groupBoxDataLocation->isEnabled();
                ClickButton(dialog->buttonBox->button(QDialogButtonBox::Ok));
            });
            const QStringList entries = RightClickRow(window, name, QStringLiteral("Set Data Breakpoint"));
            EXPECT_FALSE(entries.contains(QStringLiteral("Clear Data Breakpoint"))) << entries.join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(1, ok.Seen());
        }
        EXPECT_EQ(QStringLiteral("Set Data Beakpoint"), title);
        EXPECT_TRUE(locationEditable);
        ASSERT_TRUE(PumpUntil([&] { return At(addr).size() == 1; }, kSessionWaitMs)) << "no data breakpoint set";
        EXPECT_EQ(BP_STATE_ON, At(addr).first().State);
        const I32 accessBefore = At(addr).first().AccessType;

        // Edit: the location stays, the access becomes read/write (End in its list).
        {
            ModalWatcher ok([&](QWidget *w) {
                auto *dialog = qobject_cast<CWatchpointDialog *>(w);
                ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                title = dialog->windowTitle();
                locationEditable = dialog->groupBoxDataLocation->isEnabled();
                dialog->comboBoxAccessType->setFocus();
                QTest::keyClick(dialog->comboBoxAccessType, Qt::Key_End);
                ClickButton(dialog->buttonBox->button(QDialogButtonBox::Ok));
            });
            const QStringList entries = RightClickRow(window, name, QStringLiteral("Edit Data Breakpoint"));
            EXPECT_FALSE(entries.contains(QStringLiteral("Set Data Breakpoint"))) << entries.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(entries.contains(QStringLiteral("Clear Data Breakpoint"))) << entries.join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(1, ok.Seen());
        }
        EXPECT_EQ(QStringLiteral("Edit Data Breakpoint"), title);
        EXPECT_FALSE(locationEditable) << "an edit keeps the address";
        ASSERT_TRUE(PumpUntil([&] {
            const QList<WP> now = At(addr);
            return now.size() == 1 && now.first().AccessType == AT_READ_WRITE;
        }, kSessionWaitMs)) << "the edit did not replace the breakpoint (access was " << accessBefore << ")";

        // The program halts where it touches the counter.
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
        EXPECT_EQ(ElfApi::GetAddrFromText(QStringLiteral("main")).Start & ~1u,
                  ElfApi::GetSymAddrRange(ElfApi::GetFuncAtAddr(U32(Dev().GetPC()), false)).Start & ~1u)
            << "halted in main, by the counter";

        // Clear: the device's list has none at the address any more.
        (void)RightClickRow(window, name, QStringLiteral("Clear Data Breakpoint"));
        ASSERT_TRUE(PumpUntil([&] { return At(addr).isEmpty(); }, kSessionWaitMs)) << "still set";
        const QStringList after = RightClickRow(window, name, QString());
        EXPECT_TRUE(after.contains(QStringLiteral("Set Data Breakpoint"))) << after.join(QLatin1Char('|')).toStdString();
    }
}
