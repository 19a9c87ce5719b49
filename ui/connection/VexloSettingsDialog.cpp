// CVexloSettingsDialog: "Vexlo Settings", the probe's information and the target connection summaries with their sub-dialogs.
#include "ui/connection/VexloSettingsDialog.h"

#include "ui/connection/DeviceSelectionDialog.h"
#include "ui/connection/HostInterfaceDialog.h"
#include "ui/connection/TargetInterfaceDialog.h"

#include "device/Device.h"
#include "foundation/Frequency.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Outlives every dialog: a change made in one run keeps Save enabled in the
// next, until the program ends.
bool g_modified = false;

// The device hands its configuration over as UTF-8 bytes. Decoding it here gives the constructor
// and ApplyChange the same kind of text, so the dialog's copy and the device's current state can
// be compared.
QString DeviceText(const QByteArray &xml)
{
    return QString::fromUtf8(xml);
}

} // namespace

bool CVexloSettingsDialog::IsModified() { return g_modified; }
void CVexloSettingsDialog::ResetModified() { g_modified = false; }

// Takes a snapshot of the device's configuration into m_settings, the working copy that the
// summaries, the sub-dialogs and the command builders read from then on. The device itself changes
// only when ApplyChange runs commands.
CVexloSettingsDialog::CVexloSettingsDialog(QWidget *parent, CDevice &device, CorePluginLoader loadCorePlugin)
    : CDialog(parent), m_device(device), m_loadCorePlugin(std::move(loadCorePlugin)),
      m_settings(DeviceText(device.GetConfigXml()))
{
    // Must come first: the widget pointers used by the rest of the constructor are null until
    // SetupUi has filled them.
    SetupUi();
    InitDialogAppearance(this);
    // The summaries are changed only through the sub-dialogs, so the fields refuse typing. They
    // stay enabled, which keeps the text selectable and not greyed, and the window colour marks
    // them as display fields.
    for (QLineEdit *edit : {editBoxTargetDevice, editBoxTargetInterface, editBoxHostInterface}) {
        SetWidgetBackgroundRole(edit, QPalette::Window);
        edit->setReadOnly(true);
        edit->setEnabled(true);
    }
    // This cap also decides the dialog's width, because showEvent multiplies the height of
    // frameTargetDevice by 14. With a line height of 16 a row is at most 24 pixels high, which
    // gives a width of up to 336.
    for (QFrame *frame : {frameTargetDevice, frameHostInterface, frameTargetInterface})
        frame->setMaximumHeight(GetLineHeight(FONT_APP) + 8);
    ConnectSignals();
    UpdateTexts();
}

