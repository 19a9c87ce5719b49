// CInputDialog: asks for one value, a line of text or a choice from a list, with an optional help text.
#include "ui/dialogs/InputDialog.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Builds a one-question form by hand, runs it modally and returns the answer as text. The
// constructor creates the widgets, then sizes and places the dialog and connects its signals.
// GetText and GetItem both end in Run, which shows the fitting input widget, measures and places
// the dialog again, and waits in exec. The Ok and Cancel slots leave a result number before they
// close the dialog, and Run reads that number to choose between the entered text and an empty
// string.
constexpr int kHelpExtraWidth = 42;
// Height for everything around the help text, counted in lines of the application font: at 16
// pixels a line it adds 176.
constexpr int kHelpExtraLines = 11;
} // namespace

CInputDialog::CInputDialog(QWidget *parent, Qt::WindowFlags flags)
    : CDialog(parent, flags)
{
    // Must come first: the form pointers are null until SetupUi has created the widgets that the
    // following lines use.
    SetupUi();
    frameHelp->hide();
    editHelp->setTabStopDistance(2 * GetTextWidth(FONT_APP, QStringLiteral("0")));
    // The help reads as text on the dialog's background, not as an input field.
    QPalette helpPalette = editHelp->palette();
    helpPalette.setColor(QPalette::Base, helpPalette.color(QPalette::Window));
    editHelp->setPalette(helpPalette);
    InitDialogAppearance(this);
    comboBox->hide();
    lineEdit->show();
    AdjustSizes();
    MoveToPosition();
    // Slots run in the order they were connected, so Ok is enabled before TextValueChanged reaches
    // the caller, whose handler can then disable it again.
    connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
    connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);
}

