/*
 * Shows a one-line progress bar on stderr only when stderr is a terminal. Start and Step redraw it
 * in place, and Finish erases a shown bar and zeroes the total so later Steps do nothing until the
 * next Start.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar() : m_bTerminal(isatty(STDERR_FILENO) != 0) {}

void ProgressBar::Start(const std::string& what, int total) {
    m_what = what;
    m_nTotal = total;
    m_nDone = 0;
    if (m_nTotal > 0) Draw();
}

void ProgressBar::Step() {
    if (m_nTotal <= 0) return;
    m_nDone = std::min(m_nDone + 1, m_nTotal);
    Draw();
}

void ProgressBar::Finish() {
    if (!m_bShown) return;
    std::cerr << "\r\033[K" << std::flush;
    m_bShown = false;
    m_nTotal = 0;
}

void ProgressBar::Draw() {
    if (!m_bTerminal) return;
    // With 3 of 10 steps done: 3·30/10 = 9 marks and 21 dots.
    const int filled = m_nDone * kBarWidth / m_nTotal;
    std::cerr << "\r\033[Kkvtdiag: " << m_what << " [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(kBarWidth - filled), '.') << "] " << m_nDone << "/" << m_nTotal
              << std::flush;
    m_bShown = true;
}
