// CTargetInterfaceDialog: "Target Interface Settings", interface, speed and JTAG scan chain position.
#include "ui/connection/TargetInterfaceDialog.h"

#include "ui/connection/ConnectionXml.h"

#include "foundation/Frequency.h"
#include "foundation/SysVar.h"
#include "foundation/XmlDocument.h"
#include "script/ScriptConst.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/WidgetStyle.h"

#include <QButtonGroup>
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
#include <QVBoxLayout>

namespace {

// Lets the user set the target interface, its speed and the position in a JTAG scan chain, and
// converts these from and to an XML text fragment. Init creates the widgets and fills the speed
// list, and must run before SetSettings or GetSettings. The combo boxes hold plain texts, which
// are the keys for finding a stored value and for turning the choice back into a number, so both
// directions depend on the same wording. A change of position proposes a new IRPre, and
// UpdateControls decides whether OK is enabled and, through m_locked, which groups can be edited.
// This constant is the speed selected when the stored one is not in the list.
constexpr int kDefaultSpeedHz = 1000000;


// The parent owns the frame, so callers do not delete it. The name is read as Latin-1 and becomes
// the Qt object name, by which style sheets and findChild can reach the frame.
QFrame *PlainFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

} // namespace

CTargetInterfaceDialog::CTargetInterfaceDialog(QWidget *parent) : QDialog(parent)
{
}

