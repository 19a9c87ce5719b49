// Tests of the probe configuration: the settings text and file, parameters by id and the endianness they set.
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/ProbeSettings.h"
#include "foundation/FileHelpers.h"
#include "platform/vexlo/Vexlo.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// The settings text of the built-in defaults: the format the probe settings
// file and dialog hold.
const char kDefaultText[] =
    "<VexloSettings>\n"
    "\t<HostInterface>\n"
    "\t\t<ConnectMode>0x1</ConnectMode>\n"
    "\t\t<USBSerialNo>0x0</USBSerialNo>\n"
    "\t\t<HostName>192.168.0.1</HostName>\n"
    "\t\t<UseSerialNo>0x0</UseSerialNo>\n"
    "\t</HostInterface>\n"
    "\t<TargetDevice>\n"
    "\t\t<CoreIndex>0x0</CoreIndex>\n"
    "\t\t<Endian>0x0</Endian>\n"
    "\t\t<DeviceName/>\n"
    "\t</TargetDevice>\n"
    "\t<TargetInterface>\n"
    "\t\t<TargetIF>0x0</TargetIF>\n"
    "\t\t<DRPre>0x0</DRPre>\n"
    "\t\t<IRPre>0x0</IRPre>\n"
    "\t\t<MultipleTargets>0x0</MultipleTargets>\n"
    "\t\t<Speed>auto</Speed>\n"
    "\t\t<UseAdaptive>0x0</UseAdaptive>\n"
    "\t\t<UseMaxSpeed>0x1</UseMaxSpeed>\n"
    "\t</TargetInterface>\n"
    "</VexloSettings>\n";

// The comparison is byte for byte, so tabs, line ends, element order and the 0x prefix all count.
// A changed default or a reordered element fails here first, and files already saved depend on the
// same layout.
TEST(ProbeSettingsText, DefaultsAreWrittenInTheFileFormat)
{
    EXPECT_EQ(QByteArray(kDefaultText), ProbeSettings::Write(DEVICE_CONFIG()));
}

