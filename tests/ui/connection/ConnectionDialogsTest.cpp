// Tests of the connection-settings fragments and the host interface, target interface, device, probe and trace settings dialogs.
#include "ui/connection/ConnectionXml.h"
#include "ui/connection/DeviceSelectionDialog.h"
#include "ui/connection/HostInterfaceDialog.h"
#include "ui/connection/TargetInterfaceDialog.h"
#include "ui/connection/TraceSettingsDialog.h"
#include "ui/connection/VexloSettingsDialog.h"
#include "ui/connection/DeviceDataModel.h"
#include "ui/mainwindow/ConnectionCommands.h"

#include "app/Engine.h"
#include "device/Device.h"
#include "foundation/SysVar.h"
#include "foundation/XmlDocument.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how connection and trace settings pass between XML fragments, dialog controls, the
// device's configuration and project script commands. The dialog tests share a fixture that gives
// them a new engine; they feed in a fragment or stored values, read the controls, and compare the
// fragments or command lines that come out. The tests of plain text functions need no engine and
// use TEST. WellFormed and OkEnabled are the shared helpers, one for the XML written and one for
// the state of the OK button.
bool WellFormed(const QString &xml)
{
    const QByteArray bytes = xml.toUtf8();
    CXmlDocument doc;
    return doc.LoadData(bytes.constData(), bytes.size()) == XML_LOAD_OK && doc.FirstElement();
}

bool OkEnabled(QWidget *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
}

// The command table's actions exist (SetArgs and GetCommandText need them)
// and an engine's device answers the dialogs. Thread: GUI.
class ConnectionDialogs : public ::testing::Test {
protected:
    // The actions are made once for the whole suite and the engine anew for each test, so tests
    // share the actions but not the device's configuration.
    static void SetUpTestSuite()
    {
        s_actions = new QObject;
        GuiAction::CreateActions(s_actions);
    }
    static void TearDownTestSuite()
    {
        delete s_actions;
        s_actions = nullptr;
    }
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        // The modified state belongs to the class and not to a dialog object, so it would carry
        // over from one test to the next.
        CVexloSettingsDialog::ResetModified();
    }
    CDevice &Dev() { return m_engine->Device(); }

    static QObject *s_actions;
    std::unique_ptr<CEngine> m_engine;
};
QObject *ConnectionDialogs::s_actions = nullptr;

