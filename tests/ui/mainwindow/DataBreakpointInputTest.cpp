// Data breakpoints on a symbol row set, edited and cleared through the context menus of the global and watched data windows, on the shipped demo project.
#include "ShippedProject.h"

#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/UserInput.h"

#include "device/Device.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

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
        if (window) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->GetView()->viewport()->height() > 10; }, 5000));
        }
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
        {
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
        }
        if (!entry.isEmpty()) {
            EXPECT_TRUE(clicked) << entry.toStdString() << " not among " << entries.join(QLatin1Char('|')).toStdString();
        }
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

// A watched row's menu offers the row's own entries whenever the user opens
// it: right after a watch is added (a local of the halted function, typed
// into the console; a global, through Watch... and its dialog), and when
// opened at once after F10 and still open while the halt moves the source
// cursor to the new line and the rows are evaluated again. The entry chosen
// then acts on the row: Set Data Breakpoint with its address, View Data and
// View Source on the counter.
TEST_F(DataBreakpointInput, AWatchedRowsMenuOffersTheRowsEntriesAtAnyMoment)
{
    CModelViewWindow *window = Show(QStringLiteral("Watched Data"), TOOL_WINDOW_WATCHED_DATA);
    ASSERT_NE(nullptr, window);
    CTreeView *view = window->GetView();
    QWidget *viewport = view->viewport();
    const QStringList rowEntries = {QStringLiteral("Set Data Breakpoint"), QStringLiteral("View Source"),
                                    QStringLiteral("View Data")};
    // The entries the user can choose: shown and not greyed.
    const auto choosable = [](const QMenu *menu) {
        QStringList entries;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator() && action->isVisible() && action->isEnabled())
                entries << WithoutMnemonic(action->text());
        return entries;
    };
    auto missing = [&](const QStringList &entries) {
        QStringList gone;
        for (const QString &e : rowEntries)
            if (!entries.contains(e))
                gone << e;
        return gone.join(QLatin1Char('|')).toStdString();
    };
    for (const QString &name : {QStringLiteral("index"), QStringLiteral("g_counter")}) {
        if (name == QLatin1String("index")) {
            // Typed into the console.
            TypeConsoleCommand(QStringLiteral("Watch.Add (\"%1\")").arg(name));
        } else {
            // Watch... in the window's menu, the expression typed into its dialog and Return.
            int asked = 0;
            ModalWatcher type([&](QWidget *w) {
                auto *dialog = qobject_cast<CInputDialog *>(w);
                ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                ++asked;
                QWidget *field = dialog->lineEdit && dialog->lineEdit->isVisible() ? static_cast<QWidget *>(dialog->lineEdit)
                                                                                    : dialog->comboBox;
                field->setFocus();
                QTest::keyClicks(field, name);
                QTest::keyClick(field, Qt::Key_Return);
            });
            bool clicked = false;
            PopupWatcher watcher([&](QMenu *menu) {
                clicked = ClickMenuEntry(menu, QStringLiteral("Watch..."));
                if (!clicked)
                    menu->close();
            });
            const QModelIndex empty = view->model()->index(view->model()->rowCount() - 1, 0);
            RightClick(viewport, view->visualRect(empty).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000)) << "no menu";
            ASSERT_TRUE(clicked) << "no Watch... entry";
            ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 5000)) << "no dialog";
        }
        // At once: the row's menu.
        const QModelIndex row = RowOf(window, name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        QStringList entries;
        {
            PopupWatcher watcher([&](QMenu *menu) {
                entries = choosable(menu);
                menu->close();
            });
            RightClick(viewport, view->visualRect(row).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000)) << "no menu";
        }
        EXPECT_EQ("", missing(entries)) << name.toStdString() << " just typed: " << entries.join(QLatin1Char('|')).toStdString();
        Reactivate();
    }

    // As with -logfile: the log tells when the rows were evaluated again.
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    const QString logPath = logDir.filePath(QStringLiteral("tavix.log"));
    CmdLineOptions.LogFile = logPath;
    ASSERT_TRUE(OpenLogFile(0, logPath.toLocal8Bit().constData()));
    struct CloseLog {
        ~CloseLog()
        {
            CloseLogFile(0);
            CmdLineOptions.LogFile.clear();
        }
    } closeLog;
    const auto evaluations = [&] {
        LogFlush();
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("Updated Watched Data Window in") : qsizetype(0);
    };
    // Halted on the counter's line each time round the loop, F10 steps over it.
    const int line = Line("g_counter++;");
    ClickMargin(line);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(line)).state == BP_STATE_ON; }, kSessionWaitMs));
    const U32 addr = U32(ElfApi::GetAddrFromText(QStringLiteral("g_counter")).Start);
    int valueColumn = -1;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Value"))
            valueColumn = c;
    ASSERT_GE(valueColumn, 0);
    // Each entry in turn acts on the row: the data breakpoint dialog with its
    // address, the memory and the declaration of the counter (the console
    // echoes the command the entry ran).
    const QString hexAddr = QString::number(addr, 16);
    const struct {
        const char *entry;
        const char *command;
    } choices[] = {{"Set Data Breakpoint", nullptr}, {"View Data", "View.Data"}, {"View Source", "View.Source"}};
    for (const auto &choice : choices) {
        SCOPED_TRACE(choice.entry);
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
        const QModelIndex row = RowOf(window, QStringLiteral("g_counter"));
        ASSERT_TRUE(row.isValid());
        const QString before = row.siblingAtColumn(valueColumn).data().toString();
        const qsizetype evaluated = evaluations();
        const qsizetype echoed = ConsoleLines().size();
        QStringList entries;
        QString address;
        int dialogs = 0;
        bool clicked = false;
        {
            ModalWatcher cancel([&](QWidget *w) {
                ++dialogs;
                if (auto *dialog = qobject_cast<CWatchpointDialog *>(w)) {
                    address = dialog->editBoxAddress->text();
                    ClickButton(dialog->buttonBox->button(QDialogButtonBox::Cancel));
                } else if (auto *other = qobject_cast<QDialog *>(w)) {
                    other->reject();
                }
            });
            PopupWatcher watcher([&](QMenu *menu) {
                // The user reads the menu while the step ends, the row
                // shows the counter's new value and the rows are evaluated
                // again, then chooses.
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    const QModelIndex now = RowOf(window, QStringLiteral("g_counter"));
                    return Dev().IsHalted() && !Dev().IsJobQueued(JT_ANY_STEP) && StatusText() == QLatin1String("CPU halted")
                           && now.isValid() && now.siblingAtColumn(valueColumn).data().toString() != before
                           && evaluations() > evaluated;
                }, kSessionWaitMs)) << "the step did not end with a new value evaluated again";
                entries = choosable(menu);
                clicked = ClickMenuEntry(menu, QLatin1String(choice.entry));
                if (!clicked)
                    menu->close();
            });
            Press(Qt::Key_F10);
            RightClick(viewport, view->visualRect(row).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000)) << "no menu";
            if (!choice.command) {
                EXPECT_TRUE(!clicked || QTest::qWaitFor([&] { return dialogs > 0; }, 5000)) << "the entry opened nothing";
            }
        }
        EXPECT_EQ("", missing(entries)) << entries.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(clicked);
        if (!choice.command) {
            EXPECT_EQ(1, dialogs);
            EXPECT_EQ(addr, address.remove(QLatin1Char(' ')).toUInt(nullptr, 16)) << address.toStdString();
        } else {
            const QStringList ran = ConsoleLines().mid(echoed).filter(QLatin1String(choice.command));
            ASSERT_FALSE(ran.isEmpty()) << "no " << choice.command << " echoed";
            EXPECT_TRUE(ran.last().contains(QLatin1String("g_counter")) || ran.last().contains(hexAddr, Qt::CaseInsensitive))
                << ran.last().toStdString();
        }
        ASSERT_TRUE(Halted());
        Reactivate();
    }
}
