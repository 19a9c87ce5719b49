// CWarningsDialog: a modal list of problems (project file errors, a failed download) with the caller's buttons.
#pragma once

#include "ui/framework/Dialog.h"

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QListWidget;
class QUrl;

// A sentence above and below a list of lines and a button box. The Open
// button is shown as "Edit" and opens the project file in the desktop's
// editor while the dialog stays open; Ignore and Ok accept, Cancel rejects.
// Thread: GUI. Owner: the caller, which runs it with exec and deletes it.
class CWarningsDialog : public CDialog {
    Q_OBJECT
public:
    // How a file is opened in the desktop's editor; tests replace it.
    using URL_OPENER = std::function<bool(const QUrl &)>;

    explicit CWarningsDialog(QWidget *parent = nullptr);

    // A line with the warning icon; enabled, never selectable.
    void AddMessage(const QString &Text);
    // Every button as wide as the widest; Open shows "Edit". Run again after
    // the standard buttons changed.
    void UpdateButtons();
    // Null restores the desktop's opener.
    static void SetUrlOpener(URL_OPENER opener);
    // The file Edit opens; empty (the default) is the open project's file.
    void SetFilePath(const QString &Path) { m_filePath = Path; }

    QFrame *line = nullptr;
    QFrame *frame_2 = nullptr;
    QLabel *labelAbove = nullptr;
    QListWidget *listBox = nullptr;
    QLabel *labelBelow = nullptr;
    QFrame *line_2 = nullptr;
    QFrame *frame = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

protected slots:
    void OnButtonClicked(QAbstractButton *pButton);

private:
    void SetupUi();

    QString m_filePath;
};
