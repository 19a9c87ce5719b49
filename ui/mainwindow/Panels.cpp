// The connect and reset panels of the debug toolbar: a main button and a mode-menu button each.
#include "ui/mainwindow/Panels.h"

#include "ui/framework/Pixmaps.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// What differs between the two panels.
struct PanelLook {
    const char *ObjectName;
    const char *MainName;
    const char *MenuName;
    const char *MainIcon;
    const char *MenuIcon;
    int RightMargin;
    bool MainHasPolicy;  // the connect button keeps to its size; the reset button has no policy of its own
};
const PanelLook kResetLook = {"ResetPanel", "buttonReset", "buttonResetMenu", "reset.png", "menu-indicator.png", 2, false};
const PanelLook kConnectLook = {"ConnectPanel", "buttonConnect", "buttonConnectMenu", "control-power-green.png",
                                "menu-indicator-green.png", 0, true};

QSizePolicy PolicyKeepingHeightForWidth(QSizePolicy::Policy h, QSizePolicy::Policy v, const QWidget *w)
{
    QSizePolicy policy(h, v);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    return policy;
}

// Builds the panel on the widget; the main button and the menu button.
void SetupPanel(QWidget *panel, const PanelLook &look, QHBoxLayout **layout, QToolButton **main, QToolButton **menu)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QString::fromLatin1(look.ObjectName));
    panel->resize(98, 22);
    panel->setSizePolicy(PolicyKeepingHeightForWidth(QSizePolicy::Maximum, QSizePolicy::Maximum, panel));
    panel->setMaximumSize(98, 22);

    *layout = new QHBoxLayout(panel);
    (*layout)->setSpacing(0);
    (*layout)->setObjectName(QStringLiteral("horizontalLayout"));
    (*layout)->setContentsMargins(2, 0, look.RightMargin, 0);

    QToolButton *button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(look.MainName));
    if (look.MainHasPolicy)
        button->setSizePolicy(PolicyKeepingHeightForWidth(QSizePolicy::Maximum, QSizePolicy::Fixed, button));
    button->setMaximumSize(20, 22);
    // Pressing a panel button leaves the focus where the user works.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(GetIcon(QString::fromLatin1(look.MainIcon)));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    (*layout)->addWidget(button);
    *main = button;

    QToolButton *menuButton = new QToolButton(panel);
    menuButton->setObjectName(QString::fromLatin1(look.MenuName));
    menuButton->setSizePolicy(PolicyKeepingHeightForWidth(QSizePolicy::Fixed, QSizePolicy::Fixed, menuButton));
    menuButton->setMaximumSize(18, 22);
    menuButton->setFocusPolicy(Qt::NoFocus);
    // The icon is the arrow: the style draws none of its own (and opens no
    // image file for it, as an empty url would).
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    menuButton->setIcon(GetIcon(QString::fromLatin1(look.MenuIcon)));
    menuButton->setIconSize(QSize(13, 13));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAutoRaise(true);
    (*layout)->addWidget(menuButton);
    *menu = menuButton;
}

} // namespace

void Ui_ResetPanel::setupUi(QWidget *ResetPanel)
{
    SetupPanel(ResetPanel, kResetLook, &horizontalLayout, &buttonReset, &buttonResetMenu);
    retranslateUi(ResetPanel);
}

void Ui_ResetPanel::retranslateUi(QWidget *ResetPanel)
{
    ResetPanel->setWindowTitle(QCoreApplication::translate("ResetPanel", "Reset Panel"));
    buttonReset->setText(QString());
}

void Ui_ConnectPanel::setupUi(QWidget *ConnectPanel)
{
    SetupPanel(ConnectPanel, kConnectLook, &horizontalLayout, &buttonConnect, &buttonConnectMenu);
    retranslateUi(ConnectPanel);
}

void Ui_ConnectPanel::retranslateUi(QWidget *ConnectPanel)
{
    ConnectPanel->setWindowTitle(QCoreApplication::translate("ConnectPanel", "Connect Panel"));
    buttonConnect->setText(QString());
}
