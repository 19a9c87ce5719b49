// CHostInterfaceDialog: "Host Interface Settings", how the host reaches the probe (USB or TCP/IP).
#include "ui/connection/HostInterfaceDialog.h"

#include "ui/connection/ConnectionXml.h"

#include "foundation/XmlDocument.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/WidgetStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Lets the user choose how the host reaches the probe, and converts that choice from and to an XML
// text fragment. Init has to come first, as the widget pointers are null until it has run;
// ConnectSignals then ties the user's edits to the handlers. SetSettings fills the widgets from a
// text, and edits end in UpdateControls, which shows the fields of the chosen mode and enables OK
// through IsInputValid. The widgets are the only store of the settings, so GetSettings reads them
// back directly, while m_result just records which button ended the run.
CHostInterfaceDialog::CHostInterfaceDialog(QWidget *parent) : QDialog(parent)
{
}

// Builds the widgets in code. Each gets a parent, so Qt deletes them with the dialog. The two rows
// sit in separate frames, which is why Init has to group their radio buttons.
void CHostInterfaceDialog::SetupUi()
{
    setObjectName(QStringLiteral("HostInterfaceDialog"));
    resize(329, 144);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
    setWindowTitle(tr("Host Interface Settings"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(7);
    outer->setContentsMargins(8, 9, 8, 8);
    auto *group = new QGroupBox(tr("Host Interface"), this);
    group->setObjectName(QStringLiteral("groupBoxHostInterface"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    groupLayout->setSpacing(7);
    groupLayout->setContentsMargins(11, 7, 11, 11);

    frameUSB = new QFrame(group);
    frameUSB->setObjectName(QStringLiteral("frameUSB"));
    frameUSB->setFrameShape(QFrame::NoFrame);
    auto *usb = new QHBoxLayout(frameUSB);
    usb->setObjectName(QStringLiteral("horizontalLayout"));
    usb->setSpacing(7);
    usb->setContentsMargins(0, 0, 0, 0);
    radioButtonUSB = new QRadioButton(QStringLiteral("USB  "), frameUSB);
    radioButtonUSB->setObjectName(QStringLiteral("radioButtonUSB"));
    radioButtonUSB->setChecked(true);
    checkBoxUseSerialNo = new QCheckBox(tr("Serial No."), frameUSB);
    checkBoxUseSerialNo->setObjectName(QStringLiteral("checkBoxUseSerialNo"));
    lineEditSerialNo = new QLineEdit(frameUSB);
    lineEditSerialNo->setObjectName(QStringLiteral("lineEditSerialNo"));
    usb->addWidget(radioButtonUSB);
    usb->addWidget(checkBoxUseSerialNo);
    usb->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    usb->addWidget(lineEditSerialNo);
    groupLayout->addWidget(frameUSB);

    auto *frame = new QFrame(group);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    auto *ipOuter = new QVBoxLayout(frame);
    ipOuter->setObjectName(QStringLiteral("verticalLayout"));
    ipOuter->setSpacing(7);
    ipOuter->setContentsMargins(0, 1, 0, 0);
    frameIP = new QFrame(frame);
    frameIP->setObjectName(QStringLiteral("frameIP"));
    frameIP->setFrameShape(QFrame::NoFrame);
    auto *ip = new QHBoxLayout(frameIP);
    ip->setObjectName(QStringLiteral("horizontalLayout_2"));
    ip->setSpacing(7);
    ip->setContentsMargins(0, 0, 0, 0);
    radioButtonIP = new QRadioButton(QStringLiteral("TCP/IP  "), frameIP);
    radioButtonIP->setObjectName(QStringLiteral("radioButtonIP"));
    labelHostName = new QLabel(tr("IP Address: "), frameIP);
    labelHostName->setObjectName(QStringLiteral("labelHostName"));
    lineEditHostName = new QLineEdit(frameIP);
    lineEditHostName->setObjectName(QStringLiteral("lineEditHostName"));
    ip->addWidget(radioButtonIP);
    ip->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ip->addWidget(labelHostName);
    ip->addWidget(lineEditHostName);
    ipOuter->addWidget(frameIP);
    groupLayout->addWidget(frame);
    outer->addWidget(group);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // QDialog's own slots are connected first and so run first: they hide the dialog and set its
    // result code. ConnectSignals adds the handlers that set m_result to the same signals; without
    // them the dialog would still close, but m_result would stay 0.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttonBox);
}

void CHostInterfaceDialog::Init()
{
    SetupUi();
    InitDialogAppearance(this);
    // Room for the longest dotted IPv4 address. This is a minimum width and not a limit on the
    // text, so longer host names still fit by scrolling.
    const int w = QFontMetrics(lineEditHostName->font()).horizontalAdvance(QStringLiteral("999.999.999.999"));
    lineEditHostName->setMinimumWidth(w + 20);
    lineEditSerialNo->setMinimumWidth(w);
    adjustSize();
    // Takes the width of the IP row as it is at this moment; a later change of frameIP does not
    // move this minimum.
    frameUSB->setMinimumWidth(frameIP->width() + 20);
    // Radio buttons exclude each other by themselves only under a common parent, and these two
    // have different frames as parents. Without the group both could be checked, and SetSettings
    // could not switch the mode by checking just one of them.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(radioButtonUSB);
    group->addButton(radioButtonIP);
}

// To be called once, after Init. The textChanged and stateChanged signals also fire when the
// program changes a widget, whereas clicked fires only for the user or a click() call, so a
// setChecked on a radio button does not reach UpdateControls by this way.
void CHostInterfaceDialog::ConnectSignals()
{
    connect(lineEditSerialNo, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxSerialNoEdited);
    connect(lineEditHostName, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxHostNameEdited);
    connect(radioButtonUSB, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
    connect(radioButtonIP, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
    connect(checkBoxUseSerialNo, &QCheckBox::stateChanged, this, &CHostInterfaceDialog::OnCheckboxUseSerialNoClicked);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CHostInterfaceDialog::OnAcceptButtonClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CHostInterfaceDialog::OnRejectButtonClicked);
}

void CHostInterfaceDialog::OnTextBoxSerialNoEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnTextBoxHostNameEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnCheckboxUseSerialNoClicked() { UpdateControls(); }
void CHostInterfaceDialog::OnRadioButtonHostIFClicked() { UpdateControls(); }

// QDialog::accept has already hidden the dialog here, so close() does not turn the accepted result
// code into a rejected one.
void CHostInterfaceDialog::OnAcceptButtonClicked()
{
    m_result = 1;
    close();
}

// Escape and the window's close button do not emit the box's rejected signal and so bypass this
// slot; m_result then keeps its value, 0 from the start.
void CHostInterfaceDialog::OnRejectButtonClicked()
{
    m_result = 0;
    close();
}

QString CHostInterfaceDialog::GetHostName() const
{
    return lineEditHostName->text();
}

// Loads only the fields of the mode found in the text: for TCP/IP the serial number widgets keep
// what they held, for USB the host name does. Call it after Init, since checking one radio button
// has to uncheck the other.
void CHostInterfaceDialog::SetSettings(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    CXmlDocument doc;
    (void)doc.LoadData(bytes.constData(), bytes.size());   // a text that does not parse gives the defaults
    const CXmlNode host = doc.Root().FindElement("HostInterface");
    // A missing ConnectMode counts as 1, USB. A number other than 1 and 2 also selects USB, but
    // leaves the check box and the serial number untouched.
    const U64 mode = host.FindElement("ConnectMode").GetValueNumber(1);
    if (mode == 2) {
        radioButtonIP->setChecked(true);
        const CXmlNode name = host.FindElement("HostName");
        // The length is passed along, so the conversion does not depend on a terminating zero.
        // Without a HostName element the field is emptied.
        lineEditHostName->setText(name ? QString::fromUtf8(name->value(), int(name->value_size())) : QString());
    } else {
        radioButtonUSB->setChecked(true);
        if (mode == 1) {
            checkBoxUseSerialNo->setChecked(host.FindElement("UseSerialNo").GetValueNumber(0) != 0);
            // Unsigned: serial numbers of 2^31 and more are valid probes.
            lineEditSerialNo->setText(QString::number(U32(host.FindElement("USBSerialNo").GetValueNumber(0))));
        }
    }
    // Needed because setChecked on the radio buttons emits no clicked signal; the visible fields
    // and the OK button would otherwise still match the former mode.
    UpdateControls();
}

// Writes the four elements whatever the mode, so a host name typed before switching back to USB is
// still in the fragment. With TCP/IP, host "probe-1" and an empty serial number the values are
// mode 2, serial 0, "probe-1" and use flag 0.
QString CHostInterfaceDialog::GetSettings() const
{
    CXmlDocument doc;
    CXmlNode top = doc.CreateElement("HostInterface");
    U32 serial = 0;
    (void)ConnectionXml::ReadDecimal(lineEditSerialNo->text(), &serial);   // no number: 0
    const QByteArray host = lineEditHostName->text().toUtf8();
    const QByteArray values[][2] = {
        {"ConnectMode", ConnectionXml::Hex(radioButtonIP->isChecked() ? 2 : 1)},
        {"USBSerialNo", ConnectionXml::Hex(serial)},
        {"HostName", host},
        {"UseSerialNo", ConnectionXml::Hex(checkBoxUseSerialNo->isChecked() ? 1 : 0)},
    };
    // The elements appear in the order of the array. The array and the document both live until
    // the fragment is printed, so the pointers handed over here stay valid that long.
    for (const auto &v : values)
        top->append_node(doc.CreateElement(v[0].constData(), v[1].constData()).Get());
    return ConnectionXml::PrintFragment(top);
}

// Checks only what the chosen mode uses. With USB and "Serial No." unchecked, the text "abc" does
// not block OK and GetSettings writes 0 for it; once the box is checked, the same text disables
// OK.
bool CHostInterfaceDialog::IsInputValid() const
{
    if (radioButtonIP->isChecked())
        return ConnectionXml::IsValidHostName(lineEditHostName->text());
    return !checkBoxUseSerialNo->isChecked() || ConnectionXml::ReadDecimal(lineEditSerialNo->text());
}

void CHostInterfaceDialog::UpdateControls()
{
    const bool ip = radioButtonIP->isChecked();
    // Hiding a field does not clear it: its text comes back with the mode, and GetSettings reads
    // it even while it is hidden.
    lineEditSerialNo->setVisible(!ip && checkBoxUseSerialNo->isChecked());
    checkBoxUseSerialNo->setVisible(!ip);
    labelHostName->setVisible(ip);
    lineEditHostName->setVisible(ip);
    QDialogButtonBox *box = GetDialogButtonBox(this);
    if (QPushButton *ok = box ? box->button(QDialogButtonBox::Ok) : nullptr)
        ok->setEnabled(IsInputValid());
}

// The base class handles the event first, and the resizing waits for the next turn of the event
// loop. The timer has the dialog as its context, so the call is dropped if the dialog is destroyed
// before then.
void CHostInterfaceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The width its fields need: the settings dialog under it can be as wide
    // as the screen, and the two rows of fields would stretch with it. Once
    // shown: the showing itself gives the window the size it had before.
    QTimer::singleShot(0, this, [this] {
        // The size hints leave out hidden widgets, so the result depends on the mode that
        // UpdateControls has set up by now.
        const QSize size = parentWidget() ? QSize(std::max(minimumSizeHint().width(), sizeHint().width()),
                                                  minimumSizeHint().height() + 2)
                                          : minimumSizeHint();
        // Centred for the new size: the window takes it from the window system later.
        const QPoint centred = CFilterHeaderDialog::GetDialogCenterPos(this)
                               + QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
        // The offset moves the corner by half of the size difference, which keeps the centre in
        // place. Shrinking from 600 x 200 to 340 x 120 moves it 130 to the right and 40 down.
        setGeometry(QRect(centred, size));
    });
}
