#pragma once

// Message types of one-to-one and circle chat, shared by the chat controllers of both interfaces,
// the circle controllers and the history import.
struct ChatMsgType
{
    enum Value {
        Text = 0,
        Voice = 1,
        Picture = 2,
        File = 3,
        Location = 5,
        // A business card sent into a circle.
        CircleCard = 6,
        Shake = 7,
        // A peer fetched an offline file the user sent; also the local notice of a switched transfer.
        DownloadedNotice = 8,
        RemoteControl = 9,
        ExchangeCard = 10,
        CallRecord = 11,
        FileControl = 31,
        Card = 255,
        // A business card in the server-side history of older clients.
        LegacyCard = -1,
    };
};
