// CDeviceSelectionDialog: "Target Device Settings", the choice of target device, endianness and core.
#include "ui/connection/DeviceSelectionDialog.h"

#include "ui/connection/ConnectionXml.h"
#include "ui/connection/DeviceDataModel.h"
#include "ui/connection/DeviceDataProxyModel.h"
#include "ui/connection/DeviceItemDelegate.h"

#include "device/Device.h"
#include "ui/framework/TableView.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Core families the dialog offers, in this order: the Cortex-M families
// first, then the others the core plugins handle.
const int kCoreFamilies[] = {6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 19};

// A number with C prefixes (0x hexadecimal, leading 0 octal); 0 when none.
int CNumber(const QString &text)
{
    // With base 0 the prefix picks the base: 0x10 gives 16, 010 gives 8. An empty or missing
    // element gives 0, so core 0 and little endian are the fallback in SetSettings.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 0);
    return ok ? int(v) : 0;
}

} // namespace

// Runs the dialog from start to end: fills the model, applies the starting choice, waits for the
// user and returns the result. settings is read and written: a text passed in is replaced on
// acceptance, while an empty one stays empty and the caller has just the returned record.
// bigEndianDefault counts only without settings.
DEVICE_SELECTION CDeviceSelectionDialog::SelectDevice(CDevice &device, QString &settings, bool bigEndianDefault,
                                                      const QString &deviceName)
{
    if (device.GetSupportedCores().empty() || device.GetDeviceCount() <= 0)
        (void)device.UpdateSupportedCoresList();   // the count of cores kept is not needed here
    QList<int> families(std::begin(kCoreFamilies), std::end(kCoreFamilies));
    QList<int> coreIds, devices;
    for (U32 id : device.GetSupportedCores())
        coreIds << int(id);
    for (int i = 0; i < device.GetDeviceCount(); ++i)
        devices << i;

    CDeviceSelectionDialog dialog(GetMainWindowWidget());
    // Filled after construction, because the constructor's Reload empties the device list.
    // SetDevices comes last: it filters by both core lists, and checking each core id loads every
    // device into the cache, where FindDevice looks for the name further down.
    dialog.m_model->SetCoreFamilies(families);
    dialog.m_model->SetCoreIds(coreIds);
    dialog.m_model->SetDevices(devices);
    if (!settings.isEmpty())
        dialog.SetSettings(settings);
    else if (bigEndianDefault)
        dialog.comboBoxEndian->setCurrentIndex(1);
    // Applied after the settings, so a known name given here wins over their device, and an
    // unknown one leaves their choice in place.
    if (!deviceName.isEmpty())
        dialog.PreselectDevice(deviceName);
    dialog.exec();
    const DEVICE_SELECTION result = dialog.GetResult();
    if (result.Accepted && !settings.isEmpty())
        settings = dialog.GetSettings();
    return result;
}

// The order matters: SetupUi creates the widgets used below, the proxy gets its source before the
// view gets the proxy, and the selection model for this proxy exists only after setModel, so its
// signal is connected later.
CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget *parent) : QDialog(parent)
{
    SetupUi();
    InitDialogAppearance(this);
    m_proxy = new CDeviceDataProxyModel(this);
    m_model = new CDeviceDataModel(this);
    m_proxy->setSourceModel(m_model);
    tableView->setModel(m_proxy);

    tableView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    tableView->horizontalHeader()->setHighlightSections(false);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The delegate finds the models through its parent, so that has to be the table. Row 0 stays
    // the filter row under sorting because the proxy keeps it there.
    tableView->setItemDelegateForRow(0, new CDeviceItemDelegate(tableView));
    tableView->setSortingEnabled(true);
    // No indicator: the rows start in the library's order.
    tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // One click opens a filter editor; device rows take none, as their flags lack the editable
    // bit.
    tableView->setEditTriggers(QAbstractItemView::AllEditTriggers);

    labelSelectedDevice->clear();
    SetFont(font());

    connect(buttonBox, &QDialogButtonBox::accepted, this, &CDeviceSelectionDialog::OnButtonAcceptClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CDeviceSelectionDialog::OnButtonRejectClicked);
    // Mouse presses on the cells go to the viewport, not to the table itself.
    tableView->viewport()->installEventFilter(this);
    tableView->installEventFilter(this);
    labelSelectedDevice->installEventFilter(this);
    connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CDeviceSelectionDialog::OnTableSelectionChanged);
    m_model->Reload();
}

