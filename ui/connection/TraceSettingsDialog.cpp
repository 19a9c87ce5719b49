// CTraceSettingsDialog: "Trace Settings", trace source, trace port width and timing, SWO clocks.
#include "ui/connection/TraceSettingsDialog.h"

#include "device/Device.h"
#include "foundation/Frequency.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/framework/FilterHeaderDialog.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Edits trace settings held in system variables and turns the user's choices into project command
// texts. Each show loads the variables into the widgets through InitFromSysVars; after that the
// widgets hold the pending state, and most of their signals end in UpdateControls, which decides
// what is visible, enabled or mirrored. For SWO, a measured core clock comes back as a device
// event, feeds SetCPUClock, which asks for matching SWO speeds, and that second answer refills the
// speed list. IsModified and GetCommands then compare the widgets with the variables, where 0
// stands for an automatic clock.
constexpr int kDefaultDelayPs = 2000;
// Together these give 201 list entries, with entry i at -5000 + 50 * i ps, so 0 ps is entry 100
// and the default 2000 ps is entry 140.
constexpr int kMinDelayPs = -5000, kMaxDelayPs = 5000, kDelayStepPs = 50;
// One below the largest int, because the spin box works in int while clocks arrive as U32.
constexpr int kMaxCpuClock = 2147483646;
constexpr int kTraceSwoCapability = 1;
// The values double as combo box indices: the index is compared with VAR_TRACE_SOURCE directly and
// set from it, so the order of the selection labels has to match.
enum { SOURCE_NONE = 0, SOURCE_PINS = 1, SOURCE_BUFFER = 2, SOURCE_SWO = 3 };

// Reads through the table's pointer on every call, so comparisons see the variable's value at that
// moment and not the one from when the dialog was shown.
I32 TraceVar(int index)
{
    return *SysVars[index].Value;
}

QGroupBox *Group(QWidget *parent, const QString &title, const char *name)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

} // namespace

// Fills the lists before connecting the signals, since adding the first item to an empty combo box
// already changes its current index and would run the slots on a half-built dialog. The current
// settings are loaded later, by showEvent.
CTraceSettingsDialog::CTraceSettingsDialog(QWidget *parent, CDevice &device) : CDialog(parent), m_device(device)
{
    SetupUi();
    InitDialogAppearance(this);
    for (const QString &label : SysVar::GetSelectionLabels(SysVar::Get(VAR_TRACE_PORT_WIDTH)))
        comboBoxTracePortWidth->addItem(label);
    for (QComboBox *combo : comboBoxDelay)
        for (int ps = kMinDelayPs; ps <= kMaxDelayPs; ps += kDelayStepPs)
            combo->addItem(FormatDelay(ps));
    spinBoxCpuClock->setRange(0, kMaxCpuClock);
    spinBoxCpuClock->setSingleStep(1);

    connect(comboBoxTraceSource, &QComboBox::currentIndexChanged, this, &CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged);
    connect(comboBoxTracePortWidth, &QComboBox::currentIndexChanged, this,
            &CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged);
    for (QComboBox *combo : comboBoxDelay)
        connect(combo, &QComboBox::currentIndexChanged, this, &CTraceSettingsDialog::OnComboBoxDelayValueChanged);
    // clicked fires for the user only, so setChecked in InitFromSysVars does not run these two
    // slots.
    connect(checkBoxIdenticalDelays, &QCheckBox::clicked, this, &CTraceSettingsDialog::OnCheckBoxIdenticalDelaysClicked);
    connect(checkBoxOverrideTimings, &QCheckBox::clicked, this, &CTraceSettingsDialog::OnCheckBoxOverrideTimingsClicked);
    // editingFinished comes on Enter or loss of focus, which keeps the device from being asked for
    // speeds after each typed digit.
    connect(spinBoxCpuClock, &QSpinBox::editingFinished, this, &CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged);
    // Unlike clicked, stateChanged also fires when InitFromSysVars changes the box, so loading the
    // variables can itself request a core clock measurement.
    connect(checkBoxAutoSelectCpuClock, &QCheckBox::stateChanged, this, &CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered);
    connect(checkBoxAutoSelectSWOClock, &QCheckBox::stateChanged, this, &CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered);
    QDialogButtonBox *box = GetDialogButtonBox(this);
    connect(box->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CTraceSettingsDialog::OnButtonOkClicked);
    connect(box->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &CTraceSettingsDialog::OnButtonCancelClicked);
}

