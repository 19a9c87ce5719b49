// CWelcomeScreen: the start dialog that offers an empty, new, existing or recent project.
#include "ui/dialogs/WelcomeScreen.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "script/GuiAction.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The icon of each large button, in form order.
struct ButtonIcon {
    // A pointer to member, so the table can be constant and shared; Init applies it to its own
    // dialog with this->*b.Button.
    QPushButton *CWelcomeScreen::*Button;
    const char *Icon;
};
const ButtonIcon kButtonIcons[] = {
    {&CWelcomeScreen::buttonStartEmpty, "document.png"},
    {&CWelcomeScreen::buttonCreateNew, "wand.png"},
    {&CWelcomeScreen::buttonLoadExisting, "folder-open-document-text.png"},
    {&CWelcomeScreen::buttonLoadRecent, "clock-select.png"},
};

} // namespace

// Creates the widgets only. Init, SetRecentProjects and ConnectButtons complete the dialog. Init
// has to come before SetRecentProjects, because it creates a fresh menu and disables the drop-down
// button, which would discard entries added earlier.
CWelcomeScreen::CWelcomeScreen(QWidget *parent)
    : QDialog(parent)
{
    SetupUi();
}

// Creates a framed button at the end of frameButtonsLayout and returns the frame through the first
// parameter. The frame gets no layout here: three buttons use a vertical one, while the recent
// projects button shares a horizontal one with its drop-down. frameButtons and its layout must
// exist already.
QPushButton *CWelcomeScreen::AddButton(QFrame **frame, const char *frameName, const char *buttonName, const char *icon)
{
    *frame = new QFrame(frameButtons);
    (*frame)->setObjectName(QString::fromLatin1(frameName));
    (*frame)->setFrameShape(QFrame::StyledPanel);
    auto *button = new QPushButton(*frame);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setStyleSheet(QStringLiteral("text-align:left;"));
    button->setFocusPolicy(Qt::StrongFocus);
    // Without this, a push button in a QDialog is an auto-default button, which the dialog can
    // choose for Return by itself.
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setIcon(GetIcon(QString::fromLatin1(icon)));
    frameButtonsLayout->addWidget(*frame);
    return button;
}

