// The engine of the program: its parts created in order and wired together once.
#pragma once

#include "ui/framework/Engine.h"

#include <qnamespace.h>

#include <memory>

class CCallStackDriver;
class CProjectDialogs;
class CCallStackExprFrames;
class CDeviceEventWorker;
class CPluginWindowSet;
class CProgramDbInfo;
class CProviderCoreDevice;
class CProviderExprReader;
namespace Core {
class CCoreLayer;
}

// Creates the engine's parts in their order (settings, program database,
// expression services, core layer, device engine, call stack, event worker,
// project script engine, project and console) and installs
// each seam between them exactly once; every window and test asks it for what
// it needs. The device thread runs from construction until Stop. Thread: GUI.
// Owner: the program entry, or a test (each test may build a fresh engine).
class CEngine : public IEngine {
public:
    CEngine();
    // Stops the engine if still running and destroys the parts in reverse order.
    ~CEngine() override;
    CEngine(const CEngine &) = delete;
    CEngine &operator=(const CEngine &) = delete;

    CDevice &Device() override;
    CDeviceEventWorker &EventWorker();
    // The RTOS plugin's windows, headless until the main window shows them.
    CPluginWindowSet &PluginWindows();
    void Stop() override;

private:
    void StartSettings();
    void StartCoreLayer();
    void StartDevice();
    void StartCallStack();
    void StartRtosHost();
    void StartProject();
    void StopProject();

    std::unique_ptr<Core::CCoreLayer> m_core;
    std::unique_ptr<CProgramDbInfo> m_programInfo;
    std::unique_ptr<CDevice> m_device;
    std::unique_ptr<CProviderCoreDevice> m_coreDevice;
    std::unique_ptr<CProviderExprReader> m_exprReader;
    std::unique_ptr<CCallStackExprFrames> m_exprFrames;
    std::unique_ptr<CCallStackDriver> m_stackDriver;
    std::unique_ptr<CPluginWindowSet> m_pluginWindows;
    std::unique_ptr<CDeviceEventWorker> m_eventWorker;
    std::unique_ptr<CProjectDialogs> m_projectDialogs;
    bool m_stopped = false;
    // The GUI thread recorded before this engine; it comes back at its end.
    Qt::HANDLE m_previousGuiThread = nullptr;
};