// Builds the widget tree from top to bottom: the probe's information, three summary rows, a
// separator and the buttons. Nothing is connected here, since ConnectSignals needs the finished
// buttons.
void CVexloSettingsDialog::SetupUi()
{
    setObjectName(QStringLiteral("VexloSettingsDialog"));
    resize(280, 359);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
    setWindowTitle(tr("Vexlo Settings"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(8);
    outer->setContentsMargins(10, 10, 10, 9);

    frameVexloInfo = new QGroupBox(tr("Vexlo"), this);
    frameVexloInfo->setObjectName(QStringLiteral("frameVexloInfo"));
    auto *info = new QGridLayout(frameVexloInfo);
    info->setObjectName(QStringLiteral("gridLayout_4"));
    // Adds one caption and value pair to the grid and stores the value label through the passed
    // pointer, which is how the members get set. The dash is a placeholder until showEvent writes
    // the device's data.
    auto addInfo = [&](int row, const char *name, const QString &text, QLabel **value, const char *valueName) {
        auto *label = new QLabel(text, frameVexloInfo);
        label->setObjectName(QString::fromLatin1(name));
        *value = new QLabel(QStringLiteral("-"), frameVexloInfo);
        (*value)->setObjectName(QString::fromLatin1(valueName));
        info->addWidget(label, row, 0);
        info->addWidget(*value, row, 1);
    };
    addInfo(0, "labelModelText", tr("Model:"), &labelModel, "labelModel");
    addInfo(1, "labelSerialNoText", tr("Serial-No:"), &labelSerialNo, "labelSerialNo");
    addInfo(2, "labelDLLVersionText", tr("API Version:   "), &labelDLLVersion, "labelDLLVersion");
    outer->addWidget(frameVexloInfo);

    // The outer frames' names cross over (the target-interface row lives in
    // "frameHostInterfaceOuter"): kept, since style sheets and tests find
    // the rows by these names.
    auto addRow = [&](const QString &title, const char *labelName, const char *outerName, const char *frameName,
                      const char *layoutName, const char *editName, const char *buttonName, QLabel **label,
                      QFrame **frame, QLineEdit **edit, QToolButton **button) {
        *label = new QLabel(title, this);
        (*label)->setObjectName(QString::fromLatin1(labelName));
        // Each row nests an outer frame, a grid, a sunken inner frame and a horizontal layout. The
        // edit has no frame of its own and the inner layout has no margins or spacing, so edit and
        // button look like one field.
        auto *outerFrame = new QFrame(this);
        outerFrame->setObjectName(QString::fromLatin1(outerName));
        auto *grid = new QGridLayout(outerFrame);
        grid->setHorizontalSpacing(7);
        grid->setVerticalSpacing(6);
        grid->setContentsMargins(0, 0, 0, 0);
        *frame = new QFrame(outerFrame);
        (*frame)->setObjectName(QString::fromLatin1(frameName));
        (*frame)->setFrameShape(QFrame::StyledPanel);
        (*frame)->setFrameShadow(QFrame::Sunken);
        (*frame)->setLineWidth(1);
        auto *row = new QHBoxLayout(*frame);
        row->setObjectName(QString::fromLatin1(layoutName));
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        *edit = new QLineEdit(*frame);
        (*edit)->setObjectName(QString::fromLatin1(editName));
        (*edit)->setFrame(false);
        *button = new QToolButton(*frame);
        (*button)->setObjectName(QString::fromLatin1(buttonName));
        (*button)->setText(QStringLiteral("..."));
        (*button)->setIcon(QIcon(QStringLiteral(":/Resources/Icons/pencil.png")));
        (*button)->setToolTip(tr("Choose via Dialog"));
        row->addWidget(*edit);
        row->addWidget(*button);
        grid->addWidget(*frame, 0, 0);
        outer->addWidget(*label);
        outer->addWidget(outerFrame);
    };
    addRow(tr("Target Device"), "labelTargetDevice", "frameTargetDeviceOuter", "frameTargetDevice",
           "horizontalLayout_5", "editBoxTargetDevice", "buttonSelectDevice", &labelTargetDevice, &frameTargetDevice,
           &editBoxTargetDevice, &buttonSelectDevice);
    // The member pointers cross over like the object names: frameHostInterface holds the target
    // interface row and frameTargetInterface the host interface row. The edits, labels and buttons
    // do match their row.
    addRow(tr("Target Interface"), "labelTargetInterface", "frameHostInterfaceOuter", "frameHostInterface",
           "horizontalLayout_4", "editBoxTargetInterface", "buttonSelectTargetIF", &labelTargetInterface,
           &frameHostInterface, &editBoxTargetInterface, &buttonSelectTargetIF);
    addRow(tr("Host Interface"), "labelHostInterface", "frameTargetInterfaceOuter", "frameTargetInterface",
           "horizontalLayout_6", "editBoxHostInterface", "buttonSelectHostIF", &labelHostInterface,
           &frameTargetInterface, &editBoxHostInterface, &buttonSelectHostIF);

    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttonBox);
}

// Save and Close are wired one by one instead of through the box's accepted and rejected signals,
// because both have to set m_result before the dialog closes. Both buttons exist only after
// SetupUi.
void CVexloSettingsDialog::ConnectSignals()
{
    connect(buttonSelectDevice, &QToolButton::clicked, this, &CVexloSettingsDialog::OnButtonSelectDeviceClicked);
    connect(buttonSelectHostIF, &QToolButton::clicked, this, &CVexloSettingsDialog::OnButtonSelectHostInterfaceClicked);
    connect(buttonSelectTargetIF, &QToolButton::clicked, this, &CVexloSettingsDialog::OnButtonSelectTargetInterfaceClicked);
    QDialogButtonBox *box = GetDialogButtonBox(this);
    connect(box->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &CVexloSettingsDialog::OnButtonCloseClicked);
    connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &CVexloSettingsDialog::OnButtonSaveClicked);
}

