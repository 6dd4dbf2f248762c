// Time-series plots drawn with Cairo: one panel per series, stacked, sharing the time axis;
// each panel names its series and shows its range. A series is one stroked path broken
// where a value is missing, a point standing alone drawn as a dot. SVG or PNG by the file
// name's ending.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct PlotSeries {
    std::string title;                          // "Engine speed (rpm)"
    double low = 0.0, high = 1.0;               // the panel's value range
    std::vector<double> times;                  // ascending, within the plot's start and end
    std::vector<std::optional<double>> values;  // one per time; none where the value is missing
};

struct Plot {
    std::string timeTitle;   // "Time (s) from 10:02:03.456"
    double start = 0.0, end = 0.0;
    std::vector<PlotSeries> series;
};

// The labels a plot shows, as drawn: the panels' titles and range ends, the time axis's
// title and ends.
struct PlotLabels {
    std::vector<std::string> panels;   // "Engine speed (rpm): 0 to 4500"
    std::string time;                  // "Time (s) from 10:02:03.456: 0 to 1.2"
};

enum class PlotFormat { Svg, Png };

// The format a file name's ending (.svg, .png, any case) asks for; none for another.
std::optional<PlotFormat> PlotFormatOf(const std::string& path);
// Draws the plot into bytes (the file's contents); empty on success, else what failed.
std::string DrawPlot(const Plot& plot, PlotFormat format, std::string& bytes, PlotLabels& labels);
