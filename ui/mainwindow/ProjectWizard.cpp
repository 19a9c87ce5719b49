// CProjectWizard: pages, recent values and the command lines of a new project.
#include "ProjectWizard.h"

#include "MainWindow.h"

#include "ui/connection/DeviceSelectionDialog.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "core/Core.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/ScriptConst.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Both ReadRecentValues and WriteRecentValues use this path; changing it makes the wizard start
// with its defaults, because the values stored before are no longer found.
const QStringList kGroups = {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};

// The text itself is what gets stored and written into the speed command. The default "1 MHz" in
// ReadRecentValues must stay in this list with the same spelling, because SelectItemByText matches
// exactly.
const char *const kSpeeds[] = {"1 kHz", "2 kHz",  "5 kHz",  "10 kHz", "20 kHz", "50 kHz", "100 kHz",
                               "200 kHz", "500 kHz", "1 MHz", "2 MHz", "3 MHz",  "4 MHz",  "5 MHz",
                               "8 MHz", "10 MHz", "12 MHz", "15 MHz", "20 MHz", "25 MHz", "50 MHz"};

struct PAGE_TITLE {
    const char *Title;
    const char *SubTitle;
};
// Indexed by page number, so the order must follow both the PAGE_ constants and the order in which
// SetupUi adds the pages.
const PAGE_TITLE kPageTitles[] = {
    {"Target Device", "Choose a Target Device"},
    {"Connection Settings", "Choose a Target and Host Interface"},
    {"Program File", "Choose the Program to be debugged"},
};

// The example the host option shows when IP is chosen.
const char *const kExampleAddress = "192.168.0.10";

// Host interface values of the script constants.
constexpr int kHostInterfaceUsb = 1;
constexpr int kHostInterfaceIp = 2;

// A line edit with its "..." button in one frame, as the form has it.
QFrame *EditWithButton(QWidget *parent, QLineEdit **edit, QToolButton **button, const char *editName,
                       const char *buttonName)
{
    // The edit and the button are returned through the pointers but belong to the frame, so they
    // are destroyed along with the page that holds it.
    auto *frame = new QFrame(parent);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    *edit = new QLineEdit(frame);
    (*edit)->setObjectName(QString::fromLatin1(editName));
    *button = new QToolButton(frame);
    (*button)->setObjectName(QString::fromLatin1(buttonName));
    (*button)->setText(QStringLiteral("..."));
    (*button)->setToolTip(QObject::tr("Choose via Dialog"));
    (*button)->setIcon(GetIcon(QStringLiteral("pencil.png")));
    layout->addWidget(*edit);
    layout->addWidget(*button);
    // Caps the frame at the text height plus 16 pixels, so a 15 pixel font gives at most 31 and
    // the row does not grow with the dialog.
    frame->setMaximumHeight((*edit)->fontMetrics().height() + 8 + 8);
    return frame;
}

void SelectItemByText(QComboBox *box, const QString &text)
{
    // A text that is not in the list gives index -1, which leaves the box without a current item.
    // Selecting the item that is already current emits no change signal.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
} // namespace

