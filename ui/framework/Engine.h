// What the main window and the tool windows ask of the engine.
#pragma once

class CDevice;

// The engine as the windows see it: the device engine to schedule jobs on,
// and the end of the engine's work at shut-down. The program entry's engine
// object implements it and outlives every window. Thread: GUI. Owner: the
// program entry (windows only borrow it).
class IEngine {
public:
    virtual ~IEngine() = default;
    virtual CDevice &Device() = 0;
    // Ends the device thread and releases the core plugin, the program
    // database and the preferences; runs once, later calls do nothing.
    virtual void Stop() = 0;
};
