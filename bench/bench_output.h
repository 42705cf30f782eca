#pragma once

// Where a benchmark program leaves its figures: one flat JSON object, written to the path
// in VEDRIKON_BENCH_OUT (the runner merges them into results/latest.json). The program
// itself reads no environment; only these measuring harnesses do.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vedrikon::bench {

inline void write_figures(const QJsonObject& figures) {
    const QByteArray json = QJsonDocument(figures).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stderr);
    const QByteArray path = qgetenv("VEDRIKON_BENCH_OUT");
    if (path.isEmpty()) return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(json);
}

// Resident and peak resident memory of this process, in MiB (VmRSS / VmHWM).
inline double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
    }
    return -1.0;
}

}  // namespace vedrikon::bench
