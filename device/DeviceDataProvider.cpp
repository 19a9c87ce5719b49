// The data provider of target registers and memory.
#include "DeviceDataProvider.h"

CDeviceDataProvider *CDeviceDataProvider::_GetSingleton()
{
    static CDeviceDataProvider *instance = new CDeviceDataProvider;
    return instance;
}