// Creates the widgets with their starting state only; the speed list stays empty until
// FillSpeedList, and the three speed buttons exclude each other only after Init has grouped them.
void CTargetInterfaceDialog::SetupUi()
{
    setObjectName(QStringLiteral("TargetInterfaceDialog"));
    resize(497, 232);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
    setWindowTitle(tr("Target Interface Settings"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_4"));
    grid->setContentsMargins(9, 9, 9, 7);

    groupBoxTargetIF = new QGroupBox(tr("Target Interface"), this);
    groupBoxTargetIF->setObjectName(QStringLiteral("groupBoxTargetIF"));
    auto *tifLayout = new QVBoxLayout(groupBoxTargetIF);
    tifLayout->setSpacing(7);
    tifLayout->setContentsMargins(11, 11, 11, 10);
    comboBoxTargetIF = new QComboBox(groupBoxTargetIF);
    comboBoxTargetIF->setObjectName(QStringLiteral("comboBoxTargetIF"));
    // These texts are keys as well as labels: SetSettings searches for them and GetTargetIF looks
    // them up among the script constants. They must therefore stay untranslated and keep their
    // spelling.
    comboBoxTargetIF->addItems({QStringLiteral("JTAG"), QStringLiteral("SWD")});
    tifLayout->addWidget(comboBoxTargetIF);
    grid->addWidget(groupBoxTargetIF, 0, 0);

    groupBoxSpeed = new QGroupBox(tr("Speed"), this);
    groupBoxSpeed->setObjectName(QStringLiteral("groupBoxSpeed"));
    auto *speed = new QVBoxLayout(groupBoxSpeed);
    speed->setSpacing(0);
    speed->setContentsMargins(11, 5, 11, 6);
    frameSpeedAuto = PlainFrame(groupBoxSpeed, "frameSpeedAuto");
    auto *autoLayout = new QHBoxLayout(frameSpeedAuto);
    autoLayout->setContentsMargins(0, 0, 0, 0);
    radioButtonSpeedAuto = new QRadioButton(QStringLiteral("auto"), frameSpeedAuto);
    radioButtonSpeedAuto->setObjectName(QStringLiteral("radioButtonSpeedAuto"));
    radioButtonSpeedAuto->setChecked(true);
    autoLayout->addWidget(radioButtonSpeedAuto);
    frameSpeedAdaptive = PlainFrame(groupBoxSpeed, "frameSpeedAdaptive");
    auto *adaptiveLayout = new QHBoxLayout(frameSpeedAdaptive);
    adaptiveLayout->setSpacing(7);
    adaptiveLayout->setContentsMargins(0, 0, 0, 0);
    radioButtonSpeedAdaptive = new QRadioButton(QStringLiteral("adaptive"), frameSpeedAdaptive);
    radioButtonSpeedAdaptive->setObjectName(QStringLiteral("radioButtonSpeedAdaptive"));
    adaptiveLayout->addWidget(radioButtonSpeedAdaptive);
    frameSpeedManual = PlainFrame(groupBoxSpeed, "frameSpeedManual");
    auto *manualLayout = new QHBoxLayout(frameSpeedManual);
    manualLayout->setSpacing(7);
    manualLayout->setContentsMargins(0, 0, 0, 0);
    // It has no text of its own; the speed list beside it serves as its label.
    radioButtonSpeedManual = new QRadioButton(frameSpeedManual);
    radioButtonSpeedManual->setObjectName(QStringLiteral("radioButtonSpeedManual"));
    comboBoxSpeed = new QComboBox(frameSpeedManual);
    comboBoxSpeed->setObjectName(QStringLiteral("comboBoxSpeed"));
    manualLayout->addWidget(radioButtonSpeedManual);
    manualLayout->addWidget(comboBoxSpeed, 1);
    speed->addWidget(frameSpeedAuto);
    speed->addWidget(frameSpeedAdaptive);
    speed->addWidget(frameSpeedManual);
    speed->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    grid->addWidget(groupBoxSpeed, 1, 0);

    groupBoxMultipleTargets = new QGroupBox(tr("Scan Chain with Multiple Devices"), this);
    groupBoxMultipleTargets->setObjectName(QStringLiteral("groupBoxMultipleTargets"));
    // Unchecking the box makes Qt disable the widgets inside it, but they keep their values, and
    // GetSettings still writes them.
    groupBoxMultipleTargets->setCheckable(true);
    groupBoxMultipleTargets->setChecked(true);
    auto *chain = new QVBoxLayout(groupBoxMultipleTargets);
    chain->setSpacing(11);
    chain->setContentsMargins(11, 11, 11, 10);
    QFrame *framePosition = PlainFrame(groupBoxMultipleTargets, "framePosition");
    auto *posGrid = new QGridLayout(framePosition);
    posGrid->setContentsMargins(0, 0, 0, 0);
    labelDRPre = new QLabel(tr("Position:"), framePosition);
    labelDRPre->setObjectName(QStringLiteral("labelDRPre"));
    comboBoxDRPre = new QComboBox(framePosition);
    comboBoxDRPre->setObjectName(QStringLiteral("comboBoxDRPre"));
    // Offers the positions 0 to 7 as decimal texts. SetSettings finds a stored position by this
    // text, and both the IRPre proposal and GetSettings convert it back to a number.
    for (int i = 0; i < 8; ++i)
        comboBoxDRPre->addItem(QString::number(i));
    auto *desc1 = new QLabel(tr("0 is closest to TDO."), framePosition);
    desc1->setObjectName(QStringLiteral("labelDescription1"));
    posGrid->addWidget(labelDRPre, 0, 0);
    posGrid->addWidget(comboBoxDRPre, 0, 1);
    posGrid->addWidget(desc1, 1, 0, 1, 2);
    auto *line = new QFrame(groupBoxMultipleTargets);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    QFrame *frameIRPre = PlainFrame(groupBoxMultipleTargets, "frameIRPre");
    auto *irGrid = new QGridLayout(frameIRPre);
    irGrid->setSpacing(7);
    irGrid->setContentsMargins(0, 0, 0, 0);
    labelIRPre = new QLabel(tr("IRPre:"), frameIRPre);
    labelIRPre->setObjectName(QStringLiteral("labelIRPre"));
    // Starting with a number matters: the group box starts checked, and an empty field would then
    // disable OK.
    lineEditIRPre = new QLineEdit(QStringLiteral("0"), frameIRPre);
    lineEditIRPre->setObjectName(QStringLiteral("lineEditIRPre"));
    auto *desc2 = new QLabel(tr("Sum of IRLens of devices closer to TDO. IRLen of ARM devices is 4."), frameIRPre);
    desc2->setObjectName(QStringLiteral("labelDescription2"));
    desc2->setWordWrap(true);
    irGrid->addWidget(labelIRPre, 0, 0);
    irGrid->addWidget(lineEditIRPre, 0, 1);
    irGrid->addWidget(desc2, 1, 0, 1, 2);
    chain->addWidget(framePosition);
    chain->addWidget(line);
    chain->addWidget(frameIRPre);
    grid->addWidget(groupBoxMultipleTargets, 0, 1, 2, 1);

    grid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 2);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // These slots close the dialog and set QDialog's result code. They are connected before the
    // handlers of ConnectSignals, so they run first and the dialog is already hidden when m_result
    // is set.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttonBox, 3, 0, 1, 2);
}

void CTargetInterfaceDialog::Init()
{
    SetupUi();
    InitDialogAppearance(this);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // Each button sits in a frame of its own, so Qt would not make them exclusive by itself.
    // SetSettings relies on the group too, as it checks one button and never unchecks the others.
    for (QRadioButton *b : {radioButtonSpeedAuto, radioButtonSpeedAdaptive, radioButtonSpeedManual})
        group->addButton(b);
    const QFontMetrics fm(labelDRPre->font());
    // Both labels get the width of the wider text plus 10 pixels, so the two fields start at the
    // same x position although they are in separate grids.
    const int w = std::max(fm.horizontalAdvance(labelIRPre->text()), fm.horizontalAdvance(labelDRPre->text()));
    labelDRPre->setFixedWidth(w + 10);
    labelIRPre->setFixedWidth(w + 10);
    // Has to come before the measuring below, so that the list's size is taken with its entries in
    // it.
    FillSpeedList();
    comboBoxSpeed->adjustSize();
    const int h = comboBoxSpeed->height();
    // The rows without a list get nearly the height of the row with one, which spaces the three
    // radio buttons evenly.
    frameSpeedAuto->setMinimumHeight(h + 2);
    frameSpeedAdaptive->setMinimumHeight(h + 2);
    frameSpeedManual->setMinimumHeight(h + 4);
}

// Call it after Init. The interface and speed lists are not connected, since no choice in them
// affects whether OK is enabled. The position list also reports changes made by SetSettings, which
// is why the order of steps there matters.
void CTargetInterfaceDialog::ConnectSignals()
{
    connect(comboBoxDRPre, &QComboBox::currentIndexChanged, this, &CTargetInterfaceDialog::OnComboBoxDRPreItemChanged);
    connect(lineEditIRPre, &QLineEdit::textChanged, this, &CTargetInterfaceDialog::OnTextBoxIRPreEdited);
    for (QRadioButton *b : {radioButtonSpeedAuto, radioButtonSpeedAdaptive, radioButtonSpeedManual})
        connect(b, &QRadioButton::clicked, this, &CTargetInterfaceDialog::OnRadioButtonSpeedClicked);
    // The group box's check decides whether IRPre must be a number.
    connect(groupBoxMultipleTargets, &QGroupBox::toggled, this, &CTargetInterfaceDialog::UpdateControls);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CTargetInterfaceDialog::OnAcceptButtonClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CTargetInterfaceDialog::OnRejectButtonClicked);
}

