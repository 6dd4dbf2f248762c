// A progress bar on stderr while a page reports its steps: "kvtdiag: <what> [#####.....] 5/10",
// redrawn in place and cleared when the work ends. Only when stderr is a terminal (never
// for scripts and tests, whose stderr is a file or pipe).
//
//   ProgressBar bar;
//   bar.Start("DTC groups", 4); bar.Step(); ... bar.Finish();
#pragma once

#include <string>

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar() { Finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // A new stretch of work of total steps (nothing is shown for 0 or less).
    void Start(const std::string& what, int total);
    // One step done; steps beyond the total keep the bar full.
    void Step();
    // Clears the bar's line.
    void Finish();

private:
    void Draw();

    bool m_bTerminal;
    bool m_bShown = false;
    std::string m_what;
    int m_nTotal = 0;
    int m_nDone = 0;
};
