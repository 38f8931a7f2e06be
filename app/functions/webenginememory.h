#pragma once

#include <QObject>

// What the web engine keeps of its pages once none is shown any more: the freed heap, and the
// pages of its library's code and constants read in for the pages (Qt WebEngine's browser side
// stays in the process as long as it runs). Given back a moment after the last web window is
// gone, so that a program that showed one page does not carry it on: freed memory goes back to
// the system (malloc_trim), and the library's read-only mappings are let go of: one the program
// never wrote is dropped (MADV_DONTNEED: its pages are the file's, read in again when used, those
// a web engine helper process maps too among them), one it wrote (relocated data) only paged out
// (MADV_PAGEOUT, which leaves alone what another process maps too and writes changed pages to
// swap instead of dropping them).
class WebEngineMemory : public QObject
{
    Q_OBJECT

public:
    // The first release after the last window is gone, and the pause between the later ones
    // (nominal: scaled as the library's timers are).
    static constexpr int SettleMs = 10000;
    static constexpr int Passes = 6;

    explicit WebEngineMemory(QObject *parent = nullptr);

    void windowOpened();
    void windowClosed();
    int openWindows() const { return m_windows; }

    // Gives back now; the library's pages only where the system pages out on request.
    static void release();

private:
    int m_windows = 0;
    int m_closings = 0;
};
