/*
 * Renders a Plot to SVG or PNG bytes with Cairo. DrawPlot sizes the image from the series count
 * and makes a surface: for SVG it streams straight into the byte string, for PNG it is an
 * in-memory image encoded afterwards. Draw paints the background, stacks one DrawPanel per series
 * and writes the shared time axis's ends and title. DrawPanel frames the panel, prints its title
 * and range, records those labels in PlotLabels and hands the curve to DrawSeries. Cairo errors
 * come back as the returned text rather than as exceptions.
 */
#include "Plot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "Text.h"

namespace {

// Layout in Cairo user units: with two series the image is 10 + 2·140 + 45 = 335 high, and every
// frame is 900 − 70 − 20 = 810 wide.
constexpr double kImageWidth = 900.0;
constexpr double kPanelHeight = 140.0;
constexpr double kLeft = 70.0, kRight = 20.0, kTop = 10.0, kBottom = 45.0;
constexpr double kTitleSpace = 18.0;   // above each panel's frame

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// %g keeps axis labels short: 4500 prints as "4500", 0.5 as "0.5", 1234567 as "1.23457e+06".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// With alignRight the text's advance is subtracted so the text ends at x; the range labels left of
// the frame and the time axis's right end use this.
void Text(cairo_t* cr, double x, double y, const std::string& text, bool alignRight = false) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, alignRight ? x - extents.x_advance : x, y);
    cairo_show_text(cr, text.c_str());
}

struct Frame {
    double x, y, width, height;
};

// The series' path in its frame: a stroke through the values, broken at gaps.
void DrawSeries(cairo_t* cr, const Plot& plot, const PlotSeries& series, const Frame& frame) {
    // span never reaches zero, so when start equals end a time equal to start lands on the frame's
    // left edge. A series with high <= low gets a range of 1 above low. Values are clamped into
    // the range, so outliers sit on the frame's edge. For example, with low 0 and high 4500, the
    // value 2250 lands halfway up.
    const double span = std::max(plot.end - plot.start, 1e-9);
    const double range = series.high > series.low ? series.high - series.low : 1.0;
    const auto x = [&](size_t i) { return frame.x + (series.times[i] - plot.start) / span * frame.width; };
    const auto y = [&](double v) {
        return frame.y + frame.height - (std::clamp(v, series.low, series.low + range) - series.low) / range * frame.height;
    };
    // Each segment a path of its own, so that every point stays one (Cairo would merge the
    // points of a straight run); a point between gaps is a dot.
    const auto has = [&](size_t i) { return i < series.values.size() && series.values[i].has_value(); };
    // Trace for values {1, 2, none, 3}: i=0 adds nothing because its neighbour will, i=1 adds the
    // segment 1→2, i=2 is skipped, and i=3, with no neighbours, gets a zero-length segment that
    // the round cap shows as a dot.
    for (size_t i = 0; i < series.values.size(); ++i) {
        if (!has(i)) continue;
        if (i > 0 && has(i - 1)) {
            cairo_move_to(cr, x(i - 1), y(*series.values[i - 1]));
            cairo_line_to(cr, x(i), y(*series.values[i]));
        } else if (!has(i + 1)) {
            cairo_move_to(cr, x(i), y(*series.values[i]));
            cairo_line_to(cr, x(i), y(*series.values[i]));
        }
    }
    // A single stroke follows all the segments, so this colour, width and cap apply to the whole
    // path built above.
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// The high label sits near the frame's top and the low label on its bottom edge. The text pushed
// to labels is the same text that is drawn.
void DrawPanel(cairo_t* cr, const Plot& plot, const PlotSeries& series, const Frame& frame, PlotLabels& labels) {
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, frame.x, frame.y - 5, series.title);
    Text(cr, frame.x - 5, frame.y + 10, Number(series.high), true);
    Text(cr, frame.x - 5, frame.y + frame.height, Number(series.low), true);
    labels.panels.push_back(series.title + ": " + Number(series.low) + " to " + Number(series.high));
    DrawSeries(cr, plot, series, frame);
}

// Each panel starts kPanelHeight below the last, its frame leaving kTitleSpace above for the title
// and 8 below. After the loop, top is the last panel's bottom, where the time axis ends go; the
// time title sits 12 above the image's bottom.
void Draw(cairo_t* cr, const Plot& plot, double height, PlotLabels& labels) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    const double frameWidth = kImageWidth - kLeft - kRight;
    double top = kTop;
    for (const PlotSeries& series : plot.series) {
        // Frame height is 140 − 18 − 8 = 114.
        DrawPanel(cr, plot, series, {kLeft, top + kTitleSpace, frameWidth, kPanelHeight - kTitleSpace - 8}, labels);
        top += kPanelHeight;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, kLeft, top + 5, Number(plot.start));
    Text(cr, kImageWidth - kRight, top + 5, Number(plot.end), true);
    Text(cr, kLeft + frameWidth / 2 - 60, height - 12, plot.timeTitle);
    labels.time = plot.timeTitle + ": " + Number(plot.start) + " to " + Number(plot.end);
}

// Cairo write callback: appends each chunk to the std::string passed as the closure and never
// reports an error.
cairo_status_t Append(void* pBytes, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(pBytes)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string SurfaceProblem(cairo_surface_t* surface) {
    const cairo_status_t status = cairo_surface_status(surface);
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
}

}  // namespace

std::optional<PlotFormat> PlotFormatOf(const std::string& path) {
    const std::string name = AsciiLower(path);
    if (EndsWith(name, ".svg")) return PlotFormat::Svg;
    if (EndsWith(name, ".png")) return PlotFormat::Png;
    return std::nullopt;
}

// Both outputs are reset first so nothing from an earlier call survives.
std::string DrawPlot(const Plot& plot, PlotFormat format, std::string& bytes, PlotLabels& labels) {
    bytes.clear();
    labels = PlotLabels();
    const double height = kTop + kPanelHeight * static_cast<double>(plot.series.size()) + kBottom;
    std::string problem;
    {
        const bool svg = format == PlotFormat::Svg;
        // The unique_ptr destroys the surface when the block ends, on every path. A failed
        // creation shows up in the surface's status, which SurfaceProblem checks, rather than as a
        // null pointer.
        const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            svg ? cairo_svg_surface_create_for_stream(&Append, &bytes, kImageWidth, height)
                : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kImageWidth), static_cast<int>(height)),
            &cairo_surface_destroy);
        problem = SurfaceProblem(surface.get());
        if (problem.empty()) {
            cairo_t* cr = cairo_create(surface.get());
            Draw(cr, plot, height, labels);
            const cairo_status_t drawn = cairo_status(cr);
            cairo_destroy(cr);
            if (drawn != CAIRO_STATUS_SUCCESS) problem = cairo_status_to_string(drawn);
        }
        // PNG is encoded only after drawing succeeded; an SVG surface has been writing into bytes
        // as it draws.
        if (problem.empty() && !svg) {
            const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), &Append, &bytes);
            if (written != CAIRO_STATUS_SUCCESS) problem = cairo_status_to_string(written);
        }
        // Finishing flushes what the SVG surface still holds into bytes. Its status is read again
        // so a late write error is reported when nothing failed earlier.
        cairo_surface_finish(surface.get());
        if (problem.empty()) problem = SurfaceProblem(surface.get());
    }
    // The font caches Cairo and the font library keep for the process go with the drawing:
    // a run draws once, and a leak checker would take them for leaks.
    cairo_debug_reset_static_data();
    FcFini();
    return problem;
}
