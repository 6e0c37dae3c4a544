#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

namespace norvane::bench {

// Sizes of the workloads and how often each is repeated.
struct Sizes
{
    int hosts = 10000;
    int records = 50000;
    int startupHosts = 10000;
    int startupRecords = 10000;
    int reps = 15;
};

// One line of the table. A floor row compares the figure with the same work done by the bare platform
// (goal: ratio at most `limit`); a target row compares it with a fixed budget (goal: below it).
struct Result
{
    enum class Kind
    {
        Floor,
        Target,
    };

    QString workload;
    QString size;
    double figure = 0;
    QString unit; // "ms" or "MB"
    Kind kind = Kind::Target;
    double reference = 0;
    double limit = 1.0;
    bool valid = true; // false when the workload did not produce its result
    QString problem;

    double ratio() const { return reference > 0 ? figure / reference : 0; }
    bool met() const { return valid && (kind == Kind::Floor ? ratio() <= limit : figure < reference); }
};

// Prints the results as one Markdown table.
void printTable(const QList<Result>& results);

// Median of the given samples.
double median(std::vector<double> samples);

inline double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs fn reps times (after one untimed warm-up run) and returns the median in milliseconds.
double medianMs(int reps, const std::function<void()>& fn);

// Runs floor and subject alternately, so that drift of the machine hits both alike; medians in ms.
std::pair<double, double> pairedMedianMs(int reps, const std::function<void()>& floor,
                                         const std::function<void()>& subject);

// As pairedMedianMs, for work that times only its own part (set-up and tear-down left out): each
// function returns the milliseconds it measured.
std::pair<double, double> pairedMedianOfMs(int reps, const std::function<double()>& floor,
                                           const std::function<double()>& subject);

} // namespace norvane::bench
