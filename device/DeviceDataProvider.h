// The data provider: answers register and memory reads from its caches.
#pragma once

// Thread: GUI (caches), with synchronous reads from the calling thread. One
// instance, created by the program entry before the main window.
class CDeviceDataProvider {
public:
    static CDeviceDataProvider *_GetSingleton();

private:
    CDeviceDataProvider() = default;
};
