// CBreakpointDialog: the "Breakpoint Properties" dialog that edits one code breakpoint record.
#include "BreakpointDialog.h"

#include "BreakpointWindow.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "script/ScriptConst.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the breakpoint form, loads a breakpoint record into its fields and reads a new record
// back out of them. The constructor creates the widgets first, because filling the task and type
// lists and connecting the signals both use them. SetBreakpoint then loads the fields and keeps a
// copy of the record in m_bp; GetBreakpoint joins the field contents with the address and source
// location of that copy, so it needs an earlier SetBreakpoint to name a place. Folding the extra
// actions after a click runs through a short timer, and accepting writes the inputs to the
// settings group named here.
const QStringList kGroup = {QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};

// A white group box, as the form draws its location group.
void MakeWhite(QGroupBox *box)
{
    QPalette p = box->palette();
    // All three colour groups are set so that the box stays white when the window loses focus or
    // the box is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, Qt::white);
        p.setColor(g, QPalette::Window, Qt::white);
    }
    box->setPalette(p);
    // A child widget does not fill its own background by default; without this the white Window
    // colour could go unpainted.
    box->setAutoFillBackground(true);
}

// The frame comes without a layout. Callers give it a row layout with zero margins, so that its
// content lines up with the boxes placed straight into the grid.
QFrame *PlainFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// A group box holding one widget.
QGroupBox *Group(QWidget *parent, const char *name, const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(box);
    // Adding the widget to the layout also makes it a child of the box. That is why callers can
    // create their check box, combo box or line edit without a parent.
    layout->addWidget(content);
    return box;
}

} // namespace

CBreakpointDialog::CBreakpointDialog(QWidget *parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
    SetupUi();
    InitDialogAppearance(this);
    m_sizeTimer = new QTimer(this);
    // Starting a running timer again restarts its interval, so several quick clicks end in one
    // resize.
    m_sizeTimer->setSingleShot(true);
    m_sizeTimer->setInterval(100);
    // The three line edits start at one column.
    const int width = std::max({labelMsgBox->sizeHint().width(), labelConsoleMsg->sizeHint().width(),
                                labelScriptCallback->sizeHint().width()});
    // Each label gets the widest size hint as its minimum: hints of 80, 95 and 85 pixels give 95
    // for all three.
    for (QLabel *label : {labelMsgBox, labelConsoleMsg, labelScriptCallback})
        label->setMinimumWidth(width);
    FillTaskFilterList();
    FillTypeList();
    // Replaces the larger start size from SetupUi. The height of 0 is a request for as little as
    // possible; the layout's minimum decides the real height.
    resize(250, 0);
    // The clicked signal comes from the user alone, while toggled would also follow setChecked.
    // Code that sets the check mark therefore has to call ShowExtraActions itself, as
    // SetBreakpoint does.
    connect(groupBoxExtraActions, &QGroupBox::clicked, this, &CBreakpointDialog::OnCheckBoxExtraActionsStateChanged);
    connect(checkBoxEnabled, &QCheckBox::stateChanged, this, &CBreakpointDialog::OnCheckBoxEnabledStateChanged);
    connect(m_sizeTimer, &QTimer::timeout, this, &CBreakpointDialog::OnSizeUpdateTimerTimeout);
    ShowExtraActions(groupBoxExtraActions->isChecked());
}

CBreakpointDialog::~CBreakpointDialog() = default;

