// How the pages read their CSV logs back: every log begins with the same header rows,
// and no title or value row the pages write is longer than these capacities.
#pragma once

constexpr int kLogHeaderRows = 8;
constexpr int kLogTitleCapacity = 1024;
constexpr int kLogLineCapacity = 4096;