// Takes the choices from the system variable, so the list offers the same speeds as the variable
// does. With two values or fewer it stays empty. The entries are made by GetFrequencyText with
// true as its second argument; SetSettings must build its search text in the same way to find
// them.
void CTargetInterfaceDialog::FillSpeedList()
{
    if (!comboBoxSpeed)
        return;
    const QList<I64> values = SysVar::GetChoiceValues(SysVar::Get(VAR_TIF_SPEED));
    // Makes a repeated call replace the entries and not double them; the former selection is lost.
    comboBoxSpeed->clear();
    // The first two choices are the modes auto and adaptive, not speeds.
    for (int i = 2; i < values.size(); ++i)
        comboBoxSpeed->addItem(QString::fromLatin1(GetFrequencyText(int(values[i]), true)));
}

// Replaces whatever IRPre held, including a number typed by the user, each time the position
// changes. Position 3 gives 12, which is right if the three devices closer to TDO all have 4-bit
// registers; for others the user corrects the field afterwards.
void CTargetInterfaceDialog::OnComboBoxDRPreItemChanged()
{
    if (!lineEditIRPre || !comboBoxDRPre)
        return;
    bool ok = false;
    const int position = comboBoxDRPre->currentText().toInt(&ok, 0);
    // ARM devices have 4-bit instruction registers: a proposal only.
    lineEditIRPre->setText(QString::number(ok ? position * 4 : 0));
    // Setting the text calls UpdateControls through textChanged only if the text really changed,
    // so the explicit call covers an unchanged one.
    UpdateControls();
}