// What is written reads back as the same settings.
TEST(ProbeSettingsText, WrittenSettingsReadBack)
{
    struct Case {
        const char *name;
        // A plain function pointer, which lets a table entry be a lambda as long as it captures
        // nothing.
        void (*change)(DEVICE_CONFIG &);
        const char *textPart;   // in the written text
    };
    // Speeds are held in Hz and written in kHz, so 4000000 becomes 4000. The adaptive marker goes
    // through the same division and is written as 65, which reads back as 65000; that is why the
    // speed comparison below treats adaptive apart. The -2 is written sign-extended to 64 bits and
    // must still come back as -2 and not be dropped as too large.
    const Case kCases[] = {
        {"device name with a blank is quoted", [](DEVICE_CONFIG &c) { c.DeviceName = "My Board"; },
         "<DeviceName>\"My Board\"</DeviceName>"},
        {"speed in kHz", [](DEVICE_CONFIG &c) { c.Speed = 4000000; c.UseMaxSpeed = 0; }, "<Speed>4000</Speed>"},
        {"adaptive speed", [](DEVICE_CONFIG &c) { c.Speed = CONFIG_SPEED_ADAPTIVE; c.UseMaxSpeed = 0; c.UseAdaptive = 1; },
         "<Speed>65</Speed>"},
        {"negative numbers as 64-bit", [](DEVICE_CONFIG &c) { c.CoreIndex = -2; }, "<CoreIndex>0xFFFFFFFFFFFFFFFE</CoreIndex>"},
        {"upper-case hexadecimal", [](DEVICE_CONFIG &c) { c.USBSerialNo = 801000001; c.UseSerialNo = 1; },
         "<USBSerialNo>0x2FBE4A41</USBSerialNo>"},
        {"markup in the host name", [](DEVICE_CONFIG &c) { c.HostName = "a<b>&\"c\""; c.ConnectMode = HOST_IF_IP; },
         "<HostName>a&lt;b&gt;&amp;\"c\"</HostName>"},
        {"JTAG chain", [](DEVICE_CONFIG &c) { c.IRPre = 4; c.DRPre = 1; c.MultipleTargets = 1; c.TargetIF = TIF_JTAG; },
         "<IRPre>0x4</IRPre>"},
        {"big endian, second core", [](DEVICE_CONFIG &c) { c.Endian = ENDIAN_BIG; c.CoreIndex = 1; c.TargetIF = TIF_SWD; },
         "<Endian>0x1</Endian>"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        DEVICE_CONFIG cfg;
        c.change(cfg);
        const QByteArray text = ProbeSettings::Write(cfg);
        // The fragment pins the written form on its own. The round trip below could not notice a
        // mistake that the writer and the reader make alike.
        EXPECT_TRUE(text.contains(c.textPart)) << text.toStdString();
        PROBE_SETTINGS s;
        QString why;
        // The fields compared below mean something only after a successful read, so a refusal ends
        // the test here, with the reader's reason, and the remaining cases do not run.
        ASSERT_EQ(PROBE_SETTINGS_OK, ProbeSettings::Read(text, &s, &why)) << why.toStdString();
        EXPECT_EQ(cfg.DeviceName, s.DeviceName);
        EXPECT_EQ(cfg.ConnectMode, s.ConnectMode);
        EXPECT_EQ(cfg.TargetIF, s.TargetIF);
        EXPECT_EQ(cfg.USBSerialNo, s.USBSerialNo);
        EXPECT_EQ(cfg.UseSerialNo, s.UseSerialNo);
        EXPECT_EQ(cfg.CoreIndex, s.CoreIndex);
        EXPECT_EQ(cfg.Endian, s.Endian);
        EXPECT_EQ(cfg.IRPre, s.IRPre);
        EXPECT_EQ(cfg.DRPre, s.DRPre);
        EXPECT_EQ(cfg.MultipleTargets, s.MultipleTargets);
        // "auto" and "adaptive" come back through the flags.
        EXPECT_EQ(cfg.UseAdaptive ? 65000 : cfg.Speed, s.Speed);
        EXPECT_EQ(cfg.UseAdaptive, s.UseAdaptive);
        EXPECT_EQ(cfg.UseMaxSpeed, s.UseMaxSpeed);
        // The flag tells a host name that was in the text from one that was absent; the bare root
        // element in the next test leaves it false.
        EXPECT_TRUE(s.HasHostName);
        EXPECT_EQ(cfg.HostName, s.HostName);
    }
}

// Texts written by hand or by other versions: missing elements take the
// reader's defaults; broken texts are refused with a reason.
TEST(ProbeSettingsText, ReaderDefaultsAndRefusals)
{
    PROBE_SETTINGS s;
    QString why;
    // A lone root element is well-formed, so it is accepted, and what s holds afterwards comes
    // from the reader alone.
    ASSERT_EQ(PROBE_SETTINGS_OK, ProbeSettings::Read("<VexloSettings/>", &s, &why));
    // The two sets of defaults differ: a default record writes the target interface as 0x0, which
    // reads as JTAG, while a text without that element gives SWD. Leaving an element out is
    // therefore not the same as writing the default.
    EXPECT_EQ(TIF_SWD, s.TargetIF) << "the reader's default, not the record's";
    EXPECT_EQ(HOST_IF_USB, s.ConnectMode);
    EXPECT_EQ(1, s.UseMaxSpeed);
    EXPECT_FALSE(s.HasHostName);

    // Elements are found in any subtree, numbers in C notation; texts that
    // are no number (or do not fit in 32 bits) keep the default.
    ASSERT_EQ(PROBE_SETTINGS_OK,
              ProbeSettings::Read("<S><A><B><CoreIndex>010</CoreIndex></B></A><Endian>1</Endian>"
                                  "<DRPre>twelve</DRPre><IRPre>0x100000000</IRPre><TargetIF>0</TargetIF>"
                                  "<DeviceName>\"SIM CM4\"</DeviceName><Speed>3000000</Speed></S>",
                                  &s, &why));
    // C notation makes the leading zero significant: 010 is 1 * 8 + 0 = 8, not 10.
    EXPECT_EQ(8, s.CoreIndex) << "octal";
    EXPECT_EQ(1, s.Endian);
    EXPECT_EQ(0, s.DRPre);
    EXPECT_EQ(0, s.IRPre) << "does not fit";
    EXPECT_EQ(TIF_JTAG, s.TargetIF);
    EXPECT_EQ("SIM CM4", s.DeviceName) << "quotes removed";
    // The number in the text is in kHz: 3000000 * 1000 is 3000000000 Hz, above the signed 32-bit
    // limit of 2147483647, so the automatic speed stays.
    EXPECT_EQ(CONFIG_SPEED_AUTO, s.Speed) << "3 THz in Hz does not fit";

    // Blanks around names go (an element of blanks alone reads as empty),
    // and a name ends at a NUL from a character reference.
    ASSERT_EQ(PROBE_SETTINGS_OK, ProbeSettings::Read("<S><DeviceName>\"\r\r \t\"</DeviceName>"
                                                     "<HostName> probe &#0;x </HostName></S>", &s, &why));
    // The blanks stand inside the quotes here, so they have to go after the quotes are removed,
    // not just before.
    EXPECT_EQ("", s.DeviceName);
    // The name is cut at the NUL, which drops the x, and the blank left in front of the cut goes
    // as well.
    EXPECT_EQ("probe", s.HostName);

    struct Case {
        const char *name;
        QByteArray text;
        int rc;
    };
    // The binary text needs its length spelled out, because a NUL inside it would otherwise end it
    // early: 15 bytes of opening tag, 3 of content and 16 of closing tag make 34. The too large
    // text is well-formed and exceeds the limit just by the 7 bytes of its tags, so size alone
    // decides that case.
    const Case kCases[] = {
        {"empty", "", PROBE_SETTINGS_ERR_SYNTAX},
        {"no element", "<!-- nothing -->", PROBE_SETTINGS_ERR_SYNTAX},
        {"cut off", QByteArray(kDefaultText).left(200), PROBE_SETTINGS_ERR_SYNTAX},
        {"not XML", "ConnectMode=1\nTargetIF=1\n", PROBE_SETTINGS_ERR_SYNTAX},
        {"binary", QByteArray("<VexloSettings>\0\1\2</VexloSettings>", 34), PROBE_SETTINGS_ERR_SYNTAX},
        {"too large", "<a>" + QByteArray(PROBE_SETTINGS_MAX_SIZE, ' ') + "</a>", PROBE_SETTINGS_ERR_TOO_LARGE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        PROBE_SETTINGS untouched;
        // A marker value unlike the default: if a refused read wrote to its output, even just to
        // reset it, the 77 would be gone.
        untouched.CoreIndex = 77;
        // Emptied for each case, so that a reason left by the case before cannot pass for this
        // one.
        why.clear();
        EXPECT_EQ(c.rc, ProbeSettings::Read(c.text, &untouched, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(77, untouched.CoreIndex);
    }
}

// A device of its own with the event path; not connected unless a test connects.
class ProbeConfig : public CDeviceFixture {
protected:
    // Waits for the job's completion and returns the lines it produced.
    QStringList Run(int type, const QString &done)
    {
        // Two waits in this order: the job being over does not mean that its line has reached the
        // listener, so the line is awaited as well. The text in done may be just the beginning of
        // that line.
        EXPECT_GT(m_dev->WaitForJob(type, true, -1), 1);
        EXPECT_TRUE(DeviceTest::WaitForLine(m_rec, done));
        // Copied before the recorder is cleared. The list holds everything since the last clear,
        // so a test that compares it exactly must first clear away lines produced outside this
        // helper.
        const QStringList lines = m_rec.lines;
        m_rec.Clear();
        return lines;
    }
    // Connects to the device of the Cortex-M demo firmware with the rest of
    // the configuration as it is, and downloads the firmware.
    void Connect()
    {
        const TestSupport::SampleFirmware &fw = TestSupport::kCortexM_O0;
        TestElf elf;
        // A failed ASSERT leaves this helper and not the test that called it; the test then goes
        // on without a connection. The macro also requires the helper to return void.
        ASSERT_EQ(0, elf.Load(std::string(TAVIX_SAMPLES_DIR) + "/" + fw.file + ".elf")) << elf.Error();
        DeviceTest::ConnectAndLoad(*m_dev, m_rec, elf, fw.device);
    }
};

// Each numeric parameter is stored with its side effects, announced, and
// shows in the settings text.
TEST_F(ProbeConfig, NumericParametersAndTheirSideEffects)
{
    // The last three fields are the state expected after the step, not values that are set.
    struct Case {
        int id, value;
        I32 speed, useMax, useAdaptive;
    };
    // The cases share one device and build on each other, so their order matters. Storing a speed
    // rewrites both flags: 4000000 clears them, the adaptive marker sets the adaptive flag alone,
    // and automatic sets the maximum flag alone. Storing a flag rewrites the speed but leaves the
    // other flag, which is why both are 1 after the third and fourth steps.
    const Case kCases[] = {
        {DEV_CONFIG_SPEED, 4000000, 4000000, 0, 0},
        {DEV_CONFIG_SPEED, CONFIG_SPEED_ADAPTIVE, CONFIG_SPEED_ADAPTIVE, 0, 1},
        {DEV_CONFIG_USE_MAX_SPEED, 1, CONFIG_SPEED_AUTO, 1, 1},
        {DEV_CONFIG_USE_ADAPTIVE, 1, CONFIG_SPEED_ADAPTIVE, 1, 1},
        {DEV_CONFIG_SPEED, CONFIG_SPEED_AUTO, CONFIG_SPEED_AUTO, 1, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.id << "=" << c.value);
        ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(c.id, c.value));
        const QString done = QStringLiteral("OnDeviceSetConfigParamDone id=%1 value=%2").arg(c.id).arg(c.value);
        // The change is announced before the job reports completion. The lists are compared whole,
        // so this also shows that the fields altered as a side effect get no announcement of their
        // own: a new speed that flips a flag still gives a single change line.
        EXPECT_EQ((QStringList{QStringLiteral("OnDeviceConfigParamChanged id=%1 value=%2").arg(c.id).arg(c.value), done}),
                  Run(JT_SET_CONFIG_PARAM, done));
        const DEVICE_CONFIG cfg = m_dev->GetConfig();
        EXPECT_EQ(c.speed, cfg.Speed);
        EXPECT_EQ(c.useMax, cfg.UseMaxSpeed);
        EXPECT_EQ(c.useAdaptive, cfg.UseAdaptive);
    }
    // Hz become kHz in the text: 12000000 / 1000 = 12000.
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_SPEED, 12000000));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    EXPECT_TRUE(m_dev->GetConfigXml().contains("<Speed>12000</Speed>"));

    // Each field is fetched back through the same id that stored it, so a setter and a lookup that
    // disagree on the numbering show up here.
    for (int id : {DEV_CONFIG_CORE_INDEX, DEV_CONFIG_IR_PRE, DEV_CONFIG_STEPPING_MODE, DEV_CONFIG_MBX_CTRL_BLOCK_ADDR}) {
        ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(id, 3));
        Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
        EXPECT_EQ(3, *m_dev->GetConfig().Param(id)) << id;
    }
    EXPECT_TRUE(m_dev->GetConfigXml().contains("<CoreIndex>0x3</CoreIndex>"));
}

