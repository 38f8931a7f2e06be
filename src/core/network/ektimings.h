#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

// The one place for the library's timers. Every period and wait is scaled by one factor, read once
// from the environment variable EKVO_TIMING_SCALE or else from config.ini ("timing/scale",
// default 1), so that tests run heartbeats, waits and time-outs in a fraction of real time.
class EKSDK_EXPORT EkTimings
{
public:
    enum Nominal : int {
        SendTick = 50,          // socket threads send one queued packet per tick
        HeartbeatTick = 1000,   // heartbeat timer tick
        ConnectWait = 20000,    // connect or sub-server look-up before the send queue is dropped
        MessageResend = 5000,   // chat message resend interval
        ArchiveWait = 30000,    // log archiver run
        SocketRetirement = 5500, // a replaced socket object serves this long, then is deleted
    };

    // Counts of heartbeat ticks; the tick itself is scaled, so these shorten with it.
    enum HeartbeatCount : int {
        HeartbeatPeriodTicks = 7,    // a counted heartbeat leaves on every 7th tick
        HeartbeatMisses = 3,         // this many unanswered heartbeats mean the session is lost
        ReloginCountdownTicks = 30,  // ticks between two automatic re-login attempts
    };

    static double scale();
    // Replaces the factor for this process (tests and the stand-in's command line).
    static void setScale(double factor);
    // The nominal milliseconds scaled, at least 1.
    static int ms(int nominalMs);
};

EKSDK_END_NAMESPACE