// Builds the form from top to bottom, as each part needs its parent frame and layout first. Fonts,
// icon sizes and heights set here are provisional; Init adjusts them after the common appearance
// is applied.
void CWelcomeScreen::SetupUi()
{
    setObjectName(QStringLiteral("WelcomeScreen"));
    resize(277, 272);
    setModal(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    DialogLayout = new QVBoxLayout(this);
    DialogLayout->setObjectName(QStringLiteral("DialogLayout"));
    DialogLayout->setSpacing(0);
    DialogLayout->setContentsMargins(0, 0, 0, 0);
    frameOuter = new QFrame(this);
    frameOuter->setObjectName(QStringLiteral("frameOuter"));
    frameOuter->setFrameShape(QFrame::NoFrame);
    frameOuter->setAutoFillBackground(true);
    verticalLayout = new QVBoxLayout(frameOuter);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    line = CreateSunkenLine(frameOuter, QStringLiteral("line"));
    verticalLayout->addWidget(line);
    frameTitle = new QFrame(frameOuter);
    frameTitle->setObjectName(QStringLiteral("frameTitle"));
    frameTitle->setAutoFillBackground(true);
    frameTitleLayout = new QGridLayout(frameTitle);
    frameTitleLayout->setObjectName(QStringLiteral("frameTitleLayout"));
    frameTitleLayout->setHorizontalSpacing(9);
    frameTitleLayout->setVerticalSpacing(0);
    frameTitleLayout->setContentsMargins(6, 12, 6, 14);
    labelTitle = new QLabel(frameTitle);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    QFont titleFont = labelTitle->font();
    titleFont.setBold(true);
    labelTitle->setFont(titleFont);
    labelTitle->setAlignment(Qt::AlignCenter);
    labelTitle->setIndent(10);
    frameTitleLayout->addWidget(labelTitle, 1, 0);
    labelSubTitle = new QLabel(frameTitle);
    labelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
    labelSubTitle->setAlignment(Qt::AlignCenter);
    labelSubTitle->setMargin(1);
    labelSubTitle->setIndent(30);
    frameTitleLayout->addWidget(labelSubTitle, 2, 0);
    verticalLayout->addWidget(frameTitle);
    line_2 = CreateSunkenLine(frameOuter, QStringLiteral("line_2"));
    verticalLayout->addWidget(line_2);

    frameButtons = new QFrame(frameOuter);
    frameButtons->setObjectName(QStringLiteral("frameButtons"));
    frameButtons->setAutoFillBackground(true);
    frameButtonsLayout = new QVBoxLayout(frameButtons);
    frameButtonsLayout->setObjectName(QStringLiteral("frameButtonsLayout"));
    frameButtonsLayout->setSpacing(7);
    frameButtonsLayout->setContentsMargins(7, 7, 7, 7);
    buttonStartEmpty = AddButton(&frameStartEmpty, "frameStartEmpty", "buttonStartEmpty", "document.png");
    buttonStartEmpty->setIconSize(QSize(32, 16));
    (new QVBoxLayout(frameStartEmpty))->addWidget(buttonStartEmpty);
    buttonCreateNew = AddButton(&frameCreateNew, "frameCreateNew", "buttonCreateNew", "wand.png");
    (new QVBoxLayout(frameCreateNew))->addWidget(buttonCreateNew);
    buttonLoadExisting = AddButton(&frameOpenExisting, "frameOpenExisting", "buttonLoadExisting",
                                   "folder-open-document-text.png");
    (new QVBoxLayout(frameOpenExisting))->addWidget(buttonLoadExisting);
    buttonLoadRecent = AddButton(&frameOpenRecent, "frameOpenRecent", "buttonLoadRecent", "clock-select.png");
    frameOpenRecent->setFrameShadow(QFrame::Plain);
    frameOpenRecent->setLineWidth(1);
    horizontalLayout = new QHBoxLayout(frameOpenRecent);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addWidget(buttonLoadRecent);
    buttonDropDown = new QToolButton(frameOpenRecent);
    buttonDropDown->setObjectName(QStringLiteral("buttonDropDown"));
    buttonDropDown->setIcon(GetIcon(QStringLiteral("menu-indicator-small.png")));
    buttonDropDown->setIconSize(QSize(12, 24));
    buttonDropDown->setAutoRaise(true);
    horizontalLayout->addWidget(buttonDropDown);
    // New layouts start with the margins of the style. Setting them to zero lets each button fill
    // its frame; all four layouts must exist by now.
    for (QFrame *f : {frameStartEmpty, frameCreateNew, frameOpenExisting, frameOpenRecent})
        f->layout()->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(frameButtons);
    DialogLayout->addWidget(frameOuter);

    // Chains the four large buttons from top to bottom for the Tab key.
    setTabOrder(buttonStartEmpty, buttonCreateNew);
    setTabOrder(buttonCreateNew, buttonLoadExisting);
    setTabOrder(buttonLoadExisting, buttonLoadRecent);
    // Comes last because it writes to the labels and buttons created above.
    RetranslateUi();
}

// Sets all visible texts in one place, so it can run again after a change of language. The leading
// blanks keep the text away from the icon, and the four mnemonics E, N, O and R differ, so each
// Alt key reaches one button.
void CWelcomeScreen::RetranslateUi()
{
    setWindowTitle(tr("Tavix - The Vexlo Debugger"));
    labelTitle->setText(tr("Welcome to Tavix - The Vexlo Debugger"));
    labelSubTitle->setText(tr("What do you want to do?"));
    buttonStartEmpty->setText(tr("  Start with &Empty Project "));
    buttonCreateNew->setText(tr("  Create &New Project "));
    buttonLoadExisting->setText(tr("  &Open Existing Project "));
    buttonLoadRecent->setText(tr("  Open &Recent Project "));
}

// Second stage of the setup, to be run once on the finished form. The steps depend on each other:
// appearance before the title font, fonts before the height, icons before the final size.
void CWelcomeScreen::Init()
{
    GuiAction::Link(this);
    setObjectName(QStringLiteral("WelcomeScreen"));
    InitDialogAppearance(this);
    // The common appearance gives every widget the plain application font;
    // the title keeps the weight of the form.
    QFont titleFont = labelTitle->font();
    titleFont.setBold(true);
    labelTitle->setFont(titleFont);
    // Three text lines of the final font: a font height of 16 makes the buttons at least 48 high.
    const int minHeight = 3 * QFontMetrics(buttonCreateNew->font()).height();
    for (const ButtonIcon &b : kButtonIcons)
        (this->*b.Button)->setMinimumHeight(minHeight);
    QPalette buttonsPalette = frameButtons->palette();
    buttonsPalette.setColor(QPalette::Window, GetWindowColor());
    frameButtons->setPalette(buttonsPalette);
    // Gives the drop-down the colours of the button beside it, so the two look like one control.
    buttonDropDown->setPalette(buttonLoadRecent->palette());
    m_recentMenu = new QMenu(this);
    // The icons stand 10 pixels further in from the buttons' left edges.
    for (const ButtonIcon &b : kButtonIcons) {
        QImage image = GetIcon(QString::fromLatin1(b.Icon)).pixmap(16, 16).toImage();
        PadImageLeft(image, Qt::transparent);
        QPushButton *button = this->*b.Button;
        button->setIcon(QIcon(QPixmap::fromImage(image)));
        // The icon size follows the padded image. With the old size the wider image would be
        // scaled down to fit.
        button->setIconSize(image.size());
    }
    // Runs after the icons and minimum heights are set, as both affect the size. A fitted width of
    // 300 becomes 330.
    adjustSize();
    resize(int(width() * 1.1), height());
    // Stays disabled until SetRecentProjects supplies an entry, so an empty menu cannot be opened.
    buttonDropDown->setEnabled(false);
    SetWidgetBackgroundRole(buttonDropDown, QPalette::Button);
    // Focus given to the dialog goes on to this button; showEvent relies on it.
    setFocusProxy(buttonLoadRecent);
}

// To be called once: these connections are not unique, so a second call would run each slot twice
// per click.
void CWelcomeScreen::ConnectButtons()
{
    connect(buttonStartEmpty, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonStartEmptyClicked);
    connect(buttonCreateNew, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonCreateNewClicked);
    connect(buttonLoadExisting, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadExistingClicked);
    connect(buttonLoadRecent, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadRecentClicked);
    connect(buttonDropDown, &QToolButton::clicked, this, &CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked);
}

// Appends to the menu and does not clear it. The menu does not take ownership, so the actions must
// outlive their use here. Their texts serve as project paths later, so an action has to carry the
// path itself as its text.
void CWelcomeScreen::SetRecentProjects(const QList<QAction *> &Actions)
{
    if (!m_recentMenu)
        m_recentMenu = new QMenu(this);
    m_recentMenu->addActions(Actions);
    // The unique connection keeps a repeated call from handling one choice twice.
    connect(m_recentMenu, &QMenu::triggered, this, &CWelcomeScreen::OnMenuItemRecentProjectClicked,
            Qt::UniqueConnection);
    buttonDropDown->setEnabled(!Actions.isEmpty());
}

// Gives all child widgets the new font but keeps their emphasis, so the title stays bold. Any
// weight above normal counts as bold: a medium weight of 500 becomes bold as well.
void CWelcomeScreen::SetFont(const QFont &Font)
{
    for (QWidget *w : findChildren<QWidget *>()) {
        QFont font = Font;
        font.setBold(w->font().weight() > QFont::Normal);
        w->setFont(font);
    }
}

// Centres at show time, when the size is settled. setFocus goes through the focus proxy, so the
// recent projects button has the focus at first and Return presses it.
void CWelcomeScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CenterOnParent(this);
    setFocus();
}

