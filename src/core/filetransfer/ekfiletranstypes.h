#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

// Enumerations of both transfer stacks. The pooled stack's names are aliases of the per-transfer
// stack's: the two share every number (each stack uses its own waiting value, 10 or 11).

// The side of a transfer ("loadType" on the wire).
enum EkFileTransMode {
    ModeUpload = 1, // the sending side: upload, online sender
    ModeDownload = 2, // the receiving side: download, online receiver
};

// How a transfer travels ("filetrantype"): 2 through the file server, which keeps the file; any
// other value online to a client that is signed in, 0 also allowing the direct link.
enum EkFileTransferTypes {
    TransferOnline = 0,
    TransferOffline = 2,
};

// What is transferred ("itemtype").
enum EkTransferFileTypes {
    SingleFile = 0,
    LeafFolder = 1, // a sub-folder without sub-folders of its own, inside a transferred folder
    WholeFolder = 2,
};

enum EkFileTransStatus {
    StatusNew = 0,
    StatusLoggingIn = 1,
    StatusConnecting = 2,
    StatusTransferring = 3,
    StatusFinished = 4,
    StatusCancelled = 5,
    StatusFailed = 6,
    StatusPreparing = 7,
    StatusSwitched = 8,
    StatusOnlineLoggedIn = 9,
    StatusWaiting = 10, // per-transfer stack: the receiver queued the online transfer
    StatusWaitingPeer = 11, // pooled stack: the same situation
};

enum EkFileTransResults {
    ResultNone = -1,
    ResultUploadDone = 0,
    ResultDownloadDone = 1,
    ResultUploadCancelled = 2,
    ResultDownloadCancelled = 3,
    ResultTimeout = 4,
    ResultPeerSenderCancelled = 7,
    ResultPeerReceiverCancelled = 8,
    ResultNotOnServer = 9,
    ResultUnknown = 10,
    ResultLoginRefused = 11,
    ResultUploadRefused = 12,
    ResultUploadDataRefused = 13,
    ResultDownloadRefused = 14,
    ResultNoUploadId = 16,
    ResultReadFailed = 18,
    ResultWriteOpenFailed = 19,
    ResultBadLength = 21,
    ResultNoRemoteName = 22,
    ResultWriteFailed = 23,
    ResultOnlineDone = 24,
    ResultCancelled = 25,
    ResultSwitched = 26,
    ResultNetworkDown = 27,
    ResultRenameFailed = 28,
    ResultDirectTimeout = 29,
    // An upload named by an MD5 that its file's content does not have: nothing is sent.
    ResultContentMismatch = 30,
    // A download whose file on the file server is not of the size its offer named: refused before
    // a byte is written.
    ResultSizeMismatch = 31,
    // A folder received without the entries its sender left out (changed before they were sent):
    // what came is stored, and the record does not count as received whole.
    ResultDownloadPartial = 32,
};

// The "action" member of a file-server message.
enum EkFileTransferActions {
    ActionLogin = 0,
    ActionLogout = 1,
    ActionAsk = 2,
    ActionUpload = 3,
    ActionUploadData = 4,
    ActionDownload = 5,
    ActionDownloadData = 6,
    ActionCancel = 7,
    ActionLocalError = 8, // never on the wire: a connection's own trouble, handed to its listener
    ActionOnlineConnect = 9,
    ActionOnlineTransfer = 10,
    ActionOnlineData = 11,
    ActionOnlineLogout = 12,
    ActionDirectLink = 13,
    ActionTimeoutReport = 15,
    ActionHeartbeat = 16,
};

using EkFileTransferMode = EkFileTransMode;
using EkFileTransferStatus = EkFileTransStatus;
using EkFileTransferResults = EkFileTransResults;

// Reason codes of an online log-out (action 12, "error").
enum EkOnlineLogoutReason {
    LogoutSenderCancelled = 7,
    LogoutReceiverCancelled = 8,
    LogoutComplete = 24,
    LogoutSwitched = 26,
};

inline bool isFinalStatus(int status)
{
    return status == StatusFinished || status == StatusCancelled || status == StatusFailed || status == StatusSwitched;
}

EKSDK_END_NAMESPACE
