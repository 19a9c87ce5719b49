// The data provider: answers register and memory reads from its caches.
#pragma once

#include "device/DeviceEventListener.h"

// Receives the results of the register, memory and location read jobs (the
// event path sends them to it alone); its caches come later. Thread: GUI
// (caches), with synchronous reads from the calling thread. One instance,
// created by the program entry before the main window.
class CDeviceDataProvider : public CDeviceEventListener {
public:
    static CDeviceDataProvider *_GetSingleton();

private:
    CDeviceDataProvider();
};