void CBreakpointDialog::SetupUi()
{
    setObjectName(QStringLiteral("BreakpointDialog"));
    setWindowTitle(tr("Breakpoint Properties"));
    setWindowIcon(GetIcon(QStringLiteral("breakpoint-edit.png")));
    resize(308, 456);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(7);

    groupBox = new QGroupBox(tr("Breakpoint"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    MakeWhite(groupBox);
    auto *locGrid = new QGridLayout(groupBox);
    locGrid->setHorizontalSpacing(12);
    locGrid->setVerticalSpacing(9);
    locGrid->setContentsMargins(8, 8, 8, 12);
    labelLocationStatic = new QLabel(tr("Location:"), groupBox);
    labelLocationStatic->setObjectName(QStringLiteral("labelLocationStatic"));
    // Sample text that stands until SetBreakpoint writes the real location.
    labelLocation = new QLabel(QStringLiteral("main.c: 200"), groupBox);
    labelLocation->setObjectName(QStringLiteral("labelLocation"));
    labelLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    locGrid->addWidget(labelLocationStatic, 0, 0);
    locGrid->addWidget(labelLocation, 0, 1);
    locGrid->setColumnStretch(0, 2);
    locGrid->setColumnStretch(1, 5);
    grid->addWidget(groupBox, 0, 0);

    QFrame *frame = PlainFrame(this, "frame");
    auto *row1 = new QHBoxLayout(frame);
    row1->setContentsMargins(0, 0, 0, 0);
    checkBoxEnabled = new QCheckBox(tr("Enabled"));
    checkBoxEnabled->setObjectName(QStringLiteral("checkBoxEnabled"));
    groupBoxState = Group(frame, "groupBoxState", tr("State"), checkBoxEnabled);
    comboBoxType = new QComboBox;
    comboBoxType->setObjectName(QStringLiteral("comboBoxType"));
    groupBoxType = Group(frame, "groupBoxType", tr("Permitted Impl."), comboBoxType);
    // The 4 to 7 split is repeated in the skip count and task row below, which keeps the boxes of
    // both rows in line.
    row1->addWidget(groupBoxState, 4);
    row1->addWidget(groupBoxType, 7);
    grid->addWidget(frame, 1, 0);

    QFrame *frame2 = PlainFrame(this, "frame_2");
    auto *row2 = new QHBoxLayout(frame2);
    row2->setContentsMargins(0, 0, 0, 0);
    lineEditSkipCount = new QLineEdit(QStringLiteral("0"));
    lineEditSkipCount->setObjectName(QStringLiteral("lineEditSkipCount"));
    groupBoxSkipCount = Group(frame2, "groupBoxSkipCount", tr("Skip #"), lineEditSkipCount);
    comboBoxTaskFilter = new QComboBox;
    comboBoxTaskFilter->setObjectName(QStringLiteral("comboBoxTaskFilter"));
    // Editable so that a filter can name a task that is not in the list at the moment;
    // SetBreakpoint relies on this when its lookup fails.
    comboBoxTaskFilter->setEditable(true);
    groupBoxTaskFilter = Group(frame2, "groupBoxTaskFilter", tr("Task"), comboBoxTaskFilter);
    row2->addWidget(groupBoxSkipCount, 4);
    row2->addWidget(groupBoxTaskFilter, 7);
    grid->addWidget(frame2, 2, 0);

    groupBoxExpression = new QGroupBox(tr("Condition"), this);
    groupBoxExpression->setObjectName(QStringLiteral("groupBoxExpression"));
    auto *exprLayout = new QGridLayout(groupBoxExpression);
    comboBoxExpression = new QComboBox(groupBoxExpression);
    comboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
    comboBoxExpression->setEditable(true);
    radioButtonTriggerWhenTrue = new QRadioButton(tr("Trigger when true"), groupBoxExpression);
    radioButtonTriggerWhenTrue->setObjectName(QStringLiteral("radioButtonTriggerWhenTrue"));
    // The two radio buttons share a parent, which makes them exclude each other. Checking one here
    // gives the pair a defined start.
    radioButtonTriggerWhenTrue->setChecked(true);
    radioButtonTriggerWhenChanged = new QRadioButton(tr("Trigger on change"), groupBoxExpression);
    radioButtonTriggerWhenChanged->setObjectName(QStringLiteral("radioButtonTriggerWhenChanged"));
    exprLayout->addWidget(comboBoxExpression, 0, 0, 1, 2);
    exprLayout->addWidget(radioButtonTriggerWhenTrue, 1, 0);
    exprLayout->addWidget(radioButtonTriggerWhenChanged, 1, 1);
    grid->addWidget(groupBoxExpression, 3, 0);
    grid->addItem(new QSpacerItem(10, 5), 5, 0);

    // The leading blank of the title is the form's own.
    groupBoxExtraActions = new QGroupBox(tr(" Extra Actions"), this);
    groupBoxExtraActions->setObjectName(QStringLiteral("groupBoxExtraActions"));
    // Unchecking a checkable group box disables its children but keeps their text, so a user can
    // switch the actions off and on again without typing them anew.
    groupBoxExtraActions->setCheckable(true);
    groupBoxExtraActions->setChecked(true);
    auto *actions = new QVBoxLayout(groupBoxExtraActions);
    // Builds one label and edit pair inside a frame of its own and hands the three widgets back
    // through the out pointers. The separate frame lets ShowExtraActions hide a whole row at once,
    // and the order of the calls is the order on screen.
    const auto actionRow = [&](const char *frameName, QFrame **frameOut, const char *labelName, const QString &text,
                               QLabel **labelOut, const char *editName, QLineEdit **editOut) {
        QFrame *f = PlainFrame(groupBoxExtraActions, frameName);
        auto *l = new QHBoxLayout(f);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        *labelOut = new QLabel(text, f);
        (*labelOut)->setObjectName(QString::fromLatin1(labelName));
        *editOut = new QLineEdit(f);
        (*editOut)->setObjectName(QString::fromLatin1(editName));
        l->addWidget(*labelOut);
        l->addWidget(*editOut);
        actions->addWidget(f);
        *frameOut = f;
    };
    actionRow("frameMessageBox_2", &frameMessageBox_2, "labelMsgBox", tr("Popup Message:"), &labelMsgBox,
              "lineEditMsgBoxText", &lineEditMsgBoxText);
    actionRow("frameConsoleText", &frameConsoleText, "labelConsoleMsg", tr("Console Message: "), &labelConsoleMsg,
              "lineEditConsoleText", &lineEditConsoleText);
    // Mind the names: frameMessageBox holds the script callback row, while the popup message row
    // sits in frameMessageBox_2.
    actionRow("frameMessageBox", &frameMessageBox, "labelScriptCallback", tr("Script Callback:"), &labelScriptCallback,
              "lineEditScriptCallback", &lineEditScriptCallback);
    grid->addWidget(groupBoxExtraActions, 6, 0);
    grid->addItem(new QSpacerItem(20, 8), 7, 0);
    // Takes up spare height, so that the groups stay together at the top and the buttons at the
    // bottom.
    grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 9, 0);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CBreakpointDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CBreakpointDialog::reject);

    // Each call places its second widget after its first, so the pairs form a chain and have to
    // stay in this order.
    setTabOrder(buttonBox, checkBoxEnabled);
    setTabOrder(checkBoxEnabled, comboBoxType);
    setTabOrder(comboBoxType, lineEditSkipCount);
    setTabOrder(lineEditSkipCount, comboBoxTaskFilter);
    setTabOrder(comboBoxTaskFilter, comboBoxExpression);
    setTabOrder(comboBoxExpression, radioButtonTriggerWhenTrue);
    setTabOrder(radioButtonTriggerWhenTrue, radioButtonTriggerWhenChanged);
    setTabOrder(radioButtonTriggerWhenChanged, groupBoxExtraActions);
    setTabOrder(groupBoxExtraActions, lineEditConsoleText);
    setTabOrder(lineEditConsoleText, lineEditScriptCallback);
}

