// CWelcomeScreen: the start dialog that offers an empty, new, existing or recent project.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Four large buttons; the last one has a drop-down list of the recent
// projects. The dialog only records the choice (and a recent project's
// path); its caller carries it out after exec. Escape does not close it.
// Thread: GUI. Owner: the caller (the start-up decision), which deletes it.
class CWelcomeScreen : public QDialog {
    Q_OBJECT
public:
    // Read by the caller after exec.
    enum CHOICES {
        CHOICE_NONE = -1,           // closed through the window's close button
        CHOICE_START_EMPTY = 0,     // also Open Recent without recent projects
        CHOICE_CREATE_NEW = 1,
        CHOICE_LOAD_EXISTING = 2,
        CHOICE_LOAD_RECENT = 3,     // the project of GetProjectPath
    };

    explicit CWelcomeScreen(QWidget *parent);
    // Builds and styles the dialog.
    void Init();
    void ConnectButtons();
    // The actions' texts are project paths, most recent first.
    void SetRecentProjects(const QList<QAction *> &Actions);
    // Every descendant widget takes the font, keeping its own boldness.
    void SetFont(const QFont &Font);
    int GetChoice() const { return m_choice; }
    QString GetProjectPath() const { return m_projectPath; }
    QMenu *GetRecentMenu() const { return m_recentMenu; }

    // Form objects, named as in the form.
    QVBoxLayout *DialogLayout = nullptr;
    QFrame *frameOuter = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *line = nullptr;
    QFrame *frameTitle = nullptr;
    QGridLayout *frameTitleLayout = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *labelSubTitle = nullptr;
    QFrame *line_2 = nullptr;
    QFrame *frameButtons = nullptr;
    QVBoxLayout *frameButtonsLayout = nullptr;
    QFrame *frameStartEmpty = nullptr;
    QPushButton *buttonStartEmpty = nullptr;
    QFrame *frameCreateNew = nullptr;
    QPushButton *buttonCreateNew = nullptr;
    QFrame *frameOpenExisting = nullptr;
    QPushButton *buttonLoadExisting = nullptr;
    QFrame *frameOpenRecent = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *buttonLoadRecent = nullptr;
    QToolButton *buttonDropDown = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void OnButtonStartEmptyClicked();
    void OnButtonCreateNewClicked();
    void OnButtonLoadExistingClicked();
    void OnButtonLoadRecentClicked();
    void OnButtonLoadRecentDropDownIndicatorClicked();
    void OnMenuItemRecentProjectClicked(QAction *pAction);

private:
    void SetupUi();
    void RetranslateUi();
    QPushButton *AddButton(QFrame **frame, const char *frameName, const char *buttonName, const char *icon);

    QMenu *m_recentMenu = nullptr;
    int m_choice = CHOICE_NONE;
    QString m_projectPath;
};