// Builds the widgets without any current values. The port page and the SWO page share one stacked
// widget, so only the page that fits the source is shown.
void CTraceSettingsDialog::SetupUi()
{
    setObjectName(QStringLiteral("TraceSettingsDialog"));
    setWindowTitle(tr("Trace Settings"));
    resize(255, 374);
    auto *outer = new QVBoxLayout(this);

    QGroupBox *source = Group(this, tr("Trace Source"), "groupBoxTraceSource");
    auto *sourceLayout = new QVBoxLayout(source);
    comboBoxTraceSource = new QComboBox(source);
    comboBoxTraceSource->setObjectName(QStringLiteral("comboBoxTraceSource"));
    comboBoxTraceSource->addItems(SysVar::GetSelectionLabels(SysVar::Get(VAR_TRACE_SOURCE)));
    sourceLayout->addWidget(comboBoxTraceSource);
    outer->addWidget(source);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    pageTracePort = new QWidget(stackedWidget);
    pageTracePort->setObjectName(QStringLiteral("pageTracePort"));
    auto *portLayout = new QVBoxLayout(pageTracePort);
    portLayout->setContentsMargins(0, 0, 0, 0);
    QGroupBox *width = Group(pageTracePort, tr("Trace Port Width"), "groupBoxTracePortWidth");
    auto *widthLayout = new QVBoxLayout(width);
    comboBoxTracePortWidth = new QComboBox(width);
    comboBoxTracePortWidth->setObjectName(QStringLiteral("comboBoxTracePortWidth"));
    widthLayout->addWidget(comboBoxTracePortWidth);
    portLayout->addWidget(width);
    QGroupBox *timing = Group(pageTracePort, tr("Trace Timing"), "groupBoxTraceTiming");
    auto *timingLayout = new QVBoxLayout(timing);
    checkBoxOverrideTimings = new QCheckBox(tr("Override Timings"), timing);
    checkBoxOverrideTimings->setObjectName(QStringLiteral("checkBoxOverrideTimings"));
    timingLayout->addWidget(checkBoxOverrideTimings);
    frameTraceTiming = new QFrame(timing);
    frameTraceTiming->setObjectName(QStringLiteral("frameTraceTiming"));
    auto *frameLayout = new QVBoxLayout(frameTraceTiming);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *rule = new QFrame(frameTraceTiming);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    frameLayout->addWidget(rule);
    checkBoxIdenticalDelays = new QCheckBox(tr("Identical delays for all data lines"), frameTraceTiming);
    checkBoxIdenticalDelays->setObjectName(QStringLiteral("checkBoxIdenticalDelays"));
    checkBoxIdenticalDelays->setChecked(true);
    frameLayout->addWidget(checkBoxIdenticalDelays);
    // Labels count from 0 like the data lines, object names from 1: the row "Delay D0:" holds
    // comboBoxDelay1, which is comboBoxDelay[0] in the code.
    for (int i = 0; i < 4; ++i) {
        frameDelay[i] = new QFrame(frameTraceTiming);
        frameDelay[i]->setObjectName(QStringLiteral("frameDelay%1").arg(i + 1));
        auto *row = new QHBoxLayout(frameDelay[i]);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(tr("Delay D%1:").arg(i), frameDelay[i]));
        comboBoxDelay[i] = new QComboBox(frameDelay[i]);
        comboBoxDelay[i]->setObjectName(QStringLiteral("comboBoxDelay%1").arg(i + 1));
        row->addWidget(comboBoxDelay[i], 1);
        frameLayout->addWidget(frameDelay[i]);
    }
    timingLayout->addWidget(frameTraceTiming);
    portLayout->addWidget(timing);
    portLayout->addStretch(1);
    stackedWidget->addWidget(pageTracePort);

    pageSWO = new QWidget(stackedWidget);
    pageSWO->setObjectName(QStringLiteral("pageSWO"));
    auto *swoLayout = new QVBoxLayout(pageSWO);
    swoLayout->setContentsMargins(0, 0, 0, 0);
    QGroupBox *cpu = Group(pageSWO, tr("CPU Clock"), "groupBoxCpuClock");
    auto *cpuLayout = new QHBoxLayout(cpu);
    checkBoxAutoSelectCpuClock = new QCheckBox(tr("Auto"), cpu);
    checkBoxAutoSelectCpuClock->setObjectName(QStringLiteral("checkBoxAutoSelectCpuClock"));
    checkBoxAutoSelectCpuClock->setChecked(true);
    spinBoxCpuClock = new QSpinBox(cpu);
    spinBoxCpuClock->setObjectName(QStringLiteral("spinBoxCpuClock"));
    cpuLayout->addWidget(checkBoxAutoSelectCpuClock);
    cpuLayout->addWidget(spinBoxCpuClock, 1);
    cpuLayout->addWidget(new QLabel(tr("Hz"), cpu));
    swoLayout->addWidget(cpu);
    QGroupBox *swo = Group(pageSWO, tr("SWO Clock"), "groupBoxSWOClock");
    auto *swoClock = new QHBoxLayout(swo);
    checkBoxAutoSelectSWOClock = new QCheckBox(tr("Auto"), swo);
    checkBoxAutoSelectSWOClock->setObjectName(QStringLiteral("checkBoxAutoSelectSWOClock"));
    checkBoxAutoSelectSWOClock->setChecked(true);
    comboBoxSWOClock = new QComboBox(swo);
    comboBoxSWOClock->setObjectName(QStringLiteral("comboBoxSWOClock"));
    // Editable, so that a speed the device did not offer can still be typed or shown; GetSWOSpeed
    // therefore parses text instead of using the index.
    comboBoxSWOClock->setEditable(true);
    swoClock->addWidget(checkBoxAutoSelectSWOClock);
    swoClock->addWidget(comboBoxSWOClock, 1);
    swoClock->addWidget(new QLabel(tr("Hz"), swo));
    swoLayout->addWidget(swo);
    // Present but without a setting behind them: they stay disabled.
    groupBoxTraceExceptions = Group(pageSWO, tr("Trace Exceptions"), "groupBoxTraceExceptions");
    auto *exceptions = new QHBoxLayout(groupBoxTraceExceptions);
    exceptions->addWidget(new QRadioButton(tr("Yes") + QString(10, QLatin1Char(' ')), groupBoxTraceExceptions));
    exceptions->addWidget(new QRadioButton(tr("No"), groupBoxTraceExceptions));
    groupBoxTraceExceptions->setEnabled(false);
    swoLayout->addWidget(groupBoxTraceExceptions);
    groupBoxPCSampling = Group(pageSWO, tr("PC Sampling Rate"), "groupBoxPCSampling");
    auto *sampling = new QHBoxLayout(groupBoxPCSampling);
    auto *rate = new QSpinBox(groupBoxPCSampling);
    rate->setObjectName(QStringLiteral("spinBoxPCSamplingRate"));
    sampling->addWidget(rate);
    groupBoxPCSampling->setEnabled(false);
    swoLayout->addWidget(groupBoxPCSampling);
    swoLayout->addStretch(1);
    stackedWidget->addWidget(pageSWO);
    outer->addWidget(stackedWidget, 1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttonBox);
}

