// Test helpers for the data-file worker: record builders, a recording progress sink and log console.
#pragma once

#include "foundation/Log.h"
#include "foundation/ProgressSink.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// An Intel HEX record with a correct count and checksum.
inline QByteArray HexRecord(int type, U32 addr16, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(addr16 >> 8));
    bytes.append(static_cast<char>(addr16));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    U8 sum = 0;
    for (char c : bytes)
        sum = static_cast<U8>(sum + static_cast<U8>(c));
    bytes.append(static_cast<char>(0 - sum));
    return ":" + bytes.toHex().toUpper();
}

// An S-record with a correct count and checksum; the address width follows the type.
inline QByteArray SRecord(int type, U32 addr, const QByteArray &data)
{
    const int addrBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    QByteArray bytes;
    bytes.append(static_cast<char>(addrBytes + data.size() + 1));
    for (int i = addrBytes - 1; i >= 0; --i)
        bytes.append(static_cast<char>(addr >> (8 * i)));
    bytes.append(data);
    U8 sum = 0;
    for (char c : bytes)
        sum = static_cast<U8>(sum + static_cast<U8>(c));
    bytes.append(static_cast<char>(sum ^ 0xFF));
    return "S" + QByteArray::number(type) + bytes.toHex().toUpper();
}

// Records every progress call as one line, e.g. "start 0 2500000".
class RecordingProgress : public IProgressSink {
public:
    RecordingProgress() { SetProgressSink(this); }
    ~RecordingProgress() override { SetProgressSink(nullptr); }
    void SetProgressMessage(const QString &text) override { calls << "message " + text; }
    void StartProgress(int minimum, int maximum) override
    {
        calls << QStringLiteral("start %1 %2").arg(minimum).arg(maximum);
    }
    void SetProgressValue(int value) override { calls << QStringLiteral("value %1").arg(value); }
    void EndProgress() override { calls << "end"; }
    QStringList calls;
};

// Collects console lines of the log sink while alive (errors prefixed "E:").
class RecordingConsole : public ILogConsole {
public:
    RecordingConsole() { SetLogConsole(this); }
    ~RecordingConsole() override { SetLogConsole(nullptr); }
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { lines << "E:" + text; }
    bool Has(const QString &part) const
    {
        for (const QString &l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    QStringList lines;
};

// Collects the messages of a LOG_CALLBACK (the memory map's and the loader's).
struct CallbackMessages {
    static std::vector<QString> &Texts()
    {
        static std::vector<QString> texts;
        return texts;
    }
    static int Collect(const char *text, MSG_INFO_FLAGS flags)
    {
        Texts().push_back(QString::fromUtf8(text) + QStringLiteral(" [0x%1]").arg(flags, 0, 16));
        return 0;
    }
    static bool Has(const QString &part)
    {
        for (const QString &t : Texts())
            if (t.contains(part))
                return true;
        return false;
    }
};
