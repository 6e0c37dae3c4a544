/*
 * Times the application from launch to its first painted window, over demo data in a throwaway
 * home folder. The settings are written before the first run; all runs then share that home and
 * one stamp file, whose path the preloaded probe gets through the environment. A run that fails
 * ends the loop and marks the result invalid.
 */
#include "childenv.h"
#include "fixtures.h"
#include "workloads.h"

#include <QSettings>
#include <QTemporaryDir>

namespace norvane::bench {

void writeStartupSettings(const QString& home, const Sizes& sizes)
{
    childEnvironment(home); // makes the settings folder
    // Destroying this object at the end of the function writes the values out, so the file is
    // complete before a child starts.
    QSettings settings(settingsFile(home), QSettings::IniFormat);
    settings.setValue(QStringLiteral("demoHosts"), demoHosts(sizes.startupHosts));
    settings.setValue(QStringLiteral("demoDNSRecords"), demoDNSRecords(sizes.startupRecords));
}

QList<Result> startupWorkload(const Sizes& sizes)
{
    Result result;
    result.workload = QStringLiteral("Start-up to first painted main window (offscreen)");
    result.size = sizeText(sizes.startupHosts, "demo hosts") + QStringLiteral(", ")
        + sizeText(sizes.startupRecords, "demo DNS records");
    result.unit = QStringLiteral("ms");
    result.reference = 400;

    QTemporaryDir home;
    QProcessEnvironment env = childEnvironment(home.path());
    writeStartupSettings(home.path(), sizes);
    const QString stampFile = home.filePath(QStringLiteral("first-paint"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NORVANE_FIRSTPAINT_PROBE));
    env.insert(QStringLiteral("NORVANE_FIRSTPAINT_OUT"), stampFile);

    std::vector<double> samples;
    // Makes up to reps + 1 runs: with reps at 5, six runs give five samples.
    for (int i = 0; i <= sizes.reps && result.valid; ++i) {
        const std::optional<double> ms = runUntilPainted(env, stampFile);
        if (!ms) {
            result.valid = false;
            result.problem = QStringLiteral("the application did not paint a window");
            break;
        }
        if (i > 0) // the first run only warms the file cache
            samples.push_back(*ms);
    }
    result.figure = median(samples);
    return { result };
}

} // namespace norvane::bench
