// The one target device object.
#include "Device.h"

CDevice *CDevice::_GetSingleton()
{
    static CDevice *instance = new CDevice;
    return instance;
}