// The order matters. SetupUi creates the widgets that the connections need, and the connections
// stand before ReadRecentValues so that a stored host interface also switches the option label.
// The first page became current while SetupUi added it, before currentChanged was connected, so
// OnCurrentPageChanged is called by hand to fill in the titles and button states.
CProjectWizard::CProjectWizard(CMainWindow &mainWindow, CDevice &device)
    : CDialog(&mainWindow)
    , m_main(mainWindow)
    , m_device(device)
{
    SetupUi();
    InitDialogAppearance(this);
    GuiAction::Link(this);
    connect(buttonSelectDevice, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDevicePressed);
    connect(buttonSelectPeripherals, &QToolButton::released, this, &CProjectWizard::OnButtonSelectPeripheralsPressed);
    connect(buttonSelectDataFile, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDataFilePressed);
    connect(buttonBack, &QPushButton::released, this, &CProjectWizard::OnButtonBackPressed);
    connect(buttonNext, &QPushButton::released, this, &CProjectWizard::OnButtonNextPressed);
    connect(buttonCancel, &QPushButton::released, this, &CProjectWizard::OnButtonCancelPressed);
    connect(editBoxTargetDevice, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
    connect(comboBoxHostInterface, &QComboBox::currentIndexChanged, this,
            &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
    connect(stackedWidget, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
    ReadRecentValues();
    OnCurrentPageChanged(PAGE_TARGET);
}

CProjectWizard::~CProjectWizard()
{
    // Runs however the dialog ended, so the entries of a cancelled wizard are remembered too. The
    // child widgets still exist here; the QWidget base destructor deletes them later.
    WriteRecentValues();
}

void CProjectWizard::SetupUi()
{
    setObjectName(QStringLiteral("ProjectWizard"));
    setWindowTitle(tr("New Project Wizard"));
    setWindowIcon(GetIcon(QStringLiteral("wand.png")));
    resize(382, 274);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *frameTitle = new QFrame(this);
    frameTitle->setObjectName(QStringLiteral("frameTitle"));
    frameTitle->setAutoFillBackground(true);
    auto *titleLayout = new QVBoxLayout(frameTitle);
    titleLayout->setContentsMargins(11, 9, 11, 9);
    labelTitle = new QLabel(frameTitle);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    QFont bold = labelTitle->font();
    bold.setBold(true);
    labelTitle->setFont(bold);
    labelSubTitle = new QLabel(frameTitle);
    labelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
    labelSubTitle->setIndent(12);
    titleLayout->addWidget(labelTitle);
    titleLayout->addWidget(labelSubTitle);
    outer->addWidget(frameTitle);
    outer->addWidget(CreateSunkenLine(this, QStringLiteral("line")));

    // The index of a page in this stack is its page number everywhere else: pages must be added in
    // the order target, connection, data file.
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    outer->addWidget(stackedWidget, 1);

    auto *pageTarget = new QWidget(stackedWidget);
    pageTarget->setObjectName(QStringLiteral("pageTargetSettings"));
    auto *targetLayout = new QFormLayout(pageTarget);
    targetLayout->setContentsMargins(11, 11, 11, 11);
    targetLayout->addRow(tr("Device"), EditWithButton(pageTarget, &editBoxTargetDevice, &buttonSelectDevice,
                                                      "editBoxTargetDevice", "buttonSelectDevice"));
    // The device can only come from the selection dialog or the stored values. The peripheral file
    // below stays open to typing.
    editBoxTargetDevice->setReadOnly(true);
    SetWidgetBackgroundRole(editBoxTargetDevice, QPalette::Window);
    targetLayout->addRow(tr("Peripherals (optional)"),
                         EditWithButton(pageTarget, &editBoxTargetPeripherals, &buttonSelectPeripherals,
                                        "editBoxTargetPeripherals", "buttonSelectPeripherals"));
    stackedWidget->addWidget(pageTarget);

    auto *pageConnection = new QWidget(stackedWidget);
    pageConnection->setObjectName(QStringLiteral("pageConnectionSettings"));
    auto *connectionLayout = new QFormLayout(pageConnection);
    connectionLayout->setContentsMargins(11, 11, 11, 11);
    comboBoxTargetInterface = new QComboBox(pageConnection);
    comboBoxTargetInterface->setObjectName(QStringLiteral("comboBoxTargetInterface"));
    comboBoxTargetInterface->addItems({QStringLiteral("JTAG"), QStringLiteral("SWD")});
    connectionLayout->addRow(tr("Target Interface"), comboBoxTargetInterface);
    comboBoxTIFSpeed = new QComboBox(pageConnection);
    comboBoxTIFSpeed->setObjectName(QStringLiteral("comboBoxTIFSpeed"));
    // Editable, so a speed outside the list can be typed; finish() passes on the current text, not
    // an index.
    comboBoxTIFSpeed->setEditable(true);
    for (const char *speed : kSpeeds)
        comboBoxTIFSpeed->addItem(QString::fromLatin1(speed));
    connectionLayout->addRow(tr("Target Interface Speed"), comboBoxTIFSpeed);
    comboBoxHostInterface = new QComboBox(pageConnection);
    comboBoxHostInterface->setObjectName(QStringLiteral("comboBoxHostInterface"));
    comboBoxHostInterface->addItems({QStringLiteral("USB"), QStringLiteral("IP")});
    connectionLayout->addRow(tr("Host Interface"), comboBoxHostInterface);
    labelHostOption = new QLabel(tr("Serial No (optional)"), pageConnection);
    labelHostOption->setObjectName(QStringLiteral("labelHostOption"));
    editBoxHostOption = new QLineEdit(pageConnection);
    editBoxHostOption->setObjectName(QStringLiteral("editBoxHostOption"));
    connectionLayout->addRow(labelHostOption, editBoxHostOption);
    stackedWidget->addWidget(pageConnection);

    auto *pageData = new QWidget(stackedWidget);
    pageData->setObjectName(QStringLiteral("pageDataFile"));
    auto *dataLayout = new QVBoxLayout(pageData);
    dataLayout->setContentsMargins(11, 11, 11, 11);
    dataLayout->addWidget(new QLabel(tr("ELF, Motorola S-record, Intel Hex, or Binary file (optional)"), pageData));
    dataLayout->addWidget(EditWithButton(pageData, &editBoxDataFile, &buttonSelectDataFile, "editBoxDataFile",
                                         "buttonSelectDataFile"));
    dataLayout->addStretch(1);
    stackedWidget->addWidget(pageData);

    outer->addWidget(CreateSunkenLine(this, QStringLiteral("line_2")));
    // The buttons work through their own released signals, connected in the constructor. Nothing
    // here connects the accepted and rejected signals of the box, so Cancel reaches End by way of
    // OnButtonCancelPressed.
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBack = buttonBox->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
    buttonNext = buttonBox->addButton(tr("&Next >"), QDialogButtonBox::ActionRole);
    buttonCancel = buttonBox->addButton(QDialogButtonBox::Cancel);
    buttonNext->setDefault(true);
    buttonNext->setFocus();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(11, 7, 11, 9);
    buttons->addWidget(buttonBox);
    outer->addLayout(buttons);
}

// Each value falls back to a default, or to an empty text, when nothing is stored. With a stored
// "IP" the box moves from USB to IP, the handler enters the example address, and the stored option
// then replaces it; the other way round the stored option would be lost.
void CProjectWizard::ReadRecentValues()
{
    const auto value = [](const char *key, const QString &def = QString()) {
        return CSettingsStore::GetValue(kGroups, QString::fromLatin1(key), def).toString();
    };
    editBoxTargetDevice->setText(value("Device"));
    editBoxTargetPeripherals->setText(value("PeripheralFile"));
    // SWD by default: a Cortex-M needs it for SWO trace, and every simulated core speaks it.
    SelectItemByText(comboBoxTargetInterface, value("TargetInterface", QStringLiteral("SWD")));
    SelectItemByText(comboBoxTIFSpeed, value("TifSpeed", QStringLiteral("1 MHz")));
    // The host interface first: its reaction rewrites the option field.
    SelectItemByText(comboBoxHostInterface, value("HostInterface", QStringLiteral("USB")));
    editBoxHostOption->setText(value("HostOption"));
    editBoxDataFile->setText(value("DataFile"));
}

// The device is stored as GetDeviceName returns it, without the byte order suffix, and the program
// file as a normalized path.
void CProjectWizard::WriteRecentValues()
{
    const auto set = [](const char *key, const QString &text) {
        CSettingsStore::SetValue(kGroups, QString::fromLatin1(key), text);
    };
    set("Device", GetDeviceName());
    set("PeripheralFile", editBoxTargetPeripherals->text());
    set("TargetInterface", comboBoxTargetInterface->currentText());
    set("TifSpeed", comboBoxTIFSpeed->currentText());
    set("HostInterface", comboBoxHostInterface->currentText());
    set("HostOption", editBoxHostOption->text());
    set("DataFile", GetDataFilePath());
}

// Cuts the text at its last opening parenthesis, which removes the suffix added by
// OnButtonSelectDevicePressed: "ABC (Big Endian)" becomes "ABC ", then "ABC" after trimming. The
// selection dialog, the device query and the settings all get this bare name.
QString CProjectWizard::GetDeviceName() const
{
    QString name = editBoxTargetDevice->text();
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open >= 0)
        name = name.left(open);
    return name.trimmed();
}

QString CProjectWizard::GetDataFilePath() const
{
    const QString text = editBoxDataFile->text();
    // An empty field stays an empty path, so NormalizePath is only called with a text the field
    // really holds.
    return text.isEmpty() ? QString() : NormalizePath(text);
}

void CProjectWizard::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    CenterOnParent(this);
    ValidatePageTargetSettings();
}

void CProjectWizard::keyPressEvent(QKeyEvent *event)
{
    // Escape does not end the wizard; Enter presses the default button.
    if (event->key() == Qt::Key_Escape)
        return;
    // Enter is handled here for the whole dialog: it does nothing while Next is disabled, and
    // otherwise animateClick leads to OnButtonNextPressed through the released signal.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (buttonNext->isEnabled())
            buttonNext->animateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Next needs a device on the first page only. The page check keeps a change of the device text
// from touching the button on the later pages.
void CProjectWizard::ValidatePageTargetSettings()
{
    if (stackedWidget->currentIndex() == PAGE_TARGET)
        buttonNext->setEnabled(!editBoxTargetDevice->text().isEmpty());
}

void CProjectWizard::OnCurrentPageChanged(int NewPage)
{
    // The stack reports -1 when it has no page; without this check that value would index
    // kPageTitles.
    if (NewPage < 0 || NewPage > PAGE_DATA_FILE)
        return;
    labelTitle->setText(tr(kPageTitles[NewPage].Title));
    labelSubTitle->setText(tr(kPageTitles[NewPage].SubTitle));
    // Enabled first for every page, then the first page may disable it again. In the other order a
    // missing device would not hold the user back.
    buttonNext->setEnabled(true);
    if (NewPage == PAGE_TARGET)
        ValidatePageTargetSettings();
    buttonNext->setText(NewPage == PAGE_DATA_FILE ? tr("&Finish") : tr("&Next >"));
    buttonBack->setEnabled(NewPage >= PAGE_CONNECTION);
}

void CProjectWizard::OnButtonNextPressed()
{
    // While the device query is running, a second click must neither start another query nor
    // change the page. Cancel stays available.
    if (m_finishing)
        return;
    const int page = stackedWidget->currentIndex();
    if (page < PAGE_DATA_FILE)
        stackedWidget->setCurrentIndex(page + 1);
    else
        OnButtonFinishPressed();
}

void CProjectWizard::OnButtonBackPressed()
{
    const int page = stackedWidget->currentIndex();
    if (page > PAGE_TARGET && !m_finishing)
        stackedWidget->setCurrentIndex(page - 1);
}

// A declined selection changes nothing. An accepted one replaces the peripheral file as well, even
// a typed one, with the file known for the new core, or clears it when the register window does
// not exist.
void CProjectWizard::OnButtonSelectDevicePressed()
{
    QString settings;
    const DEVICE_SELECTION choice = CDeviceSelectionDialog::SelectDevice(m_device, settings, false, GetDeviceName());
    if (!choice.Accepted)
        return;
    (void)m_main.LoadCorePlugin(U32(choice.CoreId), true);
    QString text = choice.DeviceName;
    // The suffix is only added to a real name. On its own it would make the field non-empty and
    // enable Next without a device.
    if (choice.BigEndian && !text.isEmpty())
        text += tr(" (Big Endian)");
    editBoxTargetDevice->setText(text);
    CRegisterWindow *registers = CRegisterWindow::GetInstance();
    editBoxTargetPeripherals->setText(registers ? registers->GetPeriphSVDFileForCore(choice.CoreId) : QString());
}

void CProjectWizard::SelectFile(QLineEdit *edit, const QString &filter, const QString &defaultPattern)
{
    const QString current = edit->text();
    // A program is the user's own: without a pattern (the install folder's
    // description files) the dialog starts where the user last opened files.
    const QString dir = current.isEmpty() && defaultPattern.isEmpty() ? m_main.GetDefaultDirOpen()
                                                                      : GetDefaultDir(current.isEmpty() ? defaultPattern : current);
    // A cancelled dialog returns an empty path, and the field keeps its text.
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), dir, filter);
    if (!path.isEmpty())
        edit->setText(path);
}