// The text is also a key: InitFromSysVars looks entries up by it and GetDelay parses the part
// before the space back into a number. A change of format has to keep both working. Two decimals
// resolve 10 ps, finer than the 50 ps step, so no two list entries look alike.
QString CTraceSettingsDialog::FormatDelay(int ps)
{
    return (ps >= 1 ? QStringLiteral("+") : QString()) + QString::number(ps / 1000.0, 'f', 2) + QStringLiteral(" ns");
}

int CTraceSettingsDialog::GetDelay(int line) const
{
    if (line < 0 || line > 3 || !comboBoxDelay[line])
        return 0;
    // Without the override the combo boxes are ignored but keep their selection, so ticking the
    // box again brings the earlier choice back.
    if (!checkBoxOverrideTimings->isChecked())
        return kDefaultDelayPs;
    const QString text = comboBoxDelay[line]->currentText();
    // Adding 0.5 and taking the floor rounds to the nearest ps, because the product may land just
    // beside the whole number. "-4.95 ns" gives about -4950, then -4949.5, and the floor is -4950;
    // a plain cast could lose 1 ps.
    const double ns = text.left(text.indexOf(QLatin1Char(' '))).toDouble();
    return int(std::floor(ns * 1000.0 + 0.5));
}

// Returns 0 for Auto, the same encoding as VAR_SWO_CPU_SPEED, so both can be compared directly.
int CTraceSettingsDialog::GetCPUClock() const
{
    return checkBoxAutoSelectCpuClock->isChecked() ? 0 : spinBoxCpuClock->value();
}