// Refreshes everything that depends on the connection, then settles the size in steps. The order
// matters: hiding the separator and the probe's box changes the height, the width is derived from
// a laid-out row, and centring needs the final size.
void CVexloSettingsDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    // Sampled once per showing. The device and host interface slots go by this value, while the
    // target interface slot asks the device again when clicked.
    m_locked = m_device.IsConnected();
    UpdateTexts();
    line->hide();
    frameVexloInfo->setVisible(m_locked);
    labelModel->setText(m_device.GetVexloFirmwareStr());
    labelSerialNo->setText(QString::number(m_device.GetVexloSN()));
    labelDLLVersion->setText(m_device.GetVexloLibVersionStr());
    adjustSize();
    // Lets pending layout work run so that the next size is computed from current geometry. User
    // input is held back, so no click is handled while the dialog is still being sized.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    resize(minimumSizeHint());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Reads the row's real height, so it has to follow the shrinking to the minimum size and the
    // event processing above.
    resize(14 * frameTargetDevice->height(), height());
    move(CFilterHeaderDialog::GetDialogCenterPos(this));
    if (QPushButton *close = buttonBox->button(QDialogButtonBox::Close))
        close->setFocus();
}

// Derives all three summaries afresh from m_settings. The slots call it after their sub-dialog
// even when that was cancelled, and this is also where Save picks up a newly set modified mark.
void CVexloSettingsDialog::UpdateTexts()
{
    editBoxHostInterface->setText(GetHostInterfaceText());
    editBoxTargetInterface->setText(GetTargetInterfaceText());
    editBoxTargetDevice->setText(GetDeviceText());
    if (QPushButton *save = buttonBox->button(QDialogButtonBox::Save))
        save->setEnabled(g_modified);
}

// Core index 0 and endianness 0 are treated as the plain case and left out. A device "X" with core
// index 1 and endianness 1 gives "X, Core #1, Big Endian".
QString CVexloSettingsDialog::GetDeviceText() const
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    QString text = s.DeviceName;
    if (s.CoreIndex != 0)
        text += QStringLiteral(", Core #%1").arg(s.CoreIndex);
    if (s.Endian != 0)
        text += QStringLiteral(", Big Endian");
    return text;
}

// Automatic speed wins over adaptive speed, and the stored number is shown only when neither is
// set. TargetIF 0 with automatic speed and multiple targets, DRPre 1 and IRPre 4, gives "JTAG:
// auto speed, DRPre=1, IRPRE=4".
QString CVexloSettingsDialog::GetTargetInterfaceText() const
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    QString text = s.TargetIF == 0 ? QStringLiteral("JTAG") : s.TargetIF == 1 ? QStringLiteral("SWD") : QString();
    text += QStringLiteral(": ");
    if (s.UseMaxSpeed)
        text += QStringLiteral("auto speed");
    else if (s.UseAdaptive)
        text += QStringLiteral("adaptive speed");
    else
        text += QString::fromLatin1(GetFrequencyText(s.Speed, true));
    if (s.MultipleTargets)
        text += QStringLiteral(", DRPre=%1, IRPRE=%2").arg(s.DRPre).arg(s.IRPre);
    return text;
}

// Mode 1 is USB and mode 2 is TCP/IP; another mode gives an empty text. The serial number appears
// only when UseSerialNo is set, so 123 is shown as "USB: SN=123" or not at all.
QString CVexloSettingsDialog::GetHostInterfaceText() const
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    if (s.ConnectMode == 1)
        return s.UseSerialNo ? QStringLiteral("USB: SN=%1").arg(s.USBSerialNo) : QStringLiteral("USB");
    if (s.ConnectMode == 2)
        return QStringLiteral("TCP/IP: ") + s.HostName;
    return QString();
}