// Unknown ids and missing texts are refused at once; an empty text reaches
// the device and fails there, so that the caller hears of it.
TEST_F(ProbeConfig, RefusedParameters)
{
    // A return of -1 means that no job was scheduled, so there is no completion to wait for in
    // these four calls.
    EXPECT_EQ(-1, m_dev->ScheduleSetConfigParam(16, 1));
    EXPECT_EQ(-1, m_dev->ScheduleSetConfigParam(-1, 1));
    // The overload for texts does not convert: a numeric parameter given as digits in a string is
    // refused.
    EXPECT_EQ(-1, m_dev->ScheduleSetConfigParam(DEV_CONFIG_SPEED, "4000"));
    EXPECT_EQ(-1, m_dev->ScheduleSetConfigParam(DEV_CONFIG_HOST_NAME, nullptr));
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_HOST_NAME, ""));
    // An empty text is recorded as value=0 and not as an empty text= part. There is no change
    // line, so nothing was stored.
    EXPECT_EQ((QStringList{"OnDeviceSetConfigParamFailed id=17 value=0"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamFailed"));
    // With a text, id 21 gets past scheduling and fails when the job runs. A return of 0 from
    // scheduling is thus no promise that the parameter is accepted.
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(21, "x"));
    EXPECT_EQ((QStringList{"OnDeviceSetConfigParamFailed id=21 text=x"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamFailed"));
    // Equality with a fresh record covers every compared field at once, so a refused call that
    // altered some unrelated parameter would be caught too.
    EXPECT_EQ(DEVICE_CONFIG(), m_dev->GetConfig());
}

// Texts: the device name takes the table's spelling and its index; the host
// name shows in the settings text at once; the log file receives the
// probe's log.
TEST_F(ProbeConfig, TextParameters)
{
    // Given in lower case on purpose: the lookup ignores case, and the stored name below is the
    // table's SIM-CM7.
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_DEVICE_NAME, "sim-cm7"));
    const int idx = VEXLOARM_DEVICE_GetIndex("SIM-CM7");
    // One text gives two change lines, first the index under id 0, then the name under id 18 with
    // value 0, since the name itself is no number. The completion line repeats the text as the
    // caller gave it, not the table's spelling.
    EXPECT_EQ((QStringList{QStringLiteral("OnDeviceConfigParamChanged id=0 value=%1").arg(idx),
                           "OnDeviceConfigParamChanged id=18 value=0", "OnDeviceSetConfigParamDone id=18 text=sim-cm7"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone"));
    EXPECT_EQ("SIM-CM7", m_dev->GetConfig().DeviceName);
    EXPECT_EQ(idx, m_dev->GetConfig().DeviceIndex);
    U32 core = 0;
    EXPECT_EQ(0, m_dev->GetDeviceInfo("SIM-CM7", &core));

    // An unknown name is not an error: the job completes, the name is kept as typed, and the index
    // drops to -1 so that the one of the previous device does not linger.
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_DEVICE_NAME, "No Such Device"));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    EXPECT_EQ(-1, m_dev->GetConfig().DeviceIndex);
    EXPECT_TRUE(m_dev->GetConfigXml().contains("<DeviceName>\"No Such Device\"</DeviceName>"));

    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_HOST_NAME, "probe.local"));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    EXPECT_TRUE(m_dev->GetConfigXml().contains("<HostName>probe.local</HostName>"))
        << "a dialog reading the text back must not restore the old name";

    QTemporaryDir dir;
    const QString log = dir.filePath("probe.log");
    // The log file must be set before connecting, or the connection message looked for below would
    // be missed.
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_LOG_FILE, log.toUtf8().constData()));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    Connect();
    EXPECT_TRUE(ReadFileBytes(log).contains("Connected to SIM-CM4")) << "the probe writes its log there";
    EXPECT_EQ(log.toStdString(), m_dev->GetConfig().LogFile);
    VEXLOARM_SetLogFile(nullptr);   // the probe outlives the directory
}