void CDeviceSelectionDialog::SetupUi()
{
    setObjectName(QStringLiteral("DeviceSelectionDialog"));
    setWindowTitle(tr("Target Device Settings"));
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
    resize(854, 387);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(7);
    grid->setContentsMargins(7, 2, 7, 9);

    auto *frameFilter = new QFrame(this);
    frameFilter->setObjectName(QStringLiteral("frameFilter"));
    auto *top = new QHBoxLayout(frameFilter);
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setSpacing(7);
    top->setContentsMargins(0, 5, 0, 0);
    labelSelectedDeviceText = new QLabel(tr("Selected Device:"), frameFilter);
    labelSelectedDeviceText->setObjectName(QStringLiteral("labelSelectedDeviceText"));
    labelSelectedDevice = new QLabel(frameFilter);
    labelSelectedDevice->setObjectName(QStringLiteral("labelSelectedDevice"));
    labelSelectedDevice->setAlignment(Qt::AlignCenter);
    labelSelectedDevice->setMargin(0);
    comboBoxEndian = new QComboBox(frameFilter);
    comboBoxEndian->setObjectName(QStringLiteral("comboBoxEndian"));
    // The positions are the values of the Endian element, 0 little and 1 big, so the order must
    // not change.
    comboBoxEndian->addItems({tr("Little Endian"), tr("Big Endian")});
    comboBoxSelectedCore = new QComboBox(frameFilter);
    comboBoxSelectedCore->setObjectName(QStringLiteral("comboBoxSelectedCore"));
    comboBoxSelectedCore->addItem(tr("Core #0"));
    top->addWidget(labelSelectedDeviceText);
    top->addWidget(labelSelectedDevice);
    top->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(comboBoxEndian);
    top->addWidget(comboBoxSelectedCore);
    grid->addWidget(frameFilter, 0, 0, 1, 2);

    auto *frameTable = new QFrame(this);
    frameTable->setObjectName(QStringLiteral("frameTable"));
    frameTable->setFrameShape(QFrame::NoFrame);
    auto *tableLayout = new QVBoxLayout(frameTable);
    tableLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    tableLayout->setSpacing(0);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableView = new CTableView(frameTable);
    tableView->setObjectName(QStringLiteral("tableView"));
    QPalette pal = tableView->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight, QColor(204, 204, 204));
        pal.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(10, 36, 106));
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::black);
    tableView->setPalette(pal);
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView->setAutoFillBackground(true);
    tableView->setFrameShape(QFrame::Box);
    // The view's own selection is off; the model holds the chosen device. The current cell still
    // moves with the keys, and OnTableSelectionChanged relies on that.
    tableView->setSelectionMode(QAbstractItemView::NoSelection);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->verticalHeader()->setVisible(false);
    tableLayout->addWidget(tableView);
    grid->addWidget(frameTable, 1, 0, 1, 2);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("lineButtons"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0, 1, 2);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 4, 0);
    setTabOrder(buttonBox, comboBoxEndian);
    setTabOrder(comboBoxEndian, comboBoxSelectedCore);
}

// Row and header heights follow the font, and the cached column widths were measured with the old
// one, so they are dropped. The constructor makes its call once the model exists.
void CDeviceSelectionDialog::SetFont(const QFont &font)
{
    setFont(font);
    const int h = QFontMetrics(font).height();
    tableView->verticalHeader()->setDefaultSectionSize(h + 4);
    tableView->horizontalHeader()->setFixedHeight(h + 8);
    if (m_model)
        m_model->ClearColumnWidths();
}

// Copies the choice into the result before accept() ends exec. Nothing forces a selection: with
// none the index is -1, the core id comes from a zeroed record as 0, and the name is empty.
void CDeviceSelectionDialog::Accept()
{
    m_result.Accepted = 1;
    m_result.BigEndian = comboBoxEndian->currentIndex() != 0 ? 1 : 0;
    m_result.CoreIndex = comboBoxSelectedCore->currentIndex();
    m_result.DeviceIndex = GetSelectedDevice();
    m_result.CoreId = CDeviceDataModel::GetCoreId(m_result.DeviceIndex);
    m_result.DeviceName = GetDeviceName(m_result.DeviceIndex);
    accept();
}

void CDeviceSelectionDialog::OnButtonAcceptClicked()
{
    Accept();
}

// The first press of the double click has already gone through OnTableClicked, so position and
// button are not needed.
void CDeviceSelectionDialog::OnTableDoubleClicked(QPoint, int)
{
    Accept();
}

void CDeviceSelectionDialog::OnButtonRejectClicked()
{
    m_result.Accepted = 0;
    reject();
}

bool CDeviceSelectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        if (watched == tableView->viewport()) {
            if (event->type() == QEvent::MouseButtonPress)
                OnTableClicked(pos, int(mouse->button()));
            else
                OnTableDoubleClicked(pos, int(mouse->button()));
        } else if (watched == labelSelectedDevice && event->type() == QEvent::MouseButtonPress) {
            OnLabelSelectedDeviceClicked();
        }
    }
    // The event goes on to the widget, so the table still opens editors and moves its current
    // cell.
    return QDialog::eventFilter(watched, event);
}

void CDeviceSelectionDialog::OnTableClicked(QPoint Pos, int)
{
    // This runs before the table handles the press. The flag tells OnTableSelectionChanged, called
    // when the press moves the current cell, that the device is chosen already.
    m_clicked = true;
    const QModelIndex viewIndex = tableView->indexAt(Pos);
    const QModelIndex source = m_proxy->mapToSource(viewIndex);
    // Row 0 is the filter row and a miss gives row -1; neither changes the selection.
    if (viewIndex.row() > 0 && source.isValid()) {
        m_model->SetSelectedDevice(int(source.internalId()));
        labelSelectedDevice->setText(GetDeviceName(int(source.internalId())));
    }
}

