// The form "Window" every debugger window carries: the standard actions and the empty-window frame.
#include "ui/framework/WindowForm.h"

#include "ui/framework/Pixmaps.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Creates an action that the window owns as its QObject parent and also holds in its action list.
// Ownership alone would not make the shortcut work: Qt ties the key to widgets the action was
// added to, and CWindow::YieldStandardShortcuts finds rival keys through that same list.
QAction *NewAction(QMainWindow *window, const char *name, bool checkable)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    // The key fires only while the focus is in this window or one of its children, so windows
    // carrying the same standard actions do not compete for it.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setCheckable(checkable);
    window->addAction(action);
    return action;
}

// The spacer grows along the given orientation and keeps a 20 pixel minimum across it. The layout
// that receives it through addItem takes ownership.
QSpacerItem *Expanding(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum)
                                         : new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

// Runs once per form, since a second call would add a second set of actions and overwrite the
// pointers. Parents are created before their children, and the texts come last because
// RetranslateUi dereferences the actions.
void CWindowForm::SetupUi(QMainWindow *Window)
{
    actionWinAdd = NewAction(Window, "actionWinAdd", false);
    actionWinAdd->setIcon(GetIcon(QStringLiteral("plus-small-white.png")));
    actionWinClear = NewAction(Window, "actionWinClear", false);
    actionWinClear->setIcon(GetIcon(QStringLiteral("broom.png")));
    actionWinSetDisplayFormatAuto = NewAction(Window, "actionWinSetDisplayFormatAuto", true);
    // No action group makes the formats exclusive; CWindow::UpdateActions sets each check mark
    // from the window's current format.
    actionWinSetDisplayFormatAuto->setChecked(true);
    actionWinSetDisplayFormatBinary = NewAction(Window, "actionWinSetDisplayFormatBinary", true);
    actionWinSetDisplayFormatChar = NewAction(Window, "actionWinSetDisplayFormatChar", true);
    actionWinSetDisplayFormatDec = NewAction(Window, "actionWinSetDisplayFormatDec", true);
    actionWinSetDisplayFormatHex = NewAction(Window, "actionWinSetDisplayFormatHex", true);

    // The frame is a plain child outside any layout of the window, so CWindow::UpdateEmptyWindow
    // has to size it to the window's rect.
    buttonFrame = new QFrame(Window);
    buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    buttonFrame->setFrameShape(QFrame::NoFrame);
    gridLayout = new QGridLayout(buttonFrame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Spacers on all four sides centre the framed text in the middle cell.
    gridLayout->addItem(Expanding(Qt::Vertical), 0, 1);
    gridLayout->addItem(Expanding(Qt::Horizontal), 1, 0);
    gridLayout->addItem(Expanding(Qt::Horizontal), 1, 2);
    gridLayout->addItem(Expanding(Qt::Vertical), 2, 1);

    frameOuter = new QFrame(buttonFrame);
    frameOuter->setObjectName(QStringLiteral("frameOuter"));
    verticalLayout_2 = new QVBoxLayout(frameOuter);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->addItem(Expanding(Qt::Vertical));

    frameLabel = new QFrame(frameOuter);
    frameLabel->setObjectName(QStringLiteral("frameLabel"));
    // The name selector keeps the border on this frame. QLabel derives from QFrame, so a bare
    // QFrame rule would outline the label inside as well.
    frameLabel->setStyleSheet(QStringLiteral("QFrame#frameLabel{border:1px solid gray; border-radius:5px}"));
    verticalLayout = new QVBoxLayout(frameLabel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(7, 7, 7, 7);
    labelEmptyWindow = new QLabel(frameLabel);
    labelEmptyWindow->setObjectName(QStringLiteral("labelEmptyWindow"));
    labelEmptyWindow->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelEmptyWindow);
    verticalLayout_2->addWidget(frameLabel);
    verticalLayout_2->addItem(Expanding(Qt::Vertical));

    // The button has its own frame so that it can be hidden together with its spacers while the
    // text stays visible.
    buttonFrameInner = new QFrame(frameOuter);
    buttonFrameInner->setObjectName(QStringLiteral("buttonFrameInner"));
    horizontalLayout = new QHBoxLayout(buttonFrameInner);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addItem(Expanding(Qt::Horizontal));
    buttonEmptyWindow = new QPushButton(buttonFrameInner);
    buttonEmptyWindow->setObjectName(QStringLiteral("buttonEmptyWindow"));
    horizontalLayout->addWidget(buttonEmptyWindow);
    horizontalLayout->addItem(Expanding(Qt::Horizontal));
    verticalLayout_2->addWidget(buttonFrameInner);

    gridLayout->addWidget(frameOuter, 1, 1);
    // Stays hidden until CWindow::paintEvent finds a docked window empty; otherwise it would
    // appear along with the window.
    buttonFrame->hide();
    RetranslateUi(Window);
}

// Needs the actions from SetupUi, but may be repeated after a language change. The label and
// button get their texts from UpdateEmptyWindow instead.
void CWindowForm::RetranslateUi(QMainWindow *)
{
    // "Window" is the translation context; a text without a translation comes back unchanged.
    const auto tr = [](const char *text) { return QCoreApplication::translate("Window", text); };
    actionWinAdd->setText(tr("&Add..."));
    actionWinAdd->setToolTip(tr("Add item"));
    actionWinAdd->setStatusTip(tr("Add..."));
    actionWinClear->setText(tr("&Clear"));
    actionWinClear->setToolTip(tr("Clear window"));
    actionWinClear->setStatusTip(tr("Clears the window"));
    // The five formats share one submenu, so their mnemonics A, B, C, D and H must stay distinct.
    actionWinSetDisplayFormatAuto->setText(tr("&Auto"));
    actionWinSetDisplayFormatBinary->setText(tr("&Binary"));
    actionWinSetDisplayFormatChar->setText(tr("&Character"));
    actionWinSetDisplayFormatDec->setText(tr("&Decimal"));
    actionWinSetDisplayFormatHex->setText(tr("&Hexadecimal"));
}
