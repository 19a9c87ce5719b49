// The application log written to a file of the test's own, as the program writes it with -logfile.
#pragma once

#include "foundation/CommandLine.h"
#include "foundation/Log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// Opens log file 0 in a temporary folder (the file then takes every level);
// closed again, and the option cleared, when the capture goes. Thread: the test's.
class CLogFileCapture {
public:
    CLogFileCapture()
    {
        if (!m_dir.isValid())
            return;
        CmdLineOptions.LogFile = m_dir.filePath(QStringLiteral("tavix.log"));
        m_open = OpenLogFile(0, QFile::encodeName(CmdLineOptions.LogFile).constData());
    }
    ~CLogFileCapture()
    {
        CloseLogFile(0);
        CmdLineOptions.LogFile.clear();
    }
    CLogFileCapture(const CLogFileCapture &) = delete;
    CLogFileCapture &operator=(const CLogFileCapture &) = delete;

    bool IsOpen() const { return m_open; }
    // The lines written so far (the batch still held written first).
    QStringList Lines() const
    {
        LogFlush();
        QFile file(m_dir.filePath(QStringLiteral("tavix.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }

private:
    QTemporaryDir m_dir;
    bool m_open = false;
};

} // namespace TestSupport
