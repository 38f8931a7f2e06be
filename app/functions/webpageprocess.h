#pragma once

#include <QtGlobal>

// The process that runs a web window's page (the web engine's renderer). A page stuck in its
// script answers nothing, 刷新 included: the window ends its process, which the engine then
// reports as ended, and the next load starts a new one.
class WebPageProcess
{
public:
    // Whether pid is a renderer of the web engine started by this program (one of its descendants,
    // a QtWebEngineProcess).
    static bool isOwnRenderer(qint64 pid);
    // Ends that renderer; false, and nothing ended, for any other process.
    static bool end(qint64 pid);
};
