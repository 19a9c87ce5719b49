// The one way the program writes a file: whole or not at all, and only over a regular file.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Every piece goes to a temporary file in the target's folder, which replaces
// the target only when every write, the flush to the disk and the rename
// succeeded. A failure anywhere, or an object destroyed before Commit, leaves
// the old file byte for byte. Only a regular file (symbolic links followed:
// the link stays and its target is replaced) or nothing is replaced; a named
// pipe, a device node, a socket or a folder at the path is refused with the
// reason and never opened.
//
// The temporary file has no name while it is written where the system allows
// that (nothing is left if the program is killed); elsewhere, and for the
// moment between naming and renaming, it is "<name>.tavix-tmp-XXXXXX",
// locked while in use. Such files left by a killed writer are removed by the
// next write of the same target.
//
// Thread: any; one object per write.
class CFileWriter {
public:
    explicit CFileWriter(const QString &path);
    ~CFileWriter();
    CFileWriter(const CFileWriter &) = delete;
    CFileWriter &operator=(const CFileWriter &) = delete;

    // False when the file cannot be made (ErrorText says why).
    bool Open();
    // False once any write has failed; later writes are ignored.
    bool Write(const QByteArray &bytes);
    // Writes what is buffered, flushes to the disk and replaces the target.
    // False when anything failed: the target is unchanged and ErrorText says why.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();
    // The system's reason for the first failure ("No space left on device").
    const QString &ErrorText() const { return m_error; }

    // The start of the names of this program's temporary files beside a
    // file of this name: the name followed by ".tavix-tmp-".
    static QString TempNamePrefix(const QString &fileName);

private:
    bool Fail(const QString &reason);
    bool FailWithErrno();
    bool CreateTemp(const QString &folder, int mode, bool copyMode);
    bool CreateNamedTemp(int mode);
    bool NameUnnamedTemp();
    // Hands free temporary names to make (which sets errno when it fails)
    // until one is taken: it becomes the temporary file's name.
    bool TryTempNames(const std::function<bool(const QByteArray &name)> &make);
    bool FlushBuffer();
    void Discard();

    QString m_path;        // as given
    QString m_target;      // the file replaced: m_path with links resolved
    int m_fd = -1;
    bool m_unnamed = false;   // the temporary file has no name yet
    QString m_tempPath;       // its name once it has one
    QByteArray m_buffer;      // written pieces not yet handed to the system
    QString m_error;
};