// A settings text applies every element in its order; a damaged one
// changes nothing and says why.
TEST_F(ProbeConfig, SettingsTextIsApplied)
{
    // The text leaves out several elements, among them the target interface and the endianness.
    // They are applied too, with the reader's defaults, which is where the SWD expected below
    // comes from.
    const QByteArray text = "<VexloSettings><HostInterface><ConnectMode>0x2</ConnectMode><HostName>10.0.0.7</HostName>"
                            "</HostInterface><TargetDevice><CoreIndex>0x1</CoreIndex><DeviceName>sim-rv32</DeviceName>"
                            "</TargetDevice><TargetInterface><Speed>adaptive</Speed><UseAdaptive>0x1</UseAdaptive>"
                            "<UseMaxSpeed>0x0</UseMaxSpeed><IRPre>0x5</IRPre></TargetInterface></VexloSettings>";
    ASSERT_EQ(0, m_dev->ScheduleConfigure(text));
    const QStringList lines = Run(JT_CONFIGURE, "OnDeviceConfigureDone");
    const int idx = VEXLOARM_DEVICE_GetIndex("SIM-RV32");
    // The order is part of what is tested: storing a speed rewrites both speed flags, so applying
    // the elements in another order could end in a different configuration. Id 0 appears twice,
    // the second time just before id 18, when the device name is stored and looked up.
    const QStringList changed = QStringList{
        "OnDeviceConfigParamChanged id=4 value=2", "OnDeviceConfigParamChanged id=5 value=1",
        "OnDeviceConfigParamChanged id=2 value=0", "OnDeviceConfigParamChanged id=3 value=0",
        QStringLiteral("OnDeviceConfigParamChanged id=0 value=%1").arg(idx), "OnDeviceConfigParamChanged id=1 value=1",
        "OnDeviceConfigParamChanged id=9 value=0", "OnDeviceConfigParamChanged id=10 value=0",
        "OnDeviceConfigParamChanged id=11 value=5", "OnDeviceConfigParamChanged id=12 value=0",
        "OnDeviceConfigParamChanged id=6 value=0", "OnDeviceConfigParamChanged id=8 value=1",
        "OnDeviceConfigParamChanged id=7 value=0", "OnDeviceConfigParamChanged id=17 value=0",
        QStringLiteral("OnDeviceConfigParamChanged id=0 value=%1").arg(idx), "OnDeviceConfigParamChanged id=18 value=0",
        "OnDeviceConfigureDone"};
    EXPECT_EQ(changed, lines);
    DEVICE_CONFIG want;
    want.ConnectMode = HOST_IF_IP;
    want.TargetIF = TIF_SWD;
    want.HostName = "10.0.0.7";
    want.CoreIndex = 1;
    want.DeviceName = "SIM-RV32";
    want.DeviceIndex = idx;
    want.Speed = CONFIG_SPEED_ADAPTIVE;
    want.UseAdaptive = 1;
    want.UseMaxSpeed = 0;
    want.IRPre = 5;
    EXPECT_EQ(want, m_dev->GetConfig());
    // The text handed out is written anew from the configuration. It is not the one passed in,
    // which had fewer elements and the device name in lower case.
    EXPECT_EQ(ProbeSettings::Write(want), m_dev->GetConfigXml());

    const DEVICE_CONFIG before = m_dev->GetConfig();
    // Scheduling accepts the damaged text and the failure arrives as an event, while the empty
    // text at the end is refused by the call itself. The failure line stands alone, without any
    // change announced before it.
    ASSERT_EQ(0, m_dev->ScheduleConfigure("<VexloSettings><HostInterface>"));
    EXPECT_EQ((QStringList{"OnDeviceConfigureFailed"}), Run(JT_CONFIGURE, "OnDeviceConfigureFailed"));
    EXPECT_EQ(before, m_dev->GetConfig());
    EXPECT_EQ(-1, m_dev->ScheduleConfigure(QByteArray()));
}