// Builds the tree from the outside in: the input frame on top, a stretching spacer, the buttons
// below. Each widget gets a Qt parent, which deletes it.
void CInputDialog::SetupUi()
{
    setObjectName(QStringLiteral("InputDialog"));
    resize(219, 204);
    setModal(true);
    setAutoFillBackground(true);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(5);
    verticalLayout_2->setContentsMargins(11, 7, 11, 7);
    labelText = new QLabel(frame);
    labelText->setObjectName(QStringLiteral("labelText"));
    verticalLayout_2->addWidget(labelText);
    frameInputWidget = new QFrame(frame);
    frameInputWidget->setObjectName(QStringLiteral("frameInputWidget"));
    horizontalLayout = new QHBoxLayout(frameInputWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    lineEdit = new QLineEdit(frameInputWidget);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    horizontalLayout->addWidget(lineEdit);
    comboBox = new QComboBox(frameInputWidget);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalLayout->addWidget(comboBox);
    verticalLayout_2->addWidget(frameInputWidget);
    frameHelp = new QFrame(frame);
    frameHelp->setObjectName(QStringLiteral("frameHelp"));
    verticalLayout_3 = new QVBoxLayout(frameHelp);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(0, 4, 0, 0);
    label = new QLabel(frameHelp);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout_3->addWidget(label);
    editHelp = new QPlainTextEdit(frameHelp);
    editHelp->setObjectName(QStringLiteral("editHelp"));
    editHelp->setReadOnly(true);
    editHelp->setFrameShape(QFrame::StyledPanel);
    // Without scroll bars and line wrap, the help is fully readable only if the dialog is large
    // enough, so sizeHint measures the text.
    editHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    verticalLayout_3->addWidget(editHelp);
    verticalLayout_2->addWidget(frameHelp);
    verticalLayout->addWidget(frame);
    // Takes up spare height, so the input stays at the top and the buttons at the bottom.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    frameButtons = new QFrame(this);
    frameButtons->setObjectName(QStringLiteral("frameButtons"));
    horizontalLayout_2 = new QHBoxLayout(frameButtons);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // -1 keeps the style's own margin on the left and right.
    horizontalLayout_2->setContentsMargins(-1, 0, -1, 9);
    buttonBox = new QDialogButtonBox(frameButtons);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    horizontalLayout_2->addWidget(buttonBox);
    verticalLayout->addWidget(frameButtons);
    RetranslateUi();
}

void CInputDialog::RetranslateUi()
{
    setWindowTitle(tr("Input"));
    labelText->setText(tr("Address:"));
    label->setText(tr("Description:"));
}

void CInputDialog::SetTitle(const QString &text)
{
    // Each occurrence goes, not just the first: "&Go to..." becomes "Go to".
    QString title = text;
    title.remove(QLatin1Char('&'));
    title.remove(QLatin1String("..."));
    setWindowTitle(title);
}

// The minimum heights follow the application font: a line of 16 pixels gives 24 for the line edit
// and 28 for the combo box. The resize comes last because the size hint depends on these heights
// and on the button widths.
void CInputDialog::AdjustSizes()
{
    const int lineHeight = GetLineHeight(FONT_APP);
    lineEdit->setMinimumHeight(lineHeight + 8);
    comboBox->setMinimumHeight(lineHeight + 12);
    AdjustButtonWidths();
    resize(sizeHint());
}

// Two passes, since the widest button is known only after all have been asked.
void CInputDialog::AdjustButtonWidths()
{
    int widest = 0;
    const QList<QAbstractButton *> buttons = buttonBox->buttons();
    for (const QAbstractButton *button : buttons)
        widest = std::max(widest, button->sizeHint().width());
    for (QAbstractButton *button : buttons)
        button->setMinimumWidth(widest);
}

QSize CInputDialog::sizeHint() const
{
    // The null test covers a call that comes before SetupUi has created the edit. Only the text
    // counts here: filling editHelp enlarges the dialog but does not make frameHelp visible.
    const QString help = editHelp ? editHelp->toPlainText() : QString();
    if (help.isEmpty())
        return CDialog::sizeHint();
    // Flags of 0 ask for no word wrap, so lines break only where the text has line breaks. Help of
    // 300 by 80 pixels at a line height of 16 gives 342 by 256.
    const QRect bounds = QFontMetrics(editHelp->font()).boundingRect(QRect(0, 0, 1000, 1000), 0, help);
    return QSize(bounds.width() + kHelpExtraWidth, bounds.height() + kHelpExtraLines * GetLineHeight(FONT_APP));
}

void CInputDialog::MoveToPosition()
{
    QPoint centre = QCursor::pos();
    // Once shown, this dialog can itself be the active window. Centring on itself would lift it by
    // another title bar with each call.
    if (QWidget *active = QApplication::activeWindow(); active && active != this)
        centre = active->frameGeometry().center();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With the centre at (960, 540), a size of 300 by 200 and a title bar of 30, the corner goes
    // to (810, 410).
    move(centre.x() - width() / 2, centre.y() - height() / 2 - titleBar);
}

// Places the dialog again with the size it has when it is shown.
void CInputDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    MoveToPosition();
}

QString CInputDialog::Run(bool useComboBox)
{
    comboBox->setVisible(useComboBox);
    lineEdit->setVisible(!useComboBox);
    // Follows the switch of the input widgets, because a layout leaves hidden widgets out of its
    // size. The move in turn needs the new size.
    AdjustSizes();
    MoveToPosition();
    exec();
    // The return value of exec is not used. Only the Ok slot sets 1 here, so any other result
    // counts as no input.
    if (GetResult() != 1)
        return QString();
    return useComboBox ? comboBox->currentText() : lineEdit->text();
}

QString CInputDialog::GetText()
{
    // Typing replaces a suggested value.
    if (!lineEdit->text().isEmpty())
        lineEdit->selectAll();
    return Run(false);
}

// The caller fills comboBox beforehand; an empty list gives an empty string even after Ok.
QString CInputDialog::GetItem()
{
    return Run(true);
}

void CInputDialog::OnAcceptButtonClicked()
{
    // Set before close, because closing ends the exec in Run, which then reads the result.
    SetResult(1);
    close();
}

void CInputDialog::OnRejectButtonClicked()
{
    SetResult(0);
    close();
}

void CInputDialog::OnTextValueChanged(QString)
{
    // The button is null when a caller has set up the button box without Ok.
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(true);
}
