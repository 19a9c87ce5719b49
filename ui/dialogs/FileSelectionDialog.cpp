// CFileSelectionDialog: asks for one file path, remembering the last accepted one.
#include "ui/dialogs/FileSelectionDialog.h"

#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lets the user type or browse for one file path and keeps the accepted one in the settings store.
// The constructor builds the form, connects the buttons and fills the field from the store;
// browsing changes only the field, and OK alone writes the path back. The field holds the current
// answer, while m_lastPath holds the last stored path and gives the browse button its starting
// directory. The store is addressed by the dialog's object name, so that name must be set before
// the path is loaded.
const QString kLastPathKey = QStringLiteral("LastInputFilePath");

// getOpenFileName has further parameters with default values, so its address does not fit
// BROWSE_FUNCTION; this wrapper does.
QString StandardBrowse(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

// Shared by all dialogs of this class and never null, so the click handler calls it without a
// check.
CFileSelectionDialog::BROWSE_FUNCTION g_browse = &StandardBrowse;

} // namespace

// The pointer is read at each click, so a change also reaches dialogs that already exist.
void CFileSelectionDialog::SetBrowseFunction(BROWSE_FUNCTION function)
{
    g_browse = function ? function : &StandardBrowse;
}

CFileSelectionDialog::CFileSelectionDialog(QWidget *pParent, Qt::WindowFlags Flags)
    : QDialog(pParent, Flags)
{
    // Must come first: it creates the widgets connected below and sets the object name that
    // SettingsGroups uses.
    SetupUi();
    GuiAction::Link(this);
    InitDialogAppearance(this);
    connect(buttonSelectFile, &QToolButton::clicked, this, &CFileSelectionDialog::OnButtonSelectFileClicked);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CFileSelectionDialog::OnAcceptButtonClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CFileSelectionDialog::OnRejectButtonClicked);
    // Without a stored path the default is an empty string, and the field starts empty.
    m_lastPath = CSettingsStore::GetValue(SettingsGroups(), kLastPathKey, QString()).toString();
    editBoxFile->setText(m_lastPath);
}

// Built from the object name at each call. Renaming the dialog after construction makes OK store
// under another group than the one loaded from.
QStringList CFileSelectionDialog::SettingsGroups() const
{
    return {QStringLiteral("AppData"), objectName()};
}

void CFileSelectionDialog::SetupUi()
{
    setObjectName(QStringLiteral("FileSelectionDialog"));
    resize(329, 104);
    setWindowIcon(GetIcon(QStringLiteral("magnifier-medium-left.png")));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label"));
    // Wrapping makes the label's height depend on its width, which is what showEvent asks the
    // layout about.
    label->setWordWrap(true);
    verticalLayout_2->addWidget(label);
    frameFileOuter = new QFrame(frame);
    frameFileOuter->setObjectName(QStringLiteral("frameFileOuter"));
    gridLayout = new QGridLayout(frameFileOuter);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    frameFile = new QFrame(frameFileOuter);
    frameFile->setObjectName(QStringLiteral("frameFile"));
    horizontalLayout_5 = new QHBoxLayout(frameFile);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    editBoxFile = new QLineEdit(frameFile);
    editBoxFile->setObjectName(QStringLiteral("editBoxFile"));
    horizontalLayout_5->addWidget(editBoxFile);
    buttonSelectFile = new QToolButton(frameFile);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonSelectFile->setIcon(GetIcon(QStringLiteral("pencil.png")));
    horizontalLayout_5->addWidget(buttonSelectFile);
    gridLayout->addWidget(frameFile, 1, 0, 1, 2);
    verticalLayout_2->addWidget(frameFileOuter);
    verticalLayout->addWidget(frame);
    verticalLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);
    RetranslateUi();
}

void CFileSelectionDialog::RetranslateUi()
{
    setWindowTitle(tr("About Tavix"));
    // A default that the caller replaces; calling RetranslateUi later would bring it back.
    label->setText(tr("A message here"));
    buttonSelectFile->setText(tr("..."));
    buttonSelectFile->setToolTip(tr("Choose via Dialog"));
}

void CFileSelectionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A message of several lines makes the dialog taller than the form's size.
    const int needed = heightForWidth(width());
    // Only ever grows the dialog: a need of 150 at the form's height of 104 gives 150. A layout
    // without height-for-width answers -1, which changes nothing.
    if (needed > height())
        resize(width(), needed);
}

// Returns the field as it stands, even after Cancel and without checking that the file exists; the
// caller has to look at the result of exec first.
QString CFileSelectionDialog::GetFilePath() const
{
    return editBoxFile->text();
}

void CFileSelectionDialog::OnButtonSelectFileClicked()
{
    // The directory of the last path, also when its file has gone since.
    const QString dir = m_lastPath.isEmpty() ? QString() : QDir(QFileInfo(m_lastPath).absolutePath()).canonicalPath();
    // The directory comes from m_lastPath, not from text typed since. If that directory no longer
    // exists, canonicalPath gives an empty string and the file dialog chooses where to start.
    const QString chosen = g_browse(parentWidget(), tr("Open File"), dir,
                                    QStringLiteral("*.") + GetLibraryExtension());
    // A cancelled file dialog keeps what the field held, as the other browse buttons do.
    if (!chosen.isEmpty())
        editBoxFile->setText(chosen);
}

void CFileSelectionDialog::OnAcceptButtonClicked()
{
    // Any text is accepted, also an empty one, which then replaces the stored path. Storing before
    // accept means the value is in place when exec returns.
    m_lastPath = editBoxFile->text();
    CSettingsStore::SetValue(SettingsGroups(), kLastPathKey, m_lastPath);
    accept();
}

// Stores nothing, but the field keeps its edited text if the same dialog is run again.
void CFileSelectionDialog::OnRejectButtonClicked()
{
    reject();
}