// The settings file: written whole, read back into an equal configuration;
// a damaged or missing file is reported and leaves the settings alone.
TEST_F(ProbeConfig, SettingsFileRoundTrip)
{
    DEVICE_CONFIG cfg;
    cfg.DeviceName = "MK66FN2M0XXX18";
    cfg.TargetIF = TIF_SWD;
    cfg.Speed = 2000000;
    cfg.UseMaxSpeed = 0;
    cfg.HostName = "probe-7";
    cfg.CoreIndex = 0;
    // Stored directly, without a job, so the settings can be saved at once. The name is not looked
    // up here either, which matters for the index below.
    m_dev->SetConfig(cfg);
    QTemporaryDir dir;
    const QString path = dir.filePath("project.vexlo");
    QString why;
    ASSERT_EQ(0, m_dev->SaveConfigFile(path, &why)) << why.toStdString();
    EXPECT_EQ(m_dev->GetConfigXml(), ReadFileBytes(path));

    // Back to the defaults first, so that the values compared after loading can have come from the
    // file alone.
    m_dev->ResetConfig();
    EXPECT_EQ(DEVICE_CONFIG(), m_dev->GetConfig());
    // A return of 0 means that the file was read and a configure job is scheduled; the settings
    // change when that job runs, hence the wait.
    ASSERT_EQ(0, m_dev->LoadConfigFile(path, &why)) << why.toStdString();
    Run(JT_CONFIGURE, "OnDeviceConfigureDone");
    DEVICE_CONFIG got = m_dev->GetConfig();
    EXPECT_EQ(VEXLOARM_DEVICE_GetIndex("MK66FN2M0XXX18"), got.DeviceIndex);
    // Loading looked the name up and filled in the index, while cfg still has the one it was
    // created with. Copying it over lets the rest be compared as a whole.
    got.DeviceIndex = cfg.DeviceIndex;
    EXPECT_EQ(cfg, got);

    struct Case {
        const char *name;
        // Null and empty differ here: QByteArray() creates no file, while "" creates one of zero
        // bytes, and the two have different error codes.
        QByteArray content;     // null: no file
        int rc;
    };
    // The damaged content is cut from the file saved above, so the table has to follow the save.
    // The too large content is not XML either, yet it must be reported as too large, so the size
    // is checked before the parser sees it.
    const Case kCases[] = {
        {"missing", QByteArray(), PROBE_SETTINGS_ERR_NO_FILE},
        {"empty", "", PROBE_SETTINGS_ERR_SYNTAX},
        {"damaged", ReadFileBytes(path).left(300), PROBE_SETTINGS_ERR_SYNTAX},
        {"a project script", "void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n}\n",
         PROBE_SETTINGS_ERR_SYNTAX},
        {"too large", QByteArray(PROBE_SETTINGS_MAX_SIZE + 10, '<'), PROBE_SETTINGS_ERR_TOO_LARGE},
    };
    const DEVICE_CONFIG before = m_dev->GetConfig();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name) + ".vexlo");
        if (!c.content.isNull()) {
            // The file object lives in this block alone: its destructor flushes and closes the
            // file before it is loaded below.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        why.clear();
        EXPECT_EQ(c.rc, m_dev->LoadConfigFile(file, &why));
        // The reason must contain the path, so that whoever reads it knows which file was refused.
        EXPECT_TRUE(why.contains(file)) << why.toStdString();
        // The file is refused within the call. No job is left that could change the settings
        // later, so they can be compared without waiting.
        EXPECT_FALSE(m_dev->IsJobQueued(JT_CONFIGURE));
        EXPECT_EQ(before, m_dev->GetConfig());
    }
    // Saving does not create missing directories; it fails and gives a reason.
    EXPECT_EQ(-1, m_dev->SaveConfigFile(dir.filePath("no/such/dir/x.vexlo"), &why));
    EXPECT_FALSE(why.isEmpty());
}

