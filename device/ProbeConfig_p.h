// The device's probe configuration: parameters by id, the settings text and the endianness they set.
#pragma once

#include "device/DeviceInternals_p.h"

#include <QByteArray>

#include <mutex>

class CDevice;

// Changes the configuration record (device thread, under the device mutex)
// and keeps its settings text, which the GUI reads at any time under its
// own small lock: every change regenerates the text and tells the
// listeners. Owner: CDevice.
class CProbeConfig {
public:
    explicit CProbeConfig(CDevice &dev) : m_dev(dev) {}

    // 0, or -1 for an id that is no numeric (text) parameter or a missing text.
    int SetConfigParam(int id, int value);
    int SetConfigParam(int id, const char *text);
    // Applies a settings text in the fixed order of its elements: 0, or -1
    // when the text is damaged; the configuration then stays as it was.
    int Configure(const QByteArray &xml);
    // The built-in defaults again, without notices.
    void ResetConfig();
    void ConfigToXml();
    // Any thread.
    QByteArray Xml();

private:
    // Stores a numeric parameter without side effects; text and notice.
    void Store(int id, I32 value);

    CDeviceInternals m_dev;
    std::mutex m_xmlLock;   // guards m_xml: the GUI reads it without the device mutex
    QByteArray m_xml;
};