// Compares the parsed fields and not the strings, so two texts that are merely written differently
// count as equal.
bool CVexloSettingsDialog::CompareConnectionSettings(const QString &a, const QString &b)
{
    const CONNECTION_SETTINGS x = ConnectionXml::Parse(a), y = ConnectionXml::Parse(b);
    // The host name and core index count too: a change of them alone must
    // reach the project file, or its old line re-applies the old value.
    return x.DeviceName != y.DeviceName || x.USBSerialNo != y.USBSerialNo || x.ConnectMode != y.ConnectMode ||
           x.UseSerialNo != y.UseSerialNo || x.TargetIF != y.TargetIF || x.Speed != y.Speed ||
           x.MultipleTargets != y.MultipleTargets || x.Endian != y.Endian || x.DRPre != y.DRPre ||
           x.IRPre != y.IRPre || x.HostName != y.HostName || x.CoreIndex != y.CoreIndex;
}

// Edits m_settings in place. A false result is only logged, and the slots carry on with their
// commands regardless.
bool CVexloSettingsDialog::ReplaceSection(const QString &fragment)
{
    if (ConnectionXml::ReplaceSection(m_settings, fragment))
        return true;
    LogWarning(QStringLiteral("Connection settings section not replaced: the fragment is empty or not found"));
    return false;
}

// Stores the arguments with each action and returns only the ids, so a caller must run the actions
// or fetch their text before the arguments are set again. An empty device name logs a warning and
// adds no device command.
QList<int> CVexloSettingsDialog::GetTargetDeviceSettings()
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    QList<int> ids;
    if (s.DeviceName.isEmpty()) {
        LogWarning(QStringLiteral("in function VexloSettingsDialog::GetTargetDeviceSettings: invalid device name"));
    } else {
        GuiAction::SetArgs(ACTION_PROJECT_SET_DEVICE, s.DeviceName);
        ids << ACTION_PROJECT_SET_DEVICE;
    }
    if (s.Endian != 0) {
        GuiAction::SetArgs(ACTION_TARGET_SET_ENDIANESS, 1);
        ids << ACTION_TARGET_SET_ENDIANESS;
    }
    return ids;
}

// The first argument names the connection and the second identifies the probe. USB with serial
// number 123 stores "USB" and "123"; without UseSerialNo the second argument is empty. Mode 2
// stores "IP" and the host name.
QList<int> CVexloSettingsDialog::GetHostInterfaceSettings()
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    if (s.ConnectMode == 1)
        GuiAction::SetArgs(ACTION_PROJECT_SET_HOST_IF, QStringLiteral("USB"),
                           s.UseSerialNo ? QString::number(s.USBSerialNo) : QString());
    else
        GuiAction::SetArgs(ACTION_PROJECT_SET_HOST_IF, s.ConnectMode == 2 ? QStringLiteral("IP") : QString(), s.HostName);
    return {ACTION_PROJECT_SET_HOST_IF};
}

// The returned order is the order of execution: the interface is selected first, then its speed.
// The JTAG chain position follows only when several targets share the chain.
QList<int> CVexloSettingsDialog::GetTargetInterfaceSettings()
{
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(m_settings);
    GuiAction::SetArgs(ACTION_PROJECT_SET_TARGET_IF,
                       s.TargetIF == 0 ? QStringLiteral("JTAG") : s.TargetIF == 1 ? QStringLiteral("SWD") : QString());
    GuiAction::SetArgs(ACTION_PROJECT_SET_TIF_SPEED, QString::fromLatin1(GetFrequencyText(s.Speed, true)));
    QList<int> ids{ACTION_PROJECT_SET_TARGET_IF, ACTION_PROJECT_SET_TIF_SPEED};
    if (s.MultipleTargets) {
        GuiAction::SetArgs(ACTION_PROJECT_SET_JTAG_CONFIG, s.DRPre, s.IRPre);
        ids << ACTION_PROJECT_SET_JTAG_CONFIG;
    }
    return ids;
}

// All three builders run before the first text is fetched. That works because no action id occurs
// in more than one list, so no builder overwrites arguments another one stored.
QStringList CVexloSettingsDialog::GetSaveLines()
{
    QStringList lines;
    for (const QList<int> &ids : {GetTargetDeviceSettings(), GetHostInterfaceSettings(), GetTargetInterfaceSettings()})
        for (int id : ids)
            lines << GuiAction::GetCommandText(id);
    return lines;
}