// The speed applies at once on a running connection; the endianness is
// the probe's to decide while connected (the simulated cores are
// little-endian) and the configured one's while not.
TEST_F(ProbeConfig, SpeedAndEndianessOnARunningConnection)
{
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, ENDIAN_BIG));
    // Without a connection the configured value takes effect immediately, so the change of byte
    // order is announced, ahead of the parameter's own line.
    EXPECT_EQ((QStringList{"OnDeviceEndianessChanged data=1 inst=1", "OnDeviceConfigParamChanged id=9 value=1",
                           "OnDeviceSetConfigParamDone id=9 value=1"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone"));
    EXPECT_EQ(ENDIAN_BIG, m_dev->GetDataEndianess());

    Connect();
    EXPECT_EQ(ENDIAN_LITTLE, m_dev->GetDataEndianess()) << "the probe answers for the connected core";
    EXPECT_EQ(ENDIAN_LITTLE, m_dev->GetInstEndianess());
    ASSERT_EQ(0, m_dev->ScheduleContinue(GO_USER));
    // The resume line must have arrived before the recorder is cleared, otherwise it could turn up
    // in the list of a later step.
    ASSERT_TRUE(DeviceTest::WaitForLine(m_rec, "OnDeviceResumeDone"));
    m_rec.Clear();

    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_SPEED, 4000000));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    // The device answers in Hz and the probe library in kHz, so 4000000 and 4000 are the same
    // speed.
    EXPECT_EQ(4000000u, m_dev->GetTIFSpeedHz());
    EXPECT_EQ(4000u, VEXLOARM_GetSpeed());
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_USE_ADAPTIVE, 1));
    Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone");
    EXPECT_EQ(U64(CONFIG_SPEED_ADAPTIVE), m_dev->GetTIFSpeedHz()) << "kept as the adaptive marker";

    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, ENDIAN_LITTLE));
    // The configured value goes from big to little, but the connected core was little-endian all
    // along, so no endianness line is expected.
    EXPECT_EQ((QStringList{"OnDeviceConfigParamChanged id=9 value=0", "OnDeviceSetConfigParamDone id=9 value=0"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone"));
    ASSERT_EQ(0, m_dev->ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, ENDIAN_BIG));
    // The parameter is stored and its job completes although the probe did not follow. The
    // configured value and the byte order in effect may therefore differ, and code that reads
    // target data has to ask for the latter.
    EXPECT_EQ((QStringList{"OnDeviceLogMsg flags=0x242 text=Big-endian targets are not simulated",
                           "OnDeviceConfigParamChanged id=9 value=1", "OnDeviceSetConfigParamDone id=9 value=1"}),
              Run(JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone"))
        << "the probe keeps the core little-endian and says so: no change to announce";
    EXPECT_EQ(ENDIAN_LITTLE, m_dev->GetDataEndianess());
    EXPECT_TRUE(m_dev->IsRunning()) << "the target ran on throughout";
}

TEST(ProbeCommands, KeywordsByNumber)
{
    // The position in this list is the command number, so inserting or reordering a command
    // changes what the later numbers mean.
    const char *const kNames[] = {"SetMBXAddr", "SetMBXSearchRanges", "ReadIntoTraceCache", "TraceSampleAdjust",
                                  "PortWidth", "SelectTraceSource", "ScriptFile", "device", "HideDeviceSelection"};
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(kNames[i], CDevice::GetVexloCmdName(i));
    // Just past either end, the result is an empty string and not null, which EXPECT_STREQ tells
    // apart.
    EXPECT_STREQ("", CDevice::GetVexloCmdName(9));
    EXPECT_STREQ("", CDevice::GetVexloCmdName(-1));
    // Ties the named constant to the table: it has to stay at the position of its keyword, the
    // eighth entry, index 7.
    EXPECT_STREQ("device", CDevice::GetVexloCmdName(VEXLO_CMD_DEVICE));
}

} // namespace
