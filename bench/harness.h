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
    // Host lists served over HTTP with gzip: connect and refresh (the main thread's stall at the largest),
    // the search keystroke in the window, and the resident size with only the proxy manager connected.
    QList<int> connectHosts{ 10000, 50000 };
    QList<int> searchHosts{ 10000, 50000 };
    QList<int> memoryHosts{ 50000, 100000 };
    // The proxy manager of connect, refresh and start-up answers at once instead of taking a 2.15
    // server's time: the floors are then the platform's cost alone.
    bool instantServer = false;
};

// One line of the table. A floor row compares the figure with the same work done by the bare platform
// (goal: ratio at most `limit`); a target row compares it with a fixed budget (goal: below it); a
// floor-plus row compares it with the floor measured in the run plus a fixed `margin` (goal: below both).
struct Result
{
    enum class Kind
    {
        Floor,
        Target,
        FloorPlus,
    };

    QString workload;
    QString size;
    double figure = 0;
    QString unit; // "ms" or "MB"
    Kind kind = Kind::Target;
    double reference = 0;
    double limit = 1.0;
    double margin = 0; // FloorPlus: what may come on top of the floor
    bool valid = true; // false when the workload did not produce its result
    QString problem;
    // The application's own error when it could not do the work (a list over its answer cap, say): a
    // result of the run, printed as such, not a fault of the harness.
    QString failed;
    // Set when the row does not apply to this build (the feature it times is missing): no figure.
    QString notApplicable;

    bool measured() const { return valid && failed.isEmpty() && notApplicable.isEmpty(); }
    double budget() const { return kind == Kind::FloorPlus ? reference + margin : reference; }
    double ratio() const { return budget() > 0 ? figure / budget() : 0; }
    bool met() const { return measured() && (kind == Kind::Floor ? ratio() <= limit : figure < budget()); }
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