// Returns 0 for Auto, else the parsed text; FillSWOSpeeds takes a result of -1 as no usable speed.
int CTraceSettingsDialog::GetSWOSpeed() const
{
    return checkBoxAutoSelectSWOClock->isChecked() ? 0 : ParseFrequencyText(comboBoxSWOClock->currentText());
}

// Maps the index to the number of data lines: 0 to 1, 1 to 2, and any other index, even -1 for no
// selection, to 4.
int CTraceSettingsDialog::ChosenWidth() const
{
    const int index = comboBoxTracePortWidth->currentIndex();
    return index == 0 ? 1 : index == 1 ? 2 : 4;
}

// With 0 the box shows the last measured clock, but the device is still asked with 0, not with the
// number shown. setValue does not emit editingFinished, so this does not send a second request
// through OnSpinBoxCPUClockValueChanged.
void CTraceSettingsDialog::SetCPUClock(U32 hz)
{
    const U64 shown = hz ? hz : m_device.GetMeasuredCoreHz();
    // The minimum is taken in 64 bits before the cast, so 3000000000 Hz becomes 2147483646 and not
    // a negative int.
    spinBoxCpuClock->setValue(int(std::min<U64>(shown, kMaxCpuClock)));
    (void)m_device.ScheduleGetCompatibleSWOSpeeds(hz);   // the answer arrives as an event
}

// Selects the first entry for 0 when the list has one. Any other speed is selected if listed and
// otherwise placed in the edit field, so an unlisted value is not lost; with an empty list 0
// appears as the text "0".
void CTraceSettingsDialog::SetSWOSpeed(U32 hz)
{
    const QString text = QString::number(hz);
    if (hz == 0 && comboBoxSWOClock->count() > 0) {
        comboBoxSWOClock->setCurrentIndex(0);
        return;
    }
    const int index = comboBoxSWOClock->findText(text, Qt::MatchExactly);
    if (index >= 0)
        comboBoxSWOClock->setCurrentIndex(index);
    else
        comboBoxSWOClock->setEditText(text);
}

// Replaces the offered speeds but keeps the user's choice. The choice must be read before clear(),
// which also empties the edit text. For example, 1000000 typed with Auto off is selected again if
// the new list has it, and else put back as text.
void CTraceSettingsDialog::FillSWOSpeeds(const QList<U32> &speeds)
{
    int p = GetSWOSpeed();
    // Text that gives no speed falls back to the value in the system variable.
    if (p == -1)
        p = TraceVar(VAR_SWO_SPEED);
    comboBoxSWOClock->clear();
    for (U32 speed : speeds)
        comboBoxSWOClock->addItem(QString::number(speed));
    if (checkBoxAutoSelectSWOClock->isChecked() && comboBoxSWOClock->count() > 0) {
        comboBoxSWOClock->setCurrentIndex(0);
        return;
    }
    const int index = comboBoxSWOClock->findText(QString::number(p), Qt::MatchExactly);
    if (index >= 0)
        comboBoxSWOClock->setCurrentIndex(index);
    else
        comboBoxSWOClock->setEditText(QString::number(p));
}

void CTraceSettingsDialog::OnDeviceGetCompatibleSWOSpeedsDone(U32, U32 count, const U32 *speeds)
{
    // The device always passes its request's 10 entries; the ones it did
    // not fill are 0 and no speed.
    QList<U32> list;
    // A null pointer or a count of 0 leaves the list empty, and FillSWOSpeeds still runs then, so
    // speeds of an earlier clock do not stay on offer.
    for (U32 i = 0; speeds && i < count && i < 10; ++i)
        if (speeds[i] != 0)
            list << speeds[i];
    FillSWOSpeeds(list);
}

// Second step of the automatic clock: SetCPUClock shows the measured value and at once requests
// the SWO speeds that fit it.
void CTraceSettingsDialog::OnDeviceMeasureCoreSpeedDone(U32 hz)
{
    SetCPUClock(hz);
}