void CTargetInterfaceDialog::OnTextBoxIRPreEdited() { UpdateControls(); }
void CTargetInterfaceDialog::OnRadioButtonSpeedClicked() { UpdateControls(); }

// m_result is kept apart from QDialog's own result code, which QDialog::accept has already set.
// The dialog is hidden by then, so close() does not reject it.
void CTargetInterfaceDialog::OnAcceptButtonClicked()
{
    m_result = 1;
    close();
}

void CTargetInterfaceDialog::OnRejectButtonClicked()
{
    m_result = 0;
    close();
}

// IRPre has to be a decimal number only while the scan chain box is checked; unchecked, even an
// empty field leaves OK enabled and is written as 0.
void CTargetInterfaceDialog::UpdateControls()
{
    QDialogButtonBox *box = GetDialogButtonBox(this);
    if (QPushButton *ok = box ? box->button(QDialogButtonBox::Ok) : nullptr)
        ok->setEnabled(!groupBoxMultipleTargets->isChecked() || ConnectionXml::ReadDecimal(lineEditIRPre->text()));
    // Locking covers the scan chain and the interface, while the speed stays editable. A disabled
    // group box keeps its check mark, so the test for OK above works the same when locked.
    groupBoxMultipleTargets->setEnabled(!m_locked);
    groupBoxTargetIF->setEnabled(!m_locked);
}

// Each element that is missing counts as 0. An empty text thus gives JTAG, the manual speed
// button, no scan chain, position 0 and IRPre 0.
void CTargetInterfaceDialog::SetSettings(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    CXmlDocument doc;
    (void)doc.LoadData(bytes.constData(), bytes.size());   // a text that does not parse gives the defaults
    const CXmlNode tif = doc.Root().FindElement("TargetInterface");
    auto number = [&tif](const char *name) { return tif.FindElement(name).GetValueNumber(0); };
    const U64 targetIF = number("TargetIF");
    // A number other than 0 and 1 gives an empty name, which matches no entry, so the first one,
    // JTAG, is selected.
    const QString ifName = targetIF == 0 ? QStringLiteral("JTAG") : targetIF == 1 ? QStringLiteral("SWD") : QString();
    const int ifIndex = comboBoxTargetIF->findText(ifName, Qt::MatchFixedString);
    comboBoxTargetIF->setCurrentIndex(ifIndex >= 0 ? ifIndex : 0);
    // The order sets the precedence: if both flags are set, adaptive wins. With neither set the
    // speed is manual.
    if (number("UseAdaptive"))
        radioButtonSpeedAdaptive->setChecked(true);
    else if (number("UseMaxSpeed"))
        radioButtonSpeedAuto->setChecked(true);
    else
        radioButtonSpeedManual->setChecked(true);
    const U64 kHz = number("Speed");
    // The text holds kHz, the list works in Hz. 4000 becomes 4000000; the largest value that fits
    // an int is 2147483, and from 2147484 on -1 is used in place of a product that would overflow.
    // The comparison is made in 64 bits, before the conversion to int.
    const int hz = kHz <= U64(INT32_MAX / 1000) ? int(kHz * 1000) : -1;
    int speedIndex = comboBoxSpeed->findText(QString::fromLatin1(GetFrequencyText(hz, true)), Qt::MatchFixedString);
    if (speedIndex < 0)
        speedIndex = comboBoxSpeed->findText(QString::fromLatin1(GetFrequencyText(kDefaultSpeedHz, true)), Qt::MatchFixedString);
    // If the default speed is not in the list either, the first entry is taken.
    comboBoxSpeed->setCurrentIndex(std::max(speedIndex, 0));
    groupBoxMultipleTargets->setChecked(number("MultipleTargets") != 0);
    const int posIndex = comboBoxDRPre->findText(QString::number(number("DRPre")));
    // A stored position outside 0 to 7, such as 12, shows as 0. If this changes the index,
    // OnComboBoxDRPreItemChanged overwrites IRPre.
    comboBoxDRPre->setCurrentIndex(std::max(posIndex, 0));
    // After the position, so that the stored IRPre wins over its proposal.
    lineEditIRPre->setText(QString::number(number("IRPre")));
    UpdateControls();
}