void CProjectWizard::OnButtonSelectPeripheralsPressed()
{
    SelectFile(editBoxTargetPeripherals, tr("Svd Files (*.svd *.xml)"), QStringLiteral("*.svd"));
}

void CProjectWizard::OnButtonSelectDataFilePressed()
{
    SelectFile(editBoxDataFile, tr("Data Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf)"), QString());
}

// The text is translated through the script constants, so the items may change their order but not
// their names. Switching drops the old option, since a serial number is no use as an address and
// the reverse.
void CProjectWizard::OnComboBoxHostInterfaceItemChanged()
{
    switch (ScriptConst::ToValue(comboBoxHostInterface->currentText())) {
    case kHostInterfaceUsb:
        labelHostOption->setText(tr("Serial No"));
        editBoxHostOption->clear();
        break;
    case kHostInterfaceIp:
        labelHostOption->setText(tr("IP Address"));
        editBoxHostOption->setText(QString::fromLatin1(kExampleAddress));
        break;
    default:
        break;
    }
}

// Only starts the query; the answer arrives in OnDeviceGetDeviceInfoDone or
// OnDeviceGetDeviceInfoFailed, and those call finish(). A negative result leaves m_finishing
// unset, so the wizard stays usable and Finish can be pressed again. The flag is set after the
// call, which relies on the answer coming later than its return.
void CProjectWizard::OnButtonFinishPressed()
{
    const QByteArray name = GetDeviceName().toLatin1();
    // The wizard stays open until the device engine answers with the core.
    if (m_device.ScheduleGetDeviceInfo(name.constData()) >= 0)
        m_finishing = true;
}

