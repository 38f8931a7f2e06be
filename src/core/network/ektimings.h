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
        SendTick = 50, // the TCP pair sends up to 64 KiB of its queue, the UDP socket one datagram
        HeartbeatTick = 1000, // heartbeat timer tick
        ConnectWait = 20000, // connect or sub-server look-up before the send queue is dropped
        FrameWait = 20000, // a frame begun on the sub connection completes, else the connection is made anew
        MessageResend = 5000, // chat message resend interval
        ArchiveWait = 30000, // log archiver run
        SocketRetirement = 5500, // a replaced socket object serves this long, then is deleted
        FileSendStep = 1, // a message queued on an idle file-server connection
        FileReceiveTimeout = 5000, // silence after a send on a file-server connection
        FileServerConnectWait = 20000, // connecting to the file server when a log-in goes out
        FileConnectTimer = 5000, // a transfer's wait for the next answer or chunk
        FileOnlineTimer = 15000, // an online transfer's wait for the peer
        DirectLinkStartDelay = 1000, // the sending side's delay before its direct-link attempt
        DirectLinkConnectWait = 5000, // one outgoing direct-link connect attempt
        DirectLinkVerifyWait = 5000, // the peer's greeting on a new direct link
        DirectLinkDrainWait = 5000, // the server link stays readable this long after the switch
        PooledReceiveTimeout = 12000, // pooled transfer stack: silence on a server link or direct link
        PooledHeartbeat = 2000, // pooled transfer stack: an idle link's heartbeat
        PooledWriteWait = 20000, // pooled transfer stack: a frame on the direct link goes out
        TransferProgressTick = 1000, // pooled transfer stack: progress report while transferring
        TransferPoolQuitWait = 5000, // the transfer manager's wait for its workers at quit
        CallInviteResend = 1000, // a call invitation is resent while unanswered
        CallHangupResend = 500, // a hang-up is resent until acknowledged
        CallTimeout = 50000, // a ringing outgoing call nobody answers is hung up
        RelayWait = 30000, // connection to the remote-desktop relay, then its answer
        ProcessWait = 30000, // an outside helper program's start, then its end
        VncConnectDelay = 2000, // a freshly started remote-control server before it connects out
        CallSilencePacket = 1000, // one empty G.729A packet per this much full silence in a call
        LogRateWindow = 60000, // the log writes at most 10 warnings of one command in this window
        DirectoryRetryWait = 1000, // a directory query that brought no answer is asked again after this, 2 and 4 times it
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