void CDeviceSelectionDialog::OnTableSelectionChanged(const QModelIndex &current, const QModelIndex &)
{
    // A keyboard move selects the device under the new current cell; a
    // mouse press has selected it already.
    if (!m_clicked)
        OnTableClicked(tableView->visualRect(current).center(), 0);
    // OnTableClicked sets the flag on the keyboard path as well, so it is cleared on both.
    m_clicked = false;
}

void CDeviceSelectionDialog::OnLabelSelectedDeviceClicked()
{
    ScrollToDevice(GetSelectedDevice());
}

// A device hidden by a filter, or -1, has no valid index, and the table stays where it is.
void CDeviceSelectionDialog::ScrollToDevice(int device)
{
    const QModelIndex index = m_proxy->mapFromSource(m_model->GetDeviceIndex(device));
    if (index.isValid())
        tableView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CDeviceSelectionDialog::SetCurrentDevice(int device)
{
    m_model->SetSelectedDevice(device);
    labelSelectedDevice->setText(GetDeviceName(device));
    // Setting the current index must not select the device under it again.
    m_clicked = true;
    tableView->setCurrentIndex(m_proxy->mapFromSource(m_model->GetDeviceIndex(device)));
    // The slot clears the flag too, but it does not run when the index was current already.
    m_clicked = false;
}

void CDeviceSelectionDialog::PreselectDevice(const QString &name)
{
    const int device = CDeviceDataModel::FindDevice(name);
    if (device >= 0)
        SetCurrentDevice(device);
}

int CDeviceSelectionDialog::GetSelectedDevice() const
{
    return m_model ? m_model->GetSelectedDevice() : 0;
}

QString CDeviceSelectionDialog::GetDeviceName(int device) const
{
    if (!m_model || device < 0)
        return QString();   // no selection: no name (the library is not asked for index -1)
    return CDeviceDataModel::GetDeviceName(device);
}

// The quotes go because GetSettings writes the name in them and FindDevice compares exactly. An
// unknown name gives device -1 and clears the selection.
void CDeviceSelectionDialog::SetSettings(const QString &text)
{
    QString name = ConnectionXml::GetXmlValue(text, QStringLiteral("DeviceName")).trimmed();
    const int coreIndex = CNumber(ConnectionXml::GetXmlValue(text, QStringLiteral("CoreIndex")));
    const int endian = CNumber(ConnectionXml::GetXmlValue(text, QStringLiteral("Endian")));
    name.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    const int device = CDeviceDataModel::FindDevice(name);
    // An index past the list becomes -1, which selects no entry: with Core #0 as the one entry, a
    // CoreIndex of 1 leaves the box blank.
    comboBoxSelectedCore->setCurrentIndex(coreIndex < comboBoxSelectedCore->count() ? coreIndex : -1);
    comboBoxEndian->setCurrentIndex(endian < comboBoxEndian->count() ? endian : -1);
    SetCurrentDevice(device);
}

// Writes a section SetSettings can read back. The name is in quotes even when empty, so
// AppendXmlLine gets a value and does not write a bare opening tag.
QString CDeviceSelectionDialog::GetSettings() const
{
    QString text;
    ConnectionXml::AppendXmlLine(text, QStringLiteral("TargetDevice"), QString(), true);
    ConnectionXml::AppendXmlLine(text, QStringLiteral("CoreIndex"), QString::number(comboBoxSelectedCore->currentIndex()), true);
    ConnectionXml::AppendXmlLine(text, QStringLiteral("Endian"), QString::number(comboBoxEndian->currentIndex()), true);
    ConnectionXml::AppendXmlLine(text, QStringLiteral("DeviceName"),
                                 QLatin1Char('"') + GetDeviceName(GetSelectedDevice()) + QLatin1Char('"'), true);
    ConnectionXml::AppendXmlLine(text, QStringLiteral("TargetDevice"), QString(), false);
    return text;
}

// Runs when exec shows the dialog, after SelectDevice has filled the model, so the columns are
// sized with the devices in place.
void CDeviceSelectionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_model)
        return;
    if (m_model->GetVisibleCount() == 0) {
        m_model->Reload();
        m_model->ClearColumnWidths();
    }
    resize(0, height());
    tableView->resizeColumnsToContents();
    tableView->resizeRowToContents(0);
    // Pending layout work has to finish before the header length is read; user input waits, so no
    // click is handled in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    resize(tableView->horizontalHeader()->length() + 36, height());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CenterOnParent(this);
    SetCurrentDevice(m_model->GetSelectedDevice());
    // The table opens at device 0 when that is visible, even with another device selected; a click
    // on the label goes to the selected one.
    ScrollToDevice(0);
}
