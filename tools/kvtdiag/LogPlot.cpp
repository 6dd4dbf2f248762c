/*
 * Turns a data-list table into a Plot. PlotOfLog picks the columns (those of the keys, or every
 * column from index 2 on), ReadTimes turns each row's time into seconds from the first read, and
 * SeriesOf builds one series per column from the rows of the tables that logged it. The series'
 * range comes from the model's format for that unit, else from its own values.
 */
#include "LogPlot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Command.h"
#include "LogTable.h"
#include "Output.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"

namespace {

constexpr double kDay = 24 * 3600;

// "10:02:03.456" in seconds of the day.
std::optional<double> SecondsOf(const std::string& time) {
    int hour = 0, minute = 0, second = 0, milli = 0;
    // Expects the form TabulateLog writes: "10:02:03.456" gives 36000 + 120 + 3 + 0.456 =
    // 36123.456. The milliseconds are taken as a plain number, so they must be written with three
    // digits, as "045" is for 45 ms.
    if (std::sscanf(time.c_str(), "%d:%d:%d.%d", &hour, &minute, &second, &milli) != 4) return std::nullopt;
    return hour * 3600.0 + minute * 60.0 + second + milli / 1000.0;
}

std::optional<double> NumberOf(const std::string& cell) {
    if (cell.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(cell.c_str(), &end);
    // The whole cell must parse: "12.5" gives 12.5, while "12.5 rpm" or "---" gives no value and
    // so a gap in the plot.
    if (end != cell.c_str() + cell.size()) return std::nullopt;
    return value;
}

// The reads' times from the first, a read past midnight after the one before it.
std::vector<double> ReadTimes(const LogTable& table) {
    std::vector<double> times;
    double first = 0.0, previous = 0.0, days = 0.0;
    for (const auto& row : table.rows) {
        // Each row has at least the Time and Table cells, since ByReads pads every row to its
        // columns.
        const std::optional<double> seconds = SecondsOf(row[0]);
        if (!seconds) throw CommandFailure("the log's read at \"" + row[0] + "\" has no time stamp to plot it by");
        if (times.empty()) first = *seconds;
        else if (*seconds + days < previous) days += kDay;
        previous = *seconds + days;
        times.push_back(previous - first);
    }
    return times;
}

// The model's range of the parameter's unit, if it gives one. Every format has a graph
// range, 0 to 1 where the model gives none: the format's limits are the better range then.
std::optional<std::pair<double, double>> ModelRange(const CModelParameter* pModel, const LogColumn& column) {
    const CParameterList* pList = pModel ? pModel->GetParamList() : nullptr;
    const CParameterItem* pItem = pList ? pList->FindItem(CString::FromUtf8(column.key)) : nullptr;
    const CParameterItemFormat* pFormat = pItem ? pItem->GetFormat(CString::FromUtf8(column.unit)) : nullptr;
    if (!pFormat) return std::nullopt;
    // A format's graph range is 0 to 1 when the model gives none, so only a different pair counts
    // as given. A given range that is empty or inverted falls through to the thresholds.
    const bool givenGraphRange = pFormat->m_dGraphMin != 0.0 || pFormat->m_dGraphMax != 1.0;
    if (givenGraphRange && pFormat->m_dGraphMax > pFormat->m_dGraphMin)
        return std::make_pair(pFormat->m_dGraphMin, pFormat->m_dGraphMax);
    if (pFormat->m_bHasThreshold && pFormat->m_dThresholdMax > pFormat->m_dThresholdMin)
        return std::make_pair(pFormat->m_dThresholdMin, pFormat->m_dThresholdMax);
    return std::nullopt;
}

void SetDataRange(PlotSeries& series) {
    bool any = false;
    for (const std::optional<double>& value : series.values) {
        if (!value) continue;
        // The first value seeds both low and high; later values only widen the range.
        series.low = any ? std::min(series.low, *value) : *value;
        series.high = any ? std::max(series.high, *value) : *value;
        any = true;
    }
    // A series with no numbers gets 0 to 1. A flat series gets a margin of one either side, so a
    // constant 5 plots from 4 to 6.
    if (!any) series.low = 0.0, series.high = 1.0;
    else if (series.high == series.low) series.low -= 1.0, series.high += 1.0;
}

PlotSeries SeriesOf(const LogTable& table, size_t column, const std::vector<double>& times, const CModelParameter* pModel) {
    const LogColumn& logged = table.columns[column];
    PlotSeries series;
    series.title = logged.Title();
    for (size_t row = 0; row < table.rows.size(); ++row) {
        // Column 1 holds the read's table. Rows of tables that never logged this column are
        // skipped with no point, while a logging table's row without a number adds a gap.
        const std::string& readTable = table.rows[row][1];
        if (std::find(logged.tables.begin(), logged.tables.end(), readTable) == logged.tables.end()) continue;
        series.times.push_back(times[row]);
        series.values.push_back(NumberOf(table.rows[row][column]));
    }
    if (const auto range = ModelRange(pModel, logged)) std::tie(series.low, series.high) = *range;
    else SetDataRange(series);
    return series;
}

}  // namespace

Plot PlotOfLog(const LogTable& table, const std::vector<std::string>& keys, const CModelParameter* pModel) {
    if (!table.byReads) throw CommandFailure("not a data-list log: only the logs of the data-list pages are plotted");
    std::vector<size_t> columns;
    for (const std::string& key : keys) {
        const size_t before = columns.size();
        // The scan starts at 2 to pass over Time and Table. One key can match several columns (one
        // per unit), and all of them are plotted.
        for (size_t i = 2; i < table.columns.size(); ++i)
            if (table.columns[i].key == key) columns.push_back(i);
        if (columns.size() == before) {
            std::vector<std::string> held;
            // The message lists each key the log holds once, in column order, and the failure
            // exits with kExitUsage.
            for (size_t i = 2; i < table.columns.size(); ++i)
                if (std::find(held.begin(), held.end(), table.columns[i].key) == held.end())
                    held.push_back(table.columns[i].key);
            std::string list;
            for (const std::string& name : held) list += (list.empty() ? "" : ", ") + name;
            throw CommandFailure("the log holds no parameter " + key + " (it holds " + list + ")", std::nullopt,
                                 kExitUsage);
        }
    }
    // Without keys, every parameter column is plotted in table order.
    if (keys.empty())
        for (size_t i = 2; i < table.columns.size(); ++i) columns.push_back(i);

    Plot plot;
    // Times are computed after the keys are checked, so an unknown key is reported before a row
    // without a time stamp.
    const std::vector<double> times = ReadTimes(table);
    plot.timeTitle = "Time (s) from " + (table.rows.empty() ? std::string("the first read") : table.rows[0][0]);
    // The plot ends at the last read's time, or at 0 for a log without reads.
    plot.end = times.empty() ? 0.0 : times.back();
    for (const size_t column : columns) plot.series.push_back(SeriesOf(table, column, times, pModel));
    return plot;
}