// Returns the speed selected in the list in Hz, whichever of the three radio buttons is checked. A
// negative result means that the text gave no ordinary frequency, and GetSettings handles that
// case separately.
int CTargetInterfaceDialog::GetSpeed() const
{
    return ParseFrequencyText(comboBoxSpeed->currentText());
}

// Goes by the entry's text and not by its index. SetSettings reads 0 as JTAG and 1 as SWD, so the
// script constants must have these values for a choice to survive saving and loading. An unknown
// name gives 0.
int CTargetInterfaceDialog::GetTargetIF() const
{
    const SCRIPT_CONST *c = ScriptConst::Find(comboBoxTargetIF->currentText());
    return c ? c->Value : 0;
}

// Writes the seven elements whatever is checked, so values not in use are kept. Position 2 and
// IRPre 8 with the scan chain unchecked give DRPre 2, IRPre 8 and MultipleTargets 0.
QString CTargetInterfaceDialog::GetSettings() const
{
    CXmlDocument doc;
    CXmlNode top = doc.CreateElement("TargetInterface");
    U32 drPre = 0, irPre = 0;
    (void)ConnectionXml::ReadDecimal(comboBoxDRPre->currentText(), &drPre);   // no number: 0
    (void)ConnectionXml::ReadDecimal(lineEditIRPre->text(), &irPre);
    const int hz = GetSpeed();
    // Whole kHz only, the rest is cut off: 4000000 Hz gives 4000, 1500 Hz gives 1.
    const int kHz = hz < 0 ? -1 : hz / 1000;
    // The two named modes are tested before the sign, so they come out as words even if their
    // constants are negative. Speed is written in plain decimal or as a word, whereas the other
    // elements go through ConnectionXml::Hex.
    const QByteArray speed = hz == FREQUENCY_AUTO       ? QByteArray("auto")
                             : hz == FREQUENCY_ADAPTIVE ? QByteArray("adaptive")
                             : hz < 0                   ? QByteArray("0")
                                                        : QByteArray::number(kHz);
    const QByteArray values[][2] = {
        {"TargetIF", ConnectionXml::Hex(U32(GetTargetIF()))},
        {"DRPre", ConnectionXml::Hex(drPre)},
        {"IRPre", ConnectionXml::Hex(irPre)},
        {"MultipleTargets", ConnectionXml::Hex(groupBoxMultipleTargets->isChecked() ? 1 : 0)},
        {"Speed", speed},
        {"UseAdaptive", ConnectionXml::Hex(radioButtonSpeedAdaptive->isChecked() ? 1 : 0)},
        {"UseMaxSpeed", ConnectionXml::Hex(radioButtonSpeedAuto->isChecked() ? 1 : 0)},
    };
    for (const auto &v : values)
        top->append_node(doc.CreateElement(v[0].constData(), v[1].constData()).Get());
    return ConnectionXml::PrintFragment(top);
}

// Runs at every showing, so a dialog the user has moved is centred again the next time it opens.
void CTargetInterfaceDialog::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    // Must come before the move, as the centred position depends on the dialog's final size.
    adjustSize();
    move(CFilterHeaderDialog::GetDialogCenterPos(this));
}
