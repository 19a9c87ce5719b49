// CDeviceItemDelegate: the editors of the device table's filter row.
#include "ui/connection/DeviceItemDelegate.h"

#include "ui/connection/DeviceDataModel.h"
#include "ui/connection/DeviceDataProxyModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {
// Supplies the editors for filter cells and passes what is typed on to the proxy. The view calls
// createEditor and then setEditorData, which notes the column; a change in the editor reaches
// OnFilterTextChanged, which keeps the text and starts the timer, and UpdateFilter hands column
// and text to the proxy when it fires. The delegate's parent has to be the table view, since the
// models are found through it.
constexpr int kFilterDelayMs = 5;
} // namespace

CDeviceItemDelegate::CDeviceItemDelegate(QObject *parent) : QItemDelegate(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFilterDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &CDeviceItemDelegate::UpdateFilter);
    connect(this, &QAbstractItemDelegate::closeEditor, this, &CDeviceItemDelegate::OnEditorClosed);
}

QStringList CDeviceItemDelegate::GetColumnChoices(int column) const
{
    auto *view = qobject_cast<QAbstractItemView *>(parent());
    auto *proxy = view ? qobject_cast<QSortFilterProxyModel *>(view->model()) : nullptr;
    auto *model = proxy ? qobject_cast<CDeviceDataModel *>(proxy->sourceModel()) : nullptr;
    if (!model)
        return QStringList();
    if (column == CDeviceDataModel::COL_MANUFACTURER)
        return model->GetManufacturerList();
    if (column == CDeviceDataModel::COL_CORE)
        return model->GetCoreNameList();
    return QStringList();
}

QWidget *CDeviceItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QStringList choices = GetColumnChoices(index.column());
    if (choices.isEmpty()) {
        QWidget *editor = QItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            connect(line, &QLineEdit::textChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
        return editor;
    }
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setAutoFillBackground(true);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    combo->setCursor(Qt::ArrowCursor);
    combo->addItem(QStringLiteral("*"));
    combo->addItems(choices);
    // Connected after the items are added, so filling the list does not start the timer. A pick
    // from the list can raise both signals; the second just starts the delay again.
    connect(combo, &QComboBox::currentIndexChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
    connect(combo, &QComboBox::editTextChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
    return combo;
}

void CDeviceItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    m_filterColumn = index.column();
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // Compares whole texts without regard to case, so the filter "cortex-m4" selects an entry
    // "Cortex-M4"; a pattern such as "Cortex*" matches no such entry and goes into the edit field.
    const int found = combo->findText(text, Qt::MatchFixedString);
    if (found >= 0)
        combo->setCurrentIndex(found);
    else
        combo->setEditText(text);
}

void CDeviceItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    if (qobject_cast<QComboBox *>(editor)) {
        editor->move(option.rect.topLeft());
        // The fixed size also holds the combo box to the cell when OnFilterTextChanged calls
        // adjustSize.
        editor->setFixedSize(option.rect.size());
    } else {
        editor->setGeometry(option.rect);
    }
}

void CDeviceItemDelegate::OnFilterTextChanged()
{
    auto *view = qobject_cast<QAbstractItemView *>(parent());
    if (!view || !view->model())
        return;
    // The text is copied now because the editor may be closed before the timer fires.
    if (auto *combo = qobject_cast<QComboBox *>(sender())) {
        m_pendingText = combo->currentText();
        combo->adjustSize();
    } else if (auto *line = qobject_cast<QLineEdit *>(sender())) {
        m_pendingText = line->text();
    }
    // A start while the timer runs begins the delay anew, so a burst of changes ends in one call.
    m_timer.start();
}

void CDeviceItemDelegate::OnEditorClosed(QWidget *)
{
}

void CDeviceItemDelegate::UpdateFilter()
{
    auto *view = qobject_cast<QAbstractItemView *>(parent());
    auto *proxy = view ? qobject_cast<CDeviceDataProxyModel *>(view->model()) : nullptr;
    // The column is -1 until the first editor has been filled.
    if (m_filterColumn != -1 && proxy)
        proxy->SetFilter(m_filterColumn, m_pendingText);
}
