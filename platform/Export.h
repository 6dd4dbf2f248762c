// What the shared library shows a host. It is built with hidden visibility, so only the
// classes and functions marked here are exported; everything else stays inside it.
#pragma once

#define KVTLL_EXPORT __attribute__((visibility("default")))
