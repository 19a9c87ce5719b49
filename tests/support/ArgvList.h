// A C argument vector built from a program name and arguments, as a program entry or exec takes it.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace TestSupport {

// The program name and the arguments in the local encoding, and a null-ended
// vector of pointers into them; both live as long as the object.
class CArgvList {
public:
    CArgvList(const QByteArray &program, const QStringList &args)
    {
        m_bytes.push_back(program);
        for (const QString &a : args)
            m_bytes.push_back(a.toLocal8Bit());
        for (QByteArray &b : m_bytes)
            m_argv.push_back(b.data());
        m_argv.push_back(nullptr);
    }
    CArgvList(const CArgvList &) = delete;
    CArgvList &operator=(const CArgvList &) = delete;
    int Count() const { return int(m_bytes.size()); }
    char **Data() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_argv;
};

} // namespace TestSupport
