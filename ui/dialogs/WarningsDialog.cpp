// CWarningsDialog: the list of project file errors or download problems.
#include "WarningsDialog.h"

#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "script/GuiAction.h"
#include "script/Project.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Holds one opener for all dialogs. The static local is created at the first call, so it can be
// set before any dialog exists.
CWarningsDialog::URL_OPENER &UrlOpener()
{
    static CWarningsDialog::URL_OPENER opener;
    return opener;
}
} // namespace

// Builds the form with an empty list; the caller adds lines with AddMessage and may change the
// labels and buttons before running it.
CWarningsDialog::CWarningsDialog(QWidget *parent)
    : CDialog(parent)
{
    SetupUi();
    GuiAction::Link(this);
    listBox->clear();
    // With CustomizeWindowHint only the listed decorations are requested, and a close button is
    // not among them. Changing the flags hides a visible window, so this belongs before the dialog
    // is shown.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
    setModal(true);
    // Needs the button box from SetupUi, since it renames and measures the buttons in it.
    UpdateButtons();
    connect(buttonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
}

// Sets the texts for project file errors as defaults. The labels and the button box are public, so
// a caller with another kind of problem can replace them.
void CWarningsDialog::SetupUi()
{
    setObjectName(QStringLiteral("WarningsDialog"));
    setWindowTitle(tr("Project File Errors"));
    setWindowIcon(GetIcon(QStringLiteral("document--exclamation.png")));
    resize(369, 212);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    line = CreateSunkenLine(this, QStringLiteral("line"));
    grid->addWidget(line, 0, 0);
    frame_2 = new QFrame(this);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::NoFrame);
    auto *listLayout = new QVBoxLayout(frame_2);
    listLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    listLayout->setSpacing(9);
    listLayout->setContentsMargins(11, 10, 11, 11);
    labelAbove = new QLabel(tr("The Project File contains Errors:"), frame_2);
    labelAbove->setObjectName(QStringLiteral("labelAbove"));
    listLayout->addWidget(labelAbove);
    listBox = new QListWidget(frame_2);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->setFrameShape(QFrame::Box);
    listBox->setAutoScroll(false);
    listBox->setSpacing(1);
    listLayout->addWidget(listBox);
    labelBelow = new QLabel(tr("Some debugging features might be disabled"), frame_2);
    labelBelow->setObjectName(QStringLiteral("labelBelow"));
    labelBelow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    listLayout->addWidget(labelBelow);
    grid->addWidget(frame_2, 1, 0);
    line_2 = CreateSunkenLine(this, QStringLiteral("line_2"));
    grid->addWidget(line_2, 2, 0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    auto *buttonLayout = new QVBoxLayout(frame);
    buttonLayout->setObjectName(QStringLiteral("verticalLayout"));
    buttonLayout->setSpacing(7);
    buttonLayout->setContentsMargins(10, 11, 11, 11);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Ignore | QDialogButtonBox::Cancel, frame);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonLayout->addWidget(buttonBox);
    grid->addWidget(frame, 3, 0);
}

void CWarningsDialog::AddMessage(const QString &Text)
{
    // Passing listBox as the parent appends the item and gives the list ownership of it.
    auto *item = new QListWidgetItem(GetIcon(QStringLiteral("exclamation-button.png")), Text, listBox);
    item->setFlags(Qt::ItemIsEnabled);
}

// Renames first and measures second, because the size hint depends on the text. Hints of 70, 85
// and 78 give each button a minimum of 85. A button box without Open is allowed; only the renaming
// is skipped.
void CWarningsDialog::UpdateButtons()
{
    const QList<QAbstractButton *> buttons = buttonBox->buttons();
    if (QPushButton *open = buttonBox->button(QDialogButtonBox::Open))
        open->setText(tr("Edit"));
    int widest = 0;
    for (QAbstractButton *button : buttons)
        widest = std::max(widest, button->sizeHint().width());
    for (QAbstractButton *button : buttons)
        button->setMinimumWidth(widest);
}

// Applies to all dialogs, open ones included, because the opener is looked up at the click.
void CWarningsDialog::SetUrlOpener(URL_OPENER opener)
{
    UrlOpener() = std::move(opener);
}

// Decides by the button's standard role, not its text, so the renamed Open button is still
// recognised. Buttons without a case here leave the dialog open.
void CWarningsDialog::OnButtonClicked(QAbstractButton *pButton)
{
    if (!pButton)
        return;
    switch (buttonBox->standardButton(pButton)) {
    case QDialogButtonBox::Cancel:
        reject();
        break;
    case QDialogButtonBox::Ignore:
    // SetupUi creates no Ok button; the case serves a caller that puts one into the button box.
    case QDialogButtonBox::Ok:
        accept();
        break;
    case QDialogButtonBox::Open: {
        // The path is chosen at the click, so a SetFilePath made while the dialog is open still
        // counts.
        const QUrl url = QUrl::fromLocalFile(m_filePath.isEmpty() ? CProject::GetInstance()->GetFilePath() : m_filePath);
        // An empty std::function tests false and must not be called, hence the check before the
        // desktop's opener takes over.
        if (UrlOpener())
            UrlOpener()(url);
        else
            QDesktopServices::openUrl(url);
        break;
    }
    default:
        break;
    }
}
