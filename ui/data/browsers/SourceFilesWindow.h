// CSourceFilesWindow: the "Source Files" tool window: every source file of the program, opened or located.
#pragma once

#include "ui/data/browsers/SourceFilesDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <functional>

class QAction;

// Lists the source files of the program's debug information: whether each
// was found, whether it holds code, its code size and instruction count, and
// its path. A found file opens in the source window; a missing one can be
// located, which the project keeps as a file alias. Independent of the
// target's state. Thread: GUI. Owner: its dock frame (the main window
// creates the one instance).
class CSourceFilesWindow : public CModelViewWindow {
    Q_OBJECT
public:
    static CSourceFilesWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window when it exists, else null (never creates it).
    static CSourceFilesWindow *Existing();
    explicit CSourceFilesWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CSourceFilesWindow() override;

    CSourceFilesDataModel *GetSourceFilesModel() const { return m_model; }
    // Asks for the file that replaces a missing one and adds it as a file alias.
    void LocateFile(const QString &Path);
    // Tests: what the locate dialog answers (the chosen file, empty for cancel).
    typedef std::function<QString(const QString &caption, const QString &dir, const QString &filter)> FILE_CHOOSER;
    static void SetFileChooser(FILE_CHOOSER chooser);

    QAction *actionSrcFilesOpen = nullptr;

    bool IsFlat() override { return true; }
    void Init() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void OnDeviceDisconnectDone() override;

public slots:
    void InvalidateFilePaths();
    void OnActionOpenTriggered();

protected slots:
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnDataFileOpened(QString FilePath) override;

protected:
    void ConnectSignals() override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void InitUi();
    const SRC_FILE_ROW *CurrentRow();

    CSourceFilesDataModel *m_model = nullptr;
};
