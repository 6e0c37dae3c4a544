/*
 * Times pieces of work and prints the finished figures. The timing functions run the work once
 * untimed, collect reps samples and reduce them through median, so that a single slow run barely
 * moves a figure. printTable turns the Result rows into Markdown on stdout and leaves ratio and
 * verdict to the methods of Result. Nothing is kept between calls.
 */
#include "harness.h"

#include <cstdio>

namespace norvane::bench {

double median(std::vector<double> samples)
{
    // With no samples, as when reps is 0, the indexing below would read outside the vector.
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    // Samples 1, 2, 3, 10 give middle 2 and the mean of 2 and 3, so 2.5; three samples give middle
    // 1, the central one.
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

double medianMs(int reps, const std::function<void()>& fn)
{
    fn();
    std::vector<double> samples;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        samples.push_back(elapsedMs(timer));
    }
    return median(samples);
}

std::pair<double, double> pairedMedianMs(int reps, const std::function<void()>& floor,
                                         const std::function<void()>& subject)
{
    floor();
    subject();
    std::vector<double> floors, subjects;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer timer;
        timer.start();
        floor();
        floors.push_back(elapsedMs(timer));
        // The restart keeps the floor's run and the storing of its sample out of the subject's
        // time.
        timer.start();
        subject();
        subjects.push_back(elapsedMs(timer));
    }
    return { median(floors), median(subjects) };
}

std::pair<double, double> pairedMedianOfMs(int reps, const std::function<double()>& floor,
                                           const std::function<double()>& subject)
{
    floor();
    subject();
    std::vector<double> floors, subjects;
    for (int i = 0; i < reps; ++i) {
        floors.push_back(floor());
        subjects.push_back(subject());
    }
    return { median(floors), median(subjects) };
}

namespace {

QString number(double value)
{
    // 9.5 prints as 9.50, 12.34 as 12.3.
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

} // namespace

void printTable(const QList<Result>& results)
{
    std::printf("| Workload | Size | Figure | Floor or target | Ratio | Goal | Met |\n");
    std::printf("|---|---|---:|---:|---:|---:|---|\n");
    for (const Result& r : results) {
        const bool measured = r.measured();
        const QString figure = !r.notApplicable.isEmpty() ? QStringLiteral("n/a")
            : measured                                    ? number(r.figure) + u' ' + r.unit
                                                          : QStringLiteral("—");
        // A floor is measured in the run: without the run's figure it is not known either.
        const bool floorKnown = r.kind == Result::Kind::Target || (r.valid && r.notApplicable.isEmpty());
        QString reference = r.kind == Result::Kind::Target ? QStringLiteral("target ") : QStringLiteral("floor ");
        reference += floorKnown ? number(r.reference) + u' ' + r.unit : QStringLiteral("—");
        if (r.kind == Result::Kind::FloorPlus && floorKnown)
            reference += QStringLiteral(" + ") + number(r.margin) + u' ' + r.unit;
        // A floor-plus row is divided by floor and margin together: a figure of 30 against 20 + 20
        // prints 0.75x.
        const QString ratio = measured ? QString::number(r.ratio(), 'f', 2) + u'x' : QStringLiteral("—");
        const QString goal = r.kind == Result::Kind::Floor
            ? QStringLiteral("≤ ") + QString::number(r.limit, 'f', 2) + u'x'
            : QStringLiteral("< 1.00x");
        QString met;
        // The order matters: an invalid row states its problem whatever else is set, and met()
        // decides only once a figure exists.
        if (!r.valid)
            met = QStringLiteral("not run: ") + r.problem;
        else if (!r.notApplicable.isEmpty())
            met = QStringLiteral("n/a: ") + r.notApplicable;
        else if (!r.failed.isEmpty())
            met = QStringLiteral("**failed**: ") + r.failed;
        else
            met = r.met() ? QStringLiteral("yes") : QStringLiteral("**no**");
        // The temporary byte arrays live until the end of the full statement, so the pointers stay
        // valid throughout printf.
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.workload.toUtf8().constData(),
                    r.size.toUtf8().constData(), figure.toUtf8().constData(), reference.toUtf8().constData(),
                    ratio.toUtf8().constData(), goal.toUtf8().constData(), met.toUtf8().constData());
    }
    std::fflush(stdout);
}

} // namespace norvane::bench
