// CSourceFilesDataModel: the program's source files with their state, code size and instruction counts.
#pragma once

#include "foundation/Types.h"
#include "ui/framework/TableModel.h"

#include <QList>
#include <QString>

#include <functional>

// One source file as the source files window lists it: where it was found,
// whether it exists, and what code of the program it holds. The source
// window keeps its own record of an open document (SRC_FILE_INFO, with the
// text and the view state); this one holds what the program database says
// of the file. A plain value. Thread: GUI.
struct SRC_FILE_ROW {
    U32 FileIndex = 0xFFFFFFFF;   // the program database's index; 0xFFFFFFFF unknown
    U32 CodeStart = 0xFFFFFFFF;
    U32 CodeEnd = 0;              // start plus size; 0xFFFFFFFF when that overflows
    U32 CodeSize = 0;             // summed sizes of the file's functions
    U32 InstCount = 0;
    I32 CodeLines = 0;            // distinct lines with code
    QString TypeText;             // file type description, lower case
    QString Ext;                  // extension, lower case
    QString FileName;             // without directories
    QString DisplayName;          // file name under which the debug information knows it
    QString Path;
    QString NormPath;
    U8 Exists = 0;

    // The record of a path (defaults for an empty one).
    static SRC_FILE_ROW FromPath(const QString &path);
    bool HasCode() const { return CodeStart != CodeEnd; }
    // "included" without code of its own, else "compiled".
    QString StatusText() const;
    // Fills the tooltip with the file's facts; its title.
    QString GetToolTipText() const;
    // The tooltip's rows: type, status, lines when open, size and instructions with code.
    void GetToolTipRows(QStringList *labels, QStringList *values) const;
};

// The rows of the source files window. Path edits and located files change
// the list only through the Project.AddFileAlias command and the
// re-resolution that follows it. Thread: GUI. Owner: the source files window.
class CSourceFilesDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int { COL_FILE = 0, COL_STATUS, COL_SIZE, COL_INSTS, COL_PATH, COL_COUNT };

    explicit CSourceFilesDataModel(CModelViewWindow *pWindow);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // A flat table: no row ever has rows under it.
    bool NeverHasChildren(const QModelIndex &) const override { return true; }
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // The Path column: another text adds a file alias from the shown path to it.
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    bool removeRows(int Row, int Count, const QModelIndex &Parent = QModelIndex()) override;
    void Clear() override;

    void Build();
    // Resolves the missing files again; found ones are rebuilt in place.
    void InvalidateFilePaths();
    // Every record of the old path takes the located one.
    void SetFilePath(const QString &OldPath, const QString &NewPath);
    // An existing file as is, else what the path resolver makes of it, else the path.
    static QString ResolvePath(const QString &path);

    const SRC_FILE_ROW *GetItem(const QModelIndex &Index) const;
    const QList<SRC_FILE_ROW> &Rows() const { return m_rows; }

    // The line count of a file open in the source window; 0 when it is not
    // open (the source window installs the answer; none: never open).
    typedef std::function<int(const QString &path)> DOC_LINES;
    static void SetDocLineCounter(DOC_LINES counter);
    static int GetDocLines(const QString &path);

private:
    QList<SRC_FILE_ROW> m_rows;
};