void CBreakpointDialog::FillTaskFilterList()
{
    comboBoxTaskFilter->clear();
    // The first entry carries an empty string as data, so a record without a task filter finds it
    // through findData.
    comboBoxTaskFilter->addItem(tr("none"), QString());
    const RTOS_TASK_SERVICES &s = BreakpointTasks::Services();
    // The hook is optional, hence the test. It runs before the task names are read below.
    if (s.UpdateIfHidden)
        s.UpdateIfHidden();
    const QStringList names = BreakpointTasks::GetTaskNames();
    const U32 current = BreakpointTasks::GetCurrTaskID();
    for (const QString &name : names) {
        const U32 id = BreakpointTasks::GetTaskId(name);
        // The visible text is name plus id, such as "Idle (3)", while the item data is the bare
        // name. SetBreakpoint searches the data, and GetBreakpoint strips the bracketed id from
        // the text again.
        const QString text = name + QLatin1Char(' ') + Util::Parenthesize(QString::number(id));
        if (id == current)
            comboBoxTaskFilter->addItem(GetIcon(QStringLiteral("arrow-pc.png")), text, name);
        else
            comboBoxTaskFilter->addItem(text, name);
    }
}

void CBreakpointDialog::FillTypeList()
{
    comboBoxType->clear();
    // The entry for any type has to stay first, because SetBreakpoint falls back to index 0. The
    // texts also serve as keys: SetBreakpoint finds an entry by its text and GetBreakpoint turns
    // the text back into a value.
    for (const char *name : {"BP_TYPE_ANY", "BP_TYPE_HARD", "BP_TYPE_SOFT"})
        comboBoxType->addItem(ScriptConst::GetDisplayText(name));
}