// Does not call QDialog::keyPressEvent, which would reject the dialog on Escape. Accepting the
// event also keeps the key from travelling on to a parent.
void CWelcomeScreen::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter press the focused button; no key closes the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // focusWidget may be null or something other than a button; the cast then gives null and
        // the key does nothing. animateClick shows the button pressed and raises clicked a moment
        // later.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()))
            button->animateClick();
    }
    event->accept();
}

// Like the other slots, records the choice before closing. Closing a QDialog counts as rejecting
// it, so the result of exec does not tell the choices apart and m_choice has to.
void CWelcomeScreen::OnButtonStartEmptyClicked()
{
    m_choice = CHOICE_START_EMPTY;
    close();
}

void CWelcomeScreen::OnButtonCreateNewClicked()
{
    m_choice = CHOICE_CREATE_NEW;
    close();
}

void CWelcomeScreen::OnButtonLoadExistingClicked()
{
    m_choice = CHOICE_LOAD_EXISTING;
    close();
}

// Takes the first entry of the menu, so the order given to SetRecentProjects decides which project
// opens. Without any entries the click counts as a start with an empty project, and no path is
// set.
void CWelcomeScreen::OnButtonLoadRecentClicked()
{
    const QList<QAction *> actions = m_recentMenu ? m_recentMenu->actions() : QList<QAction *>();
    if (actions.isEmpty()) {
        m_choice = CHOICE_START_EMPTY;
    } else {
        m_projectPath = actions.first()->text();
        m_choice = CHOICE_LOAD_RECENT;
    }
    close();
}

// Opens the menu over the lower quarter of the large button, 50 pixels in from its left edge. A
// height of 50 gives y = 50 - 12 = 38, as the division drops the fraction.
void CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked()
{
    const int h = buttonLoadRecent->height();
    m_recentMenu->exec(buttonLoadRecent->mapToGlobal(QPoint(50, h - h / 4)));
}

// Makes the same choice as the large button, but with the path of the picked entry instead of the
// first one.
void CWelcomeScreen::OnMenuItemRecentProjectClicked(QAction *pAction)
{
    if (!pAction)
        return;
    m_projectPath = pAction->text();
    m_choice = CHOICE_LOAD_RECENT;
    close();
}