void CVexloSettingsDialog::ApplyChange(const QList<int> &actions)
{
    // The comparison has to precede the commands: they apply the new settings to the device, and
    // afterwards the two texts could match and the change go unnoticed. The mark is only ever
    // added to, so a later change back does not clear it.
    g_modified |= CompareConnectionSettings(m_settings, DeviceText(m_device.GetConfigXml()));
    (void)GuiAction::PerformList(actions);   // each command reports its own failure
}

void CVexloSettingsDialog::OnButtonSelectDeviceClicked()
{
    if (m_locked) {
        (void)ShowSettingLockedBox(labelTargetDevice->text());
        return;
    }
    // A copy goes into the selection, so a cancelled dialog leaves m_settings as it was.
    QString fragment = m_settings;
    const DEVICE_SELECTION result = CDeviceSelectionDialog::SelectDevice(m_device, fragment, false, QString());
    if (result.Accepted) {
        // The loader is optional, and calling an empty std::function would throw. The plugin is
        // loaded before the commands that select the device run.
        if (!result.DeviceName.isEmpty() && m_loadCorePlugin)
            (void)m_loadCorePlugin(U32(result.CoreId));   // a plugin that does not load reports itself
        // Without a settings text there is no fragment to splice; the
        // commands still carry the choice.
        if (ConnectionXml::IsFragment(fragment))
            (void)ReplaceSection(fragment);
        // The command list is built from m_settings, so it has to come after the splice.
        ApplyChange(GetTargetDeviceSettings());
    }
    UpdateTexts();
}

void CVexloSettingsDialog::OnButtonSelectHostInterfaceClicked()
{
    if (m_locked) {
        (void)ShowSettingLockedBox(labelHostInterface->text());
        return;
    }
    CHostInterfaceDialog dialog(this);
    dialog.Init();
    dialog.ConnectSignals();
    dialog.UpdateControls();
    dialog.SetSettings(m_settings);
    dialog.exec();
    // Both conditions must hold, so a cancelled dialog, or one that returns no usable fragment,
    // changes neither m_settings nor the device.
    if (dialog.GetResult() == 1 && ConnectionXml::IsFragment(dialog.GetSettings())) {
        (void)ReplaceSection(dialog.GetSettings());   // a text without the section: the commands still apply
        ApplyChange(GetHostInterfaceSettings());
    }
    UpdateTexts();
}

// Unlike the other two rows this one opens while connected. The sub-dialog is told about the
// connection and decides itself what stays editable.
void CVexloSettingsDialog::OnButtonSelectTargetInterfaceClicked()
{
    CTargetInterfaceDialog dialog(this);
    dialog.Init();
    dialog.ConnectSignals();
    dialog.UpdateControls();
    dialog.SetLocked(m_device.IsConnected());
    // Repeated because the lock state was set after the first call and the controls have to
    // reflect it.
    dialog.UpdateControls();
    dialog.SetSettings(m_settings);
    dialog.exec();
    if (dialog.GetResult() == 1 && ConnectionXml::IsFragment(dialog.GetSettings())) {
        (void)ReplaceSection(dialog.GetSettings());   // a text without the section: the commands still apply
        ApplyChange(GetTargetInterfaceSettings());
    }
    UpdateTexts();
}

void CVexloSettingsDialog::OnButtonSaveClicked()
{
    // Contains the commands for all three rows, not just the changed one, and is built from
    // m_settings.
    const QStringList lines = GetSaveLines();
    // A failed write was shown and logged by the project.
    if (CProject::GetInstance()->WriteConnectionSettings(CProject::GetInstance()->GetFilePath(), lines))
        LogInfo(QStringLiteral("Vexlo settings were written to the project file"));
    // Kept like Close: the caller follows the settings the sub-dialogs applied.
    m_result = 1;
    close();
}

void CVexloSettingsDialog::OnButtonCloseClicked()
{
    // Close reports 1 as well, because accepted sub-dialogs have already taken effect and the
    // caller has to follow them. It is set before close(), which ends the modal run.
    m_result = 1;
    close();
}
