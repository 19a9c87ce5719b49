// Helpers of the device tests: GUI thread identity, a test clock, event pumping.
#pragma once

#include "device/DeviceClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

class CDevice;
class TestElf;

// A clock that advances by a set step on every read (0: stopped), so
// time-outs expire after a known number of polls without sleeping. Thread: any.
class CStepClock : public IDeviceClock {
public:
    U64 NowMs() override { return m_now.fetch_add(m_step) + m_step; }
    void SetStep(U64 stepMs) { m_step = stepMs; }

private:
    std::atomic<U64> m_now{1000000};
    std::atomic<U64> m_step{0};
};

namespace DeviceTest {
// Delivers every queued event now. Thread: GUI.
void DrainEvents();
// Delivers events until the predicate holds or the time runs out (real
// time: halts of the simulated target arrive by polling). True when it held.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// True once the listener has a line starting with the prefix.
bool WaitForLine(CRecordingListener &rec, const QString &prefix, int timeoutMs = 10000);
// Connects the device to the simulated device (the rest of its configuration
// as it is), downloads the firmware as the session does (one multiple-range
// write in a download bracket, then the end of the download), enables halt
// events and resets into a halt at the entry. The listener is cleared at the
// end. Fails the test on any step.
void ConnectAndLoad(CDevice &dev, CRecordingListener &rec, const TestElf &elf, const char *deviceName);
// The address of a function of the firmware, without the Thumb bit of
// Cortex-M symbols; fails the test when the symbol is missing.
U32 CodeAddr(const TestElf &elf, const char *name, bool arm, U32 *size = nullptr);
}

// A device of the test's own, not connected, created and destroyed between
// drained event queues, with a recording listener. Thread: GUI.
class CDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CRecordingListener m_rec;
    std::unique_ptr<CDevice> m_dev;
};
