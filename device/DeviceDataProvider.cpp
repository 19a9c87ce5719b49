// The data provider of target registers and memory.
#include "device/DeviceDataProvider.h"

#include "device/DeviceEventQueue.h"

CDeviceDataProvider *CDeviceDataProvider::_GetSingleton()
{
    static CDeviceDataProvider *instance = new CDeviceDataProvider;
    return instance;
}

CDeviceDataProvider::CDeviceDataProvider()
{
    DEVEVENT_SetReadResultListener(this);
}
