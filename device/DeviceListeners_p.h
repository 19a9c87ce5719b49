// The registered device event listeners, in registration order.
#pragma once

#include <functional>

class CDeviceEventListener;

// Listeners register from their constructors and leave from their
// destructors, also while an event is being delivered: a removed entry is
// left empty until the outermost delivery ends. Thread: GUI.
namespace DeviceListeners {
void Add(CDeviceEventListener *listener);
void Remove(CDeviceEventListener *listener);
// Calls fn for every listener registered when the call starts and still registered.
void ForEach(const std::function<void(CDeviceEventListener *)> &fn);
int Count();
}
