#pragma once

#include <QObject>

// What the web engine frees once no page is shown any more: a moment after the last web window
// is gone (its page's teardown ends after the window), the freed heap goes back to the system
// (malloc_trim), so that a program that showed one page does not carry it on.
class WebEngineMemory : public QObject
{
    Q_OBJECT

public:
    // Nominal wait after the last window is gone (scaled as the library's timers are).
    static constexpr int SettleMs = 10000;

    explicit WebEngineMemory(QObject *parent = nullptr);

    void windowOpened();
    void windowClosed();
    int openWindows() const { return m_windows; }

private:
    int m_windows = 0;
    int m_closings = 0;
};
