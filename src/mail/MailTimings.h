#pragma once

// The waits of the mail dialogues and senders, in milliseconds: the program's own values by default,
// shorter in tests (a silent server must not cost a test half a minute).
struct MailTimings
{
    int replyMs = 30000;        // silence after which a server counts as not answering
    // The longest one reply may take however it comes: a server that sends a byte now and then is never
    // silent, so only this ends it. Long enough for the largest reply taken (a whole mail) on a slow line.
    int replyTotalMs = 120000;
    // The longest one look into the remote-control mailbox may take, from connecting to the last reply.
    int checkMs = 600000;
    int afterMailMs = 5000;     // the pause that ends every SMTP dialogue
    int betweenMailsMs = 2000;  // the pause after each result mail, each remote step
    int afterAddMs = 5000;      // the pause after a remote add
    int exeMs = 5000;           // the pause after a remote program start
    int minuteMs = 60000;       // one step of the remote-control countdown
};