void CBreakpointDialog::ShowExtraActions(bool on)
{
    groupBoxExtraActions->setFlat(!on);
    frameConsoleText->setVisible(on);
    frameMessageBox->setVisible(on);
    frameMessageBox_2->setVisible(on);
    // Folded, the box keeps just enough height for its title line. A check box hint of 17 pixels
    // gives 17.85, cut to 17, plus 8, so 25.
    if (!on)
        groupBoxExtraActions->setFixedHeight(static_cast<int>(checkBoxEnabled->sizeHint().height() * 1.05) + 8);
    else {
        // setFixedHeight set both the minimum and the maximum, so both have to be released, or the
        // box would stay at its folded height.
        groupBoxExtraActions->setMinimumHeight(0);
        groupBoxExtraActions->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void CBreakpointDialog::OnCheckBoxExtraActionsStateChanged()
{
    m_sizeTimer->start();
}

void CBreakpointDialog::OnCheckBoxEnabledStateChanged() {}

void CBreakpointDialog::OnSizeUpdateTimerTimeout()
{
    // The rows are shown or hidden first, because adjustSize works from the size hint that
    // results.
    ShowExtraActions(groupBoxExtraActions->isChecked());
    adjustSize();
    // Returns to the fixed width and asks for a tiny height, which the layout raises to what the
    // visible rows need. Without it the dialog could stay too tall after folding.
    resize(250, 10);
    update();
}

void CBreakpointDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    CenterOnParent(this);
}

void CBreakpointDialog::SetBreakpoint(const CBreakpoint &bp)
{
    const CBreakpointCondition &c = bp.Condition;
    const CBreakpointActions &a = bp.Actions;
    const CBreakpointWindow *window = CBreakpointWindow::Existing();
    // An address counts as derived if the record has no source location of its own and the table
    // lists the address under a source line. Without a breakpoint window the plain title is used.
    const bool derived = window && !bp.SrcLoc.IsValid() && window->GetBreakpointsModel()->IsDerivedBP(bp.Addr);
    groupBox->setTitle(derived ? tr("Derived Breakpoint") : tr("Breakpoint"));
    labelLocation->setText(bp.GetLocationDisplayText());
    // The match is case sensitive because expressions differing in case can name different
    // symbols. An unlisted expression goes into the edit field without becoming a list entry.
    const int exprIndex = comboBoxExpression->findText(c.Expression, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (exprIndex >= 0)
        comboBoxExpression->setCurrentIndex(exprIndex);
    else
        comboBoxExpression->setEditText(c.Expression);
    const int typeIndex = comboBoxType->findText(BreakpointText::GetTypeText(bp.Type), Qt::MatchExactly);
    // A negative type, or one whose text is not listed, selects the first entry.
    comboBoxType->setCurrentIndex(bp.Type >= 0 && typeIndex >= 0 ? typeIndex : 0);
    // Any state other than disabled shows as enabled, BP_STATE_OFF included.
    checkBoxEnabled->setChecked(bp.State != BP_STATE_DISABLED);
    // In an exclusive pair the checked button cannot be unchecked directly. Setting both works
    // because the one that receives true unchecks the other.
    radioButtonTriggerWhenChanged->setChecked(c.DoTriggerOnChange);
    radioButtonTriggerWhenTrue->setChecked(!c.DoTriggerOnChange);
    lineEditSkipCount->setText(Util::FormatDec(c.SkipCount, true));
    // The lookup goes through the item data, since the visible text also holds the task id.
    const int taskIndex = comboBoxTaskFilter->findData(c.TaskFilter, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (taskIndex >= 0)
        comboBoxTaskFilter->setCurrentIndex(taskIndex);
    else
        comboBoxTaskFilter->setEditText(c.TaskFilter);
    if (!a.ConsoleText.isEmpty())
        lineEditConsoleText->setText(a.ConsoleText);
    if (!a.MsgBoxText.isEmpty())
        lineEditMsgBoxText->setText(a.MsgBoxText);
    if (!a.ScriptCallback.isEmpty())
        lineEditScriptCallback->setText(a.ScriptCallback);
    groupBoxExtraActions->setChecked(!a.IsEmpty());
    // GetBreakpoint takes just the address and the source location from this copy; the other
    // values come from the fields.
    m_bp = bp;
    // The setChecked call above emits no clicked signal, so the layout is brought into line here,
    // without the timer.
    ShowExtraActions(groupBoxExtraActions->isChecked());
}

CBreakpoint CBreakpointDialog::GetBreakpoint() const
{
    // Starts from a default record, so members without a field in the form come back with their
    // defaults rather than those of the loaded record.
    CBreakpoint bp;
    bp.Condition.Expression = comboBoxExpression->currentText();
    bp.Condition.DoTriggerOnChange = radioButtonTriggerWhenChanged->isChecked();
    QString skip = lineEditSkipCount->text();
    skip.remove(Util::DIGIT_SEPARATOR);
    bool ok = false;
    const int count = skip.trimmed().toInt(&ok, 10);
    // Text that is no number, overflows an int or is negative counts as no skipping: "12" gives
    // 12, while "abc" and "-5" give 0.
    bp.Condition.SkipCount = ok && count > 0 ? count : 0;
    QString task = Util::RemoveBracketed(comboBoxTaskFilter->currentText(), QLatin1Char('('), QLatin1Char(')'));
    // Removing the id from "Idle (3)" can leave a trailing blank, which would keep the name from
    // matching; simplified takes it off.
    task = task.simplified();
    bp.Condition.TaskFilter = task.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0 ? QString() : task;
    // With the group unchecked the action texts stay in their edits but do not enter the record.
    if (groupBoxExtraActions->isChecked()) {
        bp.Actions.MsgBoxText = lineEditMsgBoxText->text();
        bp.Actions.ConsoleText = lineEditConsoleText->text();
        bp.Actions.ScriptCallback = lineEditScriptCallback->text();
    }
    bp.Addr = m_bp.Addr;
    bp.SrcLoc = m_bp.SrcLoc;
    bp.State = checkBoxEnabled->isChecked() ? BP_STATE_ON : BP_STATE_DISABLED;
    // Narrowing to 16 bits keeps the sign of a value held as unsigned: 65535 becomes -1, and the
    // next line turns negative values into BP_TYPE_ANY.
    const int type = static_cast<I16>(ScriptConst::ToValue(comboBoxType->currentText()));
    bp.Type = type < 0 ? BP_TYPE_ANY : type;
    return bp;
}

void CBreakpointDialog::SaveSettings()
{
    QStringList recent = {comboBoxExpression->currentText()};
    for (int i = 0; i < comboBoxExpression->count(); ++i)
        recent.append(comboBoxExpression->itemText(i));
    // The first occurrence survives, so the current expression moves to the front: with "b"
    // current and a list of a, b, c the stored order is b, a, c.
    recent.removeDuplicates();
    CSettingsStore::SetValue(kGroup, QStringLiteral("RecentExpressionsList"), recent);
    CSettingsStore::SetValue(kGroup, QStringLiteral("DoTriggerOnChange"), radioButtonTriggerWhenChanged->isChecked());
    CSettingsStore::SetValue(kGroup, QStringLiteral("SkipCount"), lineEditSkipCount->text());
    // Despite its name, this key holds the task name kept as item data, not the numeric id.
    CSettingsStore::SetValue(kGroup, QStringLiteral("FilterTaskID"), comboBoxTaskFilter->currentData().toString());
    CSettingsStore::SetValue(kGroup, QStringLiteral("ExtraActionMsgBoxText"), lineEditMsgBoxText->text());
    CSettingsStore::SetValue(kGroup, QStringLiteral("ExtraActionConsoleText"), lineEditConsoleText->text());
    CSettingsStore::SetValue(kGroup, QStringLiteral("ScriptCallback"), lineEditScriptCallback->text());
}

void CBreakpointDialog::accept()
{
    // Settings are written on this path alone; the Cancel button leads to reject and leaves them
    // as they were.
    SaveSettings();
    CDialog::accept();
}