// True when a line in use differs from 2000 ps, or when the project contains the timing command
// even if it sets just the defaults.
bool CTraceSettingsDialog::IsTimingOverridden()
{
    const int width = TraceVar(VAR_TRACE_PORT_WIDTH);
    const int lines = width == 1 ? 1 : width == 2 ? 2 : 4;
    // Only lines the width uses count: at width 2 a D2 of 2500 ps is ignored. The index arithmetic
    // needs the four delay variables to be consecutive.
    for (int i = 0; i < lines; ++i)
        if (TraceVar(VAR_TRACE_PORT_DELAY_0 + i) != kDefaultDelayPs)
            return true;
    return CProject::GetInstance()->ContainsCommand(GuiAction::GetCommandName(ACTION_PROJECT_SET_TRACE_TIMING));
}

// Order matters here, because setting the combo boxes runs the connected slots, and these read the
// other widgets.
void CTraceSettingsDialog::InitFromSysVars()
{
    const int source = TraceVar(VAR_TRACE_SOURCE);
    comboBoxTraceSource->setCurrentIndex(source);
    // Set explicitly, since the index signal does not come when the source is already the selected
    // one.
    stackedWidget->setCurrentWidget(source == SOURCE_SWO ? pageSWO : pageTracePort);
    const int width = TraceVar(VAR_TRACE_PORT_WIDTH);
    const I32 d0 = TraceVar(VAR_TRACE_PORT_DELAY_0), d1 = TraceVar(VAR_TRACE_PORT_DELAY_1);
    // Compares just the lines the width uses; one line is trivially identical. This must precede
    // the delay loop: each combo change there runs UpdateControls, which for trace pins copies D0
    // over D1 to D3 while the box is ticked, so a stale tick would overwrite separate delays.
    checkBoxIdenticalDelays->setChecked(width == 1 || (width == 2 ? d1 == d0
                                                                  : d1 == d0 && TraceVar(VAR_TRACE_PORT_DELAY_2) == d0 &&
                                                                        TraceVar(VAR_TRACE_PORT_DELAY_3) == d0));
    checkBoxOverrideTimings->setChecked(IsTimingOverridden());
    frameTraceTiming->setVisible(checkBoxOverrideTimings->isChecked());
    for (int i = 0; i < 4; ++i) {
        int index = comboBoxDelay[i]->findText(FormatDelay(TraceVar(VAR_TRACE_PORT_DELAY_0 + i)), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A delay with no matching entry shows the default: 2010 ps gives "+2.01 ns", which lies
        // between two steps, so "+2.00 ns" is selected.
        if (index < 0)
            index = comboBoxDelay[i]->findText(FormatDelay(kDefaultDelayPs), Qt::MatchExactly | Qt::MatchCaseSensitive);
        comboBoxDelay[i]->setCurrentIndex(index);
    }
    comboBoxTracePortWidth->setCurrentIndex(
        comboBoxTracePortWidth->findText(SysVar::GetValueText(SysVar::Get(VAR_TRACE_PORT_WIDTH)), Qt::MatchExactly));
    SetCPUClock(U32(TraceVar(VAR_SWO_CPU_SPEED)));
    SetSWOSpeed(U32(TraceVar(VAR_SWO_SPEED)));
    checkBoxAutoSelectCpuClock->setChecked(TraceVar(VAR_SWO_CPU_SPEED) == 0);
    checkBoxAutoSelectSWOClock->setChecked(TraceVar(VAR_SWO_SPEED) == 0);
    UpdateControls();
}

// Derives visibility and enabled states from the current choices and may run at any time. It can
// re-enter itself, because mirroring D0 changes other combo boxes whose signals lead back here;
// that ends once the indices agree, as an unchanged index emits no signal.
void CTraceSettingsDialog::UpdateControls()
{
    QDialogButtonBox *box = GetDialogButtonBox(this);
    if (QPushButton *ok = box ? box->button(QDialogButtonBox::Ok) : nullptr)
        ok->setEnabled(true);
    const int source = comboBoxTraceSource->currentIndex();
    // These two sources have no settings on either page, so the whole stack is greyed out but
    // stays visible.
    if (source == SOURCE_NONE || source == SOURCE_BUFFER) {
        stackedWidget->setEnabled(false);
    } else if (source == SOURCE_PINS) {
        stackedWidget->setEnabled(true);
        // Width 1 shows D0 only, width 2 adds D1, and width 4 shows all four rows.
        const int w = ChosenWidth();
        frameDelay[1]->setVisible(w > 1);
        frameDelay[2]->setVisible(w > 2);
        frameDelay[3]->setVisible(w > 2);
        checkBoxIdenticalDelays->setVisible(w > 1);
        const bool identical = checkBoxIdenticalDelays->isChecked();
        // Hidden rows are mirrored too, since GetCommands passes four delays whatever the width
        // is.
        for (int i = 1; i < 4; ++i) {
            frameDelay[i]->setEnabled(!identical);
            if (identical)
                comboBoxDelay[i]->setCurrentIndex(comboBoxDelay[0]->currentIndex());
        }
    } else if (source == SOURCE_SWO) {
        stackedWidget->setEnabled(true);
        const bool s = m_device.GetHWCapabilityFlag(kTraceSwoCapability);
        // A field is editable only when its Auto box is off and the hardware reports the
        // capability.
        spinBoxCpuClock->setEnabled(!checkBoxAutoSelectCpuClock->isChecked() && s);
        comboBoxSWOClock->setEnabled(!checkBoxAutoSelectSWOClock->isChecked() && s);
        checkBoxAutoSelectCpuClock->setEnabled(s);
        checkBoxAutoSelectSWOClock->setEnabled(s);
        if (!s) {
            // The range 0 to 0 forces the shown clock to 0.
            spinBoxCpuClock->setRange(0, 0);
            comboBoxSWOClock->clear();
        }
    }
}

// Compares all four delays, whatever the width. Since GetDelay gives 2000 without the override,
// unticking the box counts as a change when a variable holds 2500.
bool CTraceSettingsDialog::TimingsDiffer() const
{
    for (int i = 0; i < 4; ++i)
        if (GetDelay(i) != TraceVar(VAR_TRACE_PORT_DELAY_0 + i))
            return true;
    // Catches what the numbers cannot show: with every delay at 2000, ticking the override is
    // still a change if the project has no timing command yet.
    const bool inProject =
        CProject::GetInstance()->ContainsCommand(GuiAction::GetCommandName(ACTION_PROJECT_SET_TRACE_TIMING));
    return checkBoxOverrideTimings->isChecked() != inProject;
}

// A changed source is enough. Otherwise only settings of that source are compared, so edits on the
// page of another source do not count, and for the sources without settings the result is false.
bool CTraceSettingsDialog::IsModified()
{
    if (comboBoxTraceSource->currentIndex() != TraceVar(VAR_TRACE_SOURCE))
        return true;
    if (TraceVar(VAR_TRACE_SOURCE) == SOURCE_PINS)
        return ChosenWidth() != TraceVar(VAR_TRACE_PORT_WIDTH) || TimingsDiffer();
    if (TraceVar(VAR_TRACE_SOURCE) == SOURCE_SWO)
        return GetSWOSpeed() != TraceVar(VAR_SWO_SPEED) || GetCPUClock() != TraceVar(VAR_SWO_CPU_SPEED);
    return false;
}

// Puts the source command before those of its settings and leaves out settings of other sources.
// With onlyChanged, going from width 4 to 2 on trace pins and touching nothing else gives the
// width command alone.
QStringList CTraceSettingsDialog::GetCommands(bool onlyChanged)
{
    QStringList commands;
    const int source = comboBoxTraceSource->currentIndex();
    if (!(onlyChanged && source == TraceVar(VAR_TRACE_SOURCE))) {
        // SetArgs stores the arguments that GetCommandText then puts into the text, so the two
        // calls belong together in this order.
        GuiAction::SetArgs(ACTION_PROJECT_SET_TRACE_SOURCE, SysVar::GetValueText(SysVar::Get(VAR_TRACE_SOURCE), source));
        commands << GuiAction::GetCommandText(ACTION_PROJECT_SET_TRACE_SOURCE);
    }
    if (source == SOURCE_PINS) {
        if (!(onlyChanged && ChosenWidth() == TraceVar(VAR_TRACE_PORT_WIDTH))) {
            GuiAction::SetArgs(ACTION_PROJECT_SET_TRACE_PORT_WIDTH, ChosenWidth());
            commands << GuiAction::GetCommandText(ACTION_PROJECT_SET_TRACE_PORT_WIDTH);
        }
        // The full list has timing only while the override is on. With onlyChanged it can also
        // appear with the override off: a D0 of 2500 then yields a command with 2000 for all four
        // lines, which returns them to the default.
        if (onlyChanged ? TimingsDiffer() : checkBoxOverrideTimings->isChecked()) {
            GuiAction::SetArgs(ACTION_PROJECT_SET_TRACE_TIMING, GetDelay(0), GetDelay(1), GetDelay(2), GetDelay(3));
            commands << GuiAction::GetCommandText(ACTION_PROJECT_SET_TRACE_TIMING);
        }
    } else if (source == SOURCE_SWO) {
        // One command carries both clocks, so a change to either sends both, the SWO speed first.
        if (!(onlyChanged && GetSWOSpeed() == TraceVar(VAR_SWO_SPEED) && GetCPUClock() == TraceVar(VAR_SWO_CPU_SPEED))) {
            GuiAction::SetArgs(ACTION_PROJECT_CONFIG_SWO, QString::fromLatin1(GetFrequencyText(GetSWOSpeed(), true)),
                               QString::fromLatin1(GetFrequencyText(GetCPUClock(), true)));
            commands << GuiAction::GetCommandText(ACTION_PROJECT_CONFIG_SWO);
        }
    }
    return commands;
}

// Switching to SWO acts as if the CPU clock's Auto box had just changed, so a measurement is
// requested when Auto is ticked.
void CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged(int index)
{
    stackedWidget->setCurrentWidget(index == SOURCE_SWO ? pageSWO : pageTracePort);
    if (index == SOURCE_SWO)
        OnActionAutoSelectCpuSpeedTriggered(checkBoxAutoSelectCpuClock->checkState());
    UpdateControls();
}

void CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged(int) { UpdateControls(); }
void CTraceSettingsDialog::OnComboBoxDelayValueChanged(int) { UpdateControls(); }
void CTraceSettingsDialog::OnCheckBoxIdenticalDelaysClicked() { UpdateControls(); }

// Only hides or shows the frame; GetDelay reads the check box itself, so no values need to change
// here.
void CTraceSettingsDialog::OnCheckBoxOverrideTimingsClicked()
{
    frameTraceTiming->setVisible(checkBoxOverrideTimings->isChecked());
}

void CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged()
{
    (void)m_device.ScheduleGetCompatibleSWOSpeeds(U32(GetCPUClock()));   // the answer arrives as an event
}

// Ignores its argument and reads the box, which lets the source slot call it directly. Even when
// no measurement is requested, the enabled states are brought up to date.
void CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered(int)
{
    if (checkBoxAutoSelectCpuClock->isChecked() && m_device.AreHaltEventsEnabled())
        (void)m_device.ScheduleMeasureCoreSpeed();   // the answer arrives as an event
    UpdateControls();
}

// Auto means the first offered speed, as in SetSWOSpeed and FillSWOSpeeds. With an empty list the
// selection waits for the device's next answer.
void CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered(int)
{
    if (checkBoxAutoSelectSWOClock->isChecked() && comboBoxSWOClock->count() > 0)
        comboBoxSWOClock->setCurrentIndex(0);
    UpdateControls();
}

// Only closes the dialog with the accepted result; the choices stay in the widgets, where
// IsModified and GetCommands can still read them.
void CTraceSettingsDialog::OnButtonOkClicked()
{
    accept();
}

// Needs no undo, since edits live only in the widgets and the next show loads the variables again.
void CTraceSettingsDialog::OnButtonCancelClicked()
{
    reject();
}

void CTraceSettingsDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    // The width follows the longest check box text, so it adapts to font and language: a hint of
    // 200 pixels gives 280. Resizing comes before the move, as the centre position depends on the
    // dialog's size.
    resize(int(1.4 * checkBoxIdenticalDelays->sizeHint().width()), minimumSizeHint().height());
    move(CFilterHeaderDialog::GetDialogCenterPos(this));
    InitFromSysVars();
    UpdateControls();
}