// GetXmlValue matches tags in any letter case, hands back the quotes as part of the value, and
// gives an empty string unless a closing tag follows the opening one.
TEST(ConnectionXml, ValuesLinesAndSections)
{
    EXPECT_EQ("\"A B\"", ConnectionXml::GetXmlValue("<x><DEVICENAME>\"A B\"</devicename></x>", "DeviceName"));
    EXPECT_EQ("", ConnectionXml::GetXmlValue("<DeviceName>abc", "DeviceName")) << "no closing tag";
    EXPECT_EQ("", ConnectionXml::GetXmlValue("</DeviceName>x<DeviceName>", "DeviceName"));
    QString text;
    // With an empty value the flag picks the tag: true writes the opening one, false the closing
    // one. Line feeds stand between lines and none follows the last.
    ConnectionXml::AppendXmlLine(text, "TargetDevice", QString(), true);
    ConnectionXml::AppendXmlLine(text, "Endian", "1", true);
    ConnectionXml::AppendXmlLine(text, "TargetDevice", QString(), false);
    EXPECT_EQ("<TargetDevice>\n<Endian>1</Endian>\n</TargetDevice>", text);

    // The fragment's first tag names the section to replace. A refused fragment leaves the text as
    // it was, which a null result stands for. In the first case the fragment ends in a line feed
    // and the section in the base is followed by one, yet the result has a single line feed there.
    struct Case { const char *name; const char *fragment; bool replaced; const char *result; };
    const QString base = "<S>\n<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n</HostInterface>\n<T/>\n</S>";
    const Case kCases[] = {
        {"section replaced", "<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n</HostInterface>\n", true,
         "<S>\n<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n</HostInterface>\n<T/>\n</S>"},
        {"an empty fragment would wipe everything", "", false, nullptr},
        {"too short to name a section", "<HostInterface>", false, nullptr},
        {"no tag", "HostInterface, but no XML at all here", false, nullptr},
        {"section not in the text", "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n</TargetDevice>", false, nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        QString t = base;
        EXPECT_EQ(c.replaced, ConnectionXml::ReplaceSection(t, QString::fromLatin1(c.fragment)));
        EXPECT_EQ(c.result ? QString::fromLatin1(c.result) : base, t);
    }
}

TEST(ConnectionXml, HostNamesAProjectLineCanCarry)
{
    struct Case { const char *name; bool ok; };
    const Case kCases[] = {
        {"192.168.0.1", true}, {"probe-7.lab.example", true}, {"fe80::1", true}, {"", false},
        {"lab\\probe1", false},    // a backslash breaks the project script's string
        {"a\"b", false}, {"two words", false}, {"tab\there", false},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(c.ok, ConnectionXml::IsValidHostName(QString::fromLatin1(c.name))) << c.name;
    // 253 characters, the longest a DNS name can be in text form, is accepted and 254 is not.
    EXPECT_TRUE(ConnectionXml::IsValidHostName(QString(253, QLatin1Char('a'))));
    EXPECT_FALSE(ConnectionXml::IsValidHostName(QString(254, QLatin1Char('a'))));
}

TEST_F(ConnectionDialogs, HostInterfaceReadsAndWritesItsFragment)
{
    // ConnectMode is read with C number prefixes, so 0x2 and 02 both mean 2, the TCP/IP mode. The
    // serial number is stored in hex and shown in decimal: 0x1E240 becomes 123456, and 0xFFFFFFFF
    // becomes 4294967295 where a signed 32-bit value would show -1.
    struct Case { const char *name; const char *settings; bool ip; bool useSerial; const char *serial; const char *host; };
    const Case kCases[] = {
        {"hex mode selects TCP/IP", "<HostInterface><ConnectMode>0x2</ConnectMode><HostName>lab1</HostName></HostInterface>", true, false, "", "lab1"},
        {"octal mode too", "<HostInterface><ConnectMode>02</ConnectMode></HostInterface>", true, false, "", ""},
        {"USB with serial", "<HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>0x1E240</USBSerialNo><UseSerialNo>1</UseSerialNo></HostInterface>", false, true, "123456", ""},
        {"serial of 2^31 and more stays unsigned", "<HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>0xFFFFFFFF</USBSerialNo><UseSerialNo>1</UseSerialNo></HostInterface>", false, true, "4294967295", ""},
        {"no section: USB", "<Other/>", false, false, "0", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        CHostInterfaceDialog d(nullptr);
        d.Init();
        d.ConnectSignals();
        d.UpdateControls();
        d.SetSettings(QString::fromLatin1(c.settings));
        EXPECT_EQ(c.ip, d.radioButtonIP->isChecked());
        EXPECT_EQ(c.useSerial, d.checkBoxUseSerialNo->isChecked());
        if (!c.ip) {
            EXPECT_EQ(QString::fromLatin1(c.serial), d.lineEditSerialNo->text());
        }
        EXPECT_EQ(QString::fromLatin1(c.host), d.lineEditHostName->text());
        EXPECT_TRUE(WellFormed(d.GetSettings()));
    }

    // This part never calls UpdateControls itself: the OK button has to follow through the
    // connected signals.
    CHostInterfaceDialog d(nullptr);
    d.Init();
    d.ConnectSignals();
    d.SetSettings(QString());
    EXPECT_TRUE(OkEnabled(&d)) << "USB without serial number";
    d.checkBoxUseSerialNo->setChecked(true);
    d.lineEditSerialNo->setText("12a");
    EXPECT_FALSE(OkEnabled(&d)) << "letters in the serial number";
    d.checkBoxUseSerialNo->setChecked(false);
    EXPECT_TRUE(OkEnabled(&d));
    d.radioButtonIP->click();
    EXPECT_FALSE(OkEnabled(&d)) << "TCP/IP without host";
    d.lineEditHostName->setText("lab\\probe1");
    EXPECT_FALSE(OkEnabled(&d)) << "a host name the project file cannot carry";
    d.lineEditHostName->setText("probe.lab");
    EXPECT_TRUE(OkEnabled(&d));
    // The serial field was last set to 12a, which is no number and comes out as 0x0. ConnectMode
    // 0x2 is TCP/IP, the same value the cases above read.
    EXPECT_EQ("<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n"
              "\t<HostName>probe.lab</HostName>\n\t<UseSerialNo>0x0</UseSerialNo>\n</HostInterface>\n",
              d.GetSettings()) << "the serial number is written whatever the interface";
}

TEST_F(ConnectionDialogs, TargetInterfaceReadsAndWritesItsFragment)
{
    // Speeds in the fragment are in kHz: 4000 picks the 4 MHz item, while 7 has no item and falls
    // back to 1 MHz. Choosing a DRPre position fills in a proposed IRPre, so in the last case the
    // stored 5 must win over what DRPre 3 proposes.
    struct Case { const char *name; const char *settings; const char *tif; const char *speed; int mode; bool chain; const char *irPre; };
    // mode: 0 auto, 1 adaptive, 2 fixed speed.
    const Case kCases[] = {
        {"4000 kHz is the 4 MHz item", "<TargetInterface><TargetIF>1</TargetIF><Speed>4000</Speed></TargetInterface>", "SWD", "4 MHz", 2, false, "0"},
        {"no list entry: 1 MHz", "<TargetInterface><Speed>7</Speed></TargetInterface>", "JTAG", "1 MHz", 2, false, "0"},
        {"auto is no number", "<TargetInterface><Speed>auto</Speed><UseMaxSpeed>1</UseMaxSpeed></TargetInterface>", "JTAG", "1 MHz", 0, false, "0"},
        {"adaptive wins over auto", "<TargetInterface><UseMaxSpeed>1</UseMaxSpeed><UseAdaptive>1</UseAdaptive></TargetInterface>", "JTAG", "1 MHz", 1, false, "0"},
        {"TargetIF 2 selects JTAG", "<TargetInterface><TargetIF>2</TargetIF></TargetInterface>", "JTAG", "1 MHz", 2, false, "0"},
        {"stored IRPre wins over the proposal", "<TargetInterface><MultipleTargets>1</MultipleTargets><DRPre>3</DRPre><IRPre>5</IRPre></TargetInterface>", "JTAG", "1 MHz", 2, true, "5"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        CTargetInterfaceDialog d(nullptr);
        d.Init();
        d.ConnectSignals();
        d.UpdateControls();
        d.SetSettings(QString::fromLatin1(c.settings));
        EXPECT_EQ(QString::fromLatin1(c.tif), d.comboBoxTargetIF->currentText());
        EXPECT_EQ(QString::fromLatin1(c.speed), d.comboBoxSpeed->currentText());
        const QRadioButton *modes[] = {d.radioButtonSpeedAuto, d.radioButtonSpeedAdaptive, d.radioButtonSpeedManual};
        EXPECT_TRUE(modes[c.mode]->isChecked());
        EXPECT_EQ(c.chain, d.groupBoxMultipleTargets->isChecked());
        EXPECT_EQ(QString::fromLatin1(c.irPre), d.lineEditIRPre->text());
        EXPECT_TRUE(WellFormed(d.GetSettings()));
    }
    CTargetInterfaceDialog d(nullptr);
    d.Init();
    d.ConnectSignals();
    d.SetSettings("<TargetInterface><MultipleTargets>1</MultipleTargets></TargetInterface>");
    // The index change alone puts the proposal into the IRPre field, through the connected signal.
    d.comboBoxDRPre->setCurrentIndex(5);
    EXPECT_EQ("20", d.lineEditIRPre->text()) << "position 5 proposes IRPre 20";
    d.lineEditIRPre->setText("x");
    EXPECT_FALSE(OkEnabled(&d));
    d.groupBoxMultipleTargets->setChecked(false);
    EXPECT_TRUE(OkEnabled(&d)) << "without a scan chain IRPre does not matter";
    d.radioButtonSpeedAuto->setChecked(true);
    d.comboBoxSpeed->setCurrentText("4 MHz");
    // IRPre held x, which is written as 0x0, while DRPre keeps position 5 although the scan chain
    // is off. Speed is written in decimal kHz and the other values in hex. The chosen 4 MHz is
    // kept beside UseMaxSpeed, so the speed is not lost in auto mode.
    EXPECT_EQ("<TargetInterface>\n\t<TargetIF>0x0</TargetIF>\n\t<DRPre>0x5</DRPre>\n\t<IRPre>0x0</IRPre>\n"
              "\t<MultipleTargets>0x0</MultipleTargets>\n\t<Speed>4000</Speed>\n\t<UseAdaptive>0x0</UseAdaptive>\n"
              "\t<UseMaxSpeed>0x1</UseMaxSpeed>\n</TargetInterface>\n",
              d.GetSettings());
    d.SetLocked(true);
    d.UpdateControls();
    EXPECT_FALSE(d.groupBoxTargetIF->isEnabled());
    EXPECT_FALSE(d.groupBoxMultipleTargets->isEnabled());
    EXPECT_TRUE(d.groupBoxSpeed->isEnabled()) << "the speed stays editable while connected";
}

TEST_F(ConnectionDialogs, DeviceDialogFragmentAndPreselection)
{
    (void)Dev().UpdateSupportedCoresList();   // also reads the device count, as the dialog does
    // The cases need a filled device table; without this guard an empty one would show up as
    // unknown names further down.
    ASSERT_GT(Dev().GetDeviceCount(), 20);
    QList<int> devices;
    for (int i = 0; i < Dev().GetDeviceCount(); ++i)
        devices << i;
    // An empty device stands for no selection. endian is the position in the combo box, 0 for
    // little and 1 for big, and -1 is Qt's index for no current item.
    struct Case { const char *name; const char *settings; const char *device; int endian; };
    const Case kCases[] = {
        {"double quotes", "<DeviceName>\"NWM32F407VG\"</DeviceName><Endian>1</Endian>", "NWM32F407VG", 1},
        {"single quotes", "<DeviceName>'SIM-RV32'</DeviceName>", "SIM-RV32", 0},
        {"unknown name clears", "<DeviceName>NOPE</DeviceName>", "", 0},
        {"Endian 2 leaves no item", "<DeviceName>SIM-CM4</DeviceName><Endian>2</Endian>", "SIM-CM4", -1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        CDeviceSelectionDialog d(nullptr);
        d.Model()->SetCoreFamilies({6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 19});
        d.Model()->SetDevices(devices);
        d.SetSettings(QString::fromLatin1(c.settings));
        EXPECT_EQ(QString::fromLatin1(c.device), d.labelSelectedDevice->text());
        EXPECT_EQ(c.endian, d.comboBoxEndian->currentIndex());
        const QString fragment = d.GetSettings();
        EXPECT_EQ(5, int(fragment.split('\n').size()));
        EXPECT_FALSE(fragment.endsWith('\n'));
        EXPECT_TRUE(WellFormed(fragment));
        // The name is written in double quotes however it was read, and an unknown device leaves
        // an empty pair.
        EXPECT_TRUE(fragment.contains(QStringLiteral("<DeviceName>\"%1\"</DeviceName>").arg(c.device)));
        EXPECT_TRUE(fragment.contains(QStringLiteral("<Endian>%1</Endian>").arg(c.endian)));
        d.OnButtonAcceptClicked();
        EXPECT_EQ(1, d.GetResult().Accepted);
        EXPECT_EQ(QString::fromLatin1(c.device), d.GetResult().DeviceName);
        // The result is big endian for any position but 0. In the last case -1 is written as the
        // Endian value and also counts as big.
        EXPECT_EQ(c.endian != 0, d.GetResult().BigEndian != 0);
        EXPECT_EQ(*c.device ? VEXLOARM_DEVICE_GetIndex(c.device) : -1, d.GetResult().DeviceIndex);
    }
}

TEST_F(ConnectionDialogs, ProbeSettingsSummariesAndCommands)
{
    DEVICE_CONFIG config;
    config.DeviceName = "NWM32F407VG";
    config.TargetIF = TIF_SWD;
    // The configuration holds Hz. 4000000 shows as 4 MHz in the texts and commands and corresponds
    // to 4000 in the fragment, which is in kHz.
    config.Speed = 4000000;
    config.UseMaxSpeed = 0;
    config.MultipleTargets = 1;
    config.DRPre = 1;
    config.IRPre = 4;
    config.Endian = ENDIAN_BIG;
    config.CoreIndex = 0;
    config.ConnectMode = HOST_IF_USB;
    config.UseSerialNo = 1;
    config.USBSerialNo = 123456;
    Dev().SetConfig(config);
    CVexloSettingsDialog d(nullptr, Dev());
    EXPECT_EQ("NWM32F407VG, Big Endian", d.GetDeviceText());
    EXPECT_EQ("SWD: 4 MHz, DRPre=1, IRPRE=4", d.GetTargetInterfaceText());
    EXPECT_EQ("USB: SN=123456", d.GetHostInterfaceText());
    EXPECT_EQ((QStringList{"Project.SetDevice (\"NWM32F407VG\");", "Target.SetEndianess (1);",
                           "Project.SetHostIF (\"USB\", \"123456\");", "Project.SetTargetIF (\"SWD\");",
                           "Project.SetTIFSpeed (\"4 MHz\");", "Project.SetJTAGConfig (1, 4);"}),
              d.GetSaveLines());

    struct Case { const char *name; const char *section; bool differs; };
    const QString base = d.GetConnectionSettings();
    const Case kCases[] = {
        {"host name alone matters (it reaches the project file)", "<HostName>other.lab</HostName>", true},
        {"core index too", "<CoreIndex>0x1</CoreIndex>", true},
        {"same speed written again", "<Speed>4000</Speed>", false},
        {"serial number", "<USBSerialNo>0x1</USBSerialNo>", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        QString changed = base;
        const QString tag = QString::fromLatin1(c.section).section('>', 0, 0) + '>';
        const int at = int(changed.indexOf(tag));
        ASSERT_GE(at, 0);
        const int end = int(changed.indexOf(QStringLiteral("</") + tag.mid(1), at));
        // The closing tag is one character longer than the opening one, for the slash, so
        // tag.size() + 1 past its start is the end of the element. For Speed the opening tag has 7
        // characters and the closing tag 8.
        changed.replace(at, end + int(tag.size()) + 1 - at, QString::fromLatin1(c.section));
        EXPECT_EQ(c.differs, CVexloSettingsDialog::CompareConnectionSettings(base, changed)) << changed.toStdString();
    }
    // Adaptive and max speed together: shown as auto, compared as adaptive.
    QString both = base;
    both.replace("<UseAdaptive>0x0</UseAdaptive>", "<UseAdaptive>0x1</UseAdaptive>");
    both.replace("<UseMaxSpeed>0x0</UseMaxSpeed>", "<UseMaxSpeed>0x1</UseMaxSpeed>");
    // 0xFFFF is 65535, the value ParseTIFSpeed gives for "adaptive"; the adaptive flag wins over
    // the maximum speed flag.
    EXPECT_EQ(0xFFFF, ConnectionXml::Parse(both).Speed);
    EXPECT_FALSE(d.ReplaceSection(QString())) << "an empty fragment changes nothing";
    EXPECT_EQ(base, d.GetConnectionSettings());
}

TEST_F(ConnectionDialogs, TraceSettingsListsAndCommands)
{
    // Delays are held in picoseconds and shown in nanoseconds with two decimals; zero has no sign,
    // a positive value gets a plus.
    EXPECT_EQ("-5.00 ns", CTraceSettingsDialog::FormatDelay(-5000));
    EXPECT_EQ("0.00 ns", CTraceSettingsDialog::FormatDelay(0));
    EXPECT_EQ("+0.05 ns", CTraceSettingsDialog::FormatDelay(50));
    // The dialog reads its starting values from these process-wide variables, so they are set
    // before InitFromSysVars, and the changed commands are measured against them.
    for (int i = 0; i < 4; ++i)
        *SysVars[VAR_TRACE_PORT_DELAY_0 + i].Value = 2000;
    *SysVars[VAR_TRACE_SOURCE].Value = 0;
    *SysVars[VAR_TRACE_PORT_WIDTH].Value = 4;
    *SysVars[VAR_SWO_SPEED].Value = 0;
    *SysVars[VAR_SWO_CPU_SPEED].Value = 0;
    CTraceSettingsDialog d(nullptr, Dev());
    d.InitFromSysVars();
    // From -5.00 to +5.00 ns in steps of 0.05 ns makes 200 steps and 201 items.
    ASSERT_EQ(201, d.comboBoxDelay[0]->count());
    EXPECT_EQ("+5.00 ns", d.comboBoxDelay[0]->itemText(200));
    EXPECT_EQ("+2.00 ns", d.comboBoxDelay[0]->currentText());
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(QStringList(), d.GetCommands(true));

    // all is what GetCommands(false) gives, the commands the chosen source needs; changed is
    // GetCommands(true), which leaves out what already equals the variables. With pins and width 4
    // the width command is missing from changed because 4 is the stored width. For SWO the clocks
    // are still 0, which reads as "auto", so ConfigSWO is in all but not in changed.
    struct Case { const char *name; int source; int width; bool override; const char *d0; const char *d1; bool identical; QStringList all; QStringList changed; };
    const Case kCases[] = {
        {"trace buffer: the source only", 2, 2, false, "+2.00 ns", "+2.00 ns", true,
         {"Project.SetTraceSource (\"Trace Buffer\");"}, {"Project.SetTraceSource (\"Trace Buffer\");"}},
        {"pins without override: default timing", 1, 2, false, "+2.00 ns", "+2.00 ns", true,
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (2);"},
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (2);"}},
        {"pins with delays", 1, 4, true, "+2.05 ns", "-4.95 ns", false,
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (4);", "Project.SetTraceTiming (2050, -4950, 2000, 2000);"},
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTraceTiming (2050, -4950, 2000, 2000);"}},
        {"identical delays follow D0", 1, 4, true, "+1.00 ns", "-4.95 ns", true,
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTracePortWidth (4);", "Project.SetTraceTiming (1000, 1000, 1000, 1000);"},
         {"Project.SetTraceSource (\"Trace Pins\");", "Project.SetTraceTiming (1000, 1000, 1000, 1000);"}},
        {"SWO with both clocks automatic", 3, 4, false, "+2.00 ns", "+2.00 ns", true,
         {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"auto\", \"auto\");"},
         {"Project.SetTraceSource (\"SWO\");"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        d.InitFromSysVars();
        d.comboBoxTraceSource->setCurrentIndex(c.source);
        d.comboBoxTracePortWidth->setCurrentIndex(c.width == 1 ? 0 : c.width == 2 ? 1 : 2);
        d.checkBoxOverrideTimings->setChecked(c.override);
        // The identical switch is set before the delays. With it on, D0 counts for all four: +1.00
        // and -4.95 ns give 1000 four times. With it off, +2.05 and -4.95 ns give 2050 and -4950,
        // and the other two keep 2000.
        d.checkBoxIdenticalDelays->setChecked(c.identical);
        d.comboBoxDelay[0]->setCurrentText(QString::fromLatin1(c.d0));
        d.comboBoxDelay[1]->setCurrentText(QString::fromLatin1(c.d1));
        d.UpdateControls();
        EXPECT_TRUE(d.IsModified());
        EXPECT_EQ(c.all, d.GetCommands(false));
        EXPECT_EQ(c.changed, d.GetCommands(true));
    }
    d.InitFromSysVars();
    EXPECT_FALSE(d.IsModified()) << "showing again discards unconfirmed changes";
}

// ParseTIFSpeed returns Hz in whole kHz: 1501 Hz becomes 2000, exactly half rounds down (1500 Hz
// to 1000), and less than 1 kHz is raised to 1000. A comma works as the decimal point. 0 stands
// for auto, 65535 for adaptive and -1 for text it cannot read; the text "65535" is a plain number
// of kHz and gives 65535000. 3000000 kHz is 3000000000 Hz, above the int limit of 2147483647.
TEST(ConnectionCommands, InterfaceSpeedTexts)
{
    struct Case { const char *text; int hz; };
    const Case kCases[] = {
        {"4000", 4000000},   // a plain number is kHz
        {"4 MHz", 4000000}, {"1499 Hz", 1000}, {"1501 Hz", 2000}, {"1500 Hz", 1000}, {"999 Hz", 1000}, {"1 Hz", 1000},
        {"auto", 0}, {"adaptive", 65535}, {"65535", 65535000}, {"3000000", -1},   // 3 GHz does not fit
        {"12,5 kHz", 12000}, {"12,6 kHz", 13000}, {"fast", -1}, {"", -1},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(c.hz, CConnectionCommands::ParseTIFSpeed(QString::fromLatin1(c.text))) << c.text;
}

} // namespace
