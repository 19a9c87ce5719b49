// The device's run-state machine: every pair of states against the allowed moves.
#include "device/DeviceState_p.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

namespace {

constexpr DEVICE_STATES D = DEVICE_STATE_DISCONNECTED;
constexpr DEVICE_STATES R = DEVICE_STATE_RUNNING;
constexpr DEVICE_STATES S = DEVICE_STATE_HALT_SEQUENCE;
constexpr DEVICE_STATES P = DEVICE_STATE_RESUME_PENDING;
constexpr DEVICE_STATES H = DEVICE_STATE_HALTED;
constexpr DEVICE_STATES L = DEVICE_STATE_CONNECTION_LOST;

// kAllowed[from][to], rows and columns in the order D R S P H L. Each 1 is a
// move the engine makes; each 0 one that would show a fault (a halt
// sequence without a running target, a lost connection that comes back by
// itself, a halted target reported halted again without a reset).
const bool kAllowed[DEVICE_NUM_STATES][DEVICE_NUM_STATES] = {
    //            D  R  S  P  H  L
    /* D */ {1, 1, 0, 0, 0, 0},   // only a connect leaves; a repeated disconnect changes nothing
    /* R */ {1, 1, 1, 0, 1, 1},   // poll finds a halt; reset halts; resume while running
    /* S */ {1, 1, 0, 1, 1, 1},   // unmet condition resumes; trap or step goes on; halt settles
    /* P */ {1, 1, 0, 0, 1, 1},   // the scheduled resume runs, or a reset comes first
    /* H */ {1, 1, 0, 0, 1, 1},   // continue; a reset or step halts again
    /* L */ {1, 1, 0, 0, 0, 0},   // disconnect, or a new connect
};

TEST(DeviceStates, EveryPairOfStates)
{
    const DEVICE_STATES all[] = {D, R, S, P, H, L};
    for (DEVICE_STATES from : all) {
        for (DEVICE_STATES to : all) {
            SCOPED_TRACE(std::string(DeviceStates::GetStateName(from)) + " -> " + DeviceStates::GetStateName(to));
            EXPECT_EQ(kAllowed[from][to], DeviceStates::IsAllowedTransition(from, to));
        }
    }
}

TEST(DeviceStates, ValuesOutsideTheEnumAreRefused)
{
    EXPECT_FALSE(DeviceStates::IsAllowedTransition(DEVICE_STATES(-1), D));
    EXPECT_FALSE(DeviceStates::IsAllowedTransition(R, DEVICE_NUM_STATES));
    EXPECT_STREQ("Unknown", DeviceStates::GetStateName(DEVICE_NUM_STATES));
}

// The state flags the rest of the engine reads are views of the one state.
TEST(DeviceStates, FlagsFollowTheState)
{
    struct Row {
        DEVICE_STATES state;
        bool connected, running, halted, settled, sequence, lost;
    };
    const Row rows[] = {
        {D, false, false, false, false, false, false}, {R, true, true, false, false, false, false},
        {S, true, false, true, false, true, false},    {P, true, false, true, false, false, false},
        {H, true, false, true, true, false, false},    {L, true, false, false, false, false, true},
    };
    CDeviceState s;
    for (const Row &r : rows) {
        SCOPED_TRACE(DeviceStates::GetStateName(r.state));
        s.runState = U8(r.state);
        EXPECT_EQ(r.connected, s.Connected());
        EXPECT_EQ(r.running, s.Running());
        EXPECT_EQ(r.halted, s.Halted());
        EXPECT_EQ(r.settled, s.HaltedSettled());
        EXPECT_EQ(r.sequence, s.InHaltSequence());
        EXPECT_EQ(r.lost, s.ConnectionLost());
    }
}

// A refused move is still made (and logged), so the engine never gets stuck.
TEST(DeviceStates, RefusedMoveIsStillMade)
{
    CDeviceState s;
    EXPECT_EQ(D, s.RunState());
    s.SetRunState(R);
    s.SetRunState(H);
    EXPECT_EQ(H, s.RunState());
    s.SetRunState(S);   // refused: a halted target enters no halt sequence
    EXPECT_EQ(S, s.RunState());
}

} // namespace