void CProjectWizard::OnDeviceGetDeviceInfoDone(const char *sDeviceName, U32 VexloCoreID)
{
    // Answers that the wizard is not waiting for are dropped, among them one that arrives after
    // Cancel.
    if (!m_finishing)
        return;
    // Done before finish(), which asks the project for the core plugin path. A plugin that is
    // already loaded is kept, and core 0 means there is no core to load one for.
    if (!Core::IsPluginReady() && VexloCoreID)
        (void)m_main.LoadCorePlugin(VexloCoreID, true);
    finish(sDeviceName, VexloCoreID);
}

// A failed query does not stop the wizard: the project is still made with the device name, and
// core 0 stands for an unknown core.
void CProjectWizard::OnDeviceGetDeviceInfoFailed(const char *sDeviceName)
{
    if (!m_finishing)
        return;
    finish(sDeviceName, 0);
}

void CProjectWizard::finish(const char *sDeviceName, U32 VexloCoreID)
{
    m_finishing = false;
    m_coreId = VexloCoreID;
    QStringList lines;
    // Puts the arguments into the action and takes its command text at once, because the next call
    // for the same action overwrites them. A null v1 means a command with one argument; an empty
    // but non-null one is still passed as the second.
    const auto append = [&lines](int id, const QString &v0, const QString &v1 = QString()) {
        if (v1.isNull())
            GuiAction::SetArgs(id, v0);
        else
            GuiAction::SetArgs(id, v0, v1);
        lines.append(GuiAction::GetCommandText(id));
    };
    const QString plugin = CProject::GetInstance()->GetCorePluginFilePath();
    if (!plugin.isEmpty())
        append(ACTION_PROJECT_SET_CORE_PLUGIN, plugin);
    append(ACTION_PROJECT_SET_DEVICE, QString::fromLatin1(sDeviceName));
    append(ACTION_PROJECT_SET_HOST_IF, comboBoxHostInterface->currentText(), editBoxHostOption->text());
    append(ACTION_PROJECT_SET_TARGET_IF, comboBoxTargetInterface->currentText());
    append(ACTION_PROJECT_SET_TIF_SPEED, comboBoxTIFSpeed->currentText());
    CRegisterWindow *registers = CRegisterWindow::GetInstance();
    // The CPU description comes before the peripheral file. Both use the same action, so a project
    // can get none, one or two of these lines.
    const QString cpuSvd = registers ? registers->GetCpuSVDFileForCore(int(VexloCoreID)) : QString();
    if (!cpuSvd.isEmpty())
        append(ACTION_PROJECT_ADD_SVD_FILE, cpuSvd);
    if (!editBoxTargetPeripherals->text().isEmpty())
        append(ACTION_PROJECT_ADD_SVD_FILE, editBoxTargetPeripherals->text());
    if (!editBoxDataFile->text().isEmpty())
        append(ACTION_FILE_OPEN, GetDataFilePath());
    // The actions were only used to format text, so their arguments are cleared again. An action
    // newly used with append above belongs in this list too.
    for (int id : {ACTION_PROJECT_SET_CORE_PLUGIN, ACTION_PROJECT_SET_DEVICE, ACTION_PROJECT_SET_HOST_IF,
                   ACTION_PROJECT_SET_TARGET_IF, ACTION_PROJECT_SET_TIF_SPEED, ACTION_PROJECT_ADD_SVD_FILE,
                   ACTION_FILE_OPEN})
        GuiAction::Reset(id);
    // Emitted before the dialog closes, so directly connected receivers run while the wizard is
    // still open.
    emit Finished(lines);
    End(QDialog::Accepted);
}

void CProjectWizard::OnButtonCancelPressed()
{
    // Makes the handlers ignore an answer to a query that is still under way, so no project is
    // created after a cancel.
    m_finishing = false;
    End(QDialog::Rejected);
}

void CProjectWizard::End(int result)
{
    SetResult(result);
    QDialog::done(result);
}
