#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vedrikon::testing {

// What one simulated station went through, as far as a test can see it.
struct StationRecord {
    QString port;      // the listed name the course gives its port (COM12, СОМ7 in Cyrillic)
    QString device;    // where the station sits on the serving machine (/dev/pts/5)
    int id = 0;        // the station the course meant to put there
    QString fault;     // the demo's name of its fault: none, silent, busy, ...
    int opens = 0;     // how many times its port was opened
    int restarts = 0;  // how many times it restarted: DTR rose while the port was open
    bool unplugged = false;
    QByteArray received;                    // every byte it received, in order
    std::optional<double> clock_offset_ms;  // its clock against the computer's (ahead: +)
};

// A course of simulated stations served by another program (the station server of the
// Windows serial tests: stations on pseudo-terminals that wine lists as COM ports), read
// from the snapshot the server keeps writing. The tool reaches these stations through the
// real serial facility; this is only the stations' side of the story.
class RemoteCourse {
  public:
    // The snapshot named by VEDRIKON_COM_COURSE (a path as this program reads paths), or
    // nothing when the variable is not set.
    static std::optional<RemoteCourse> from_environment();

    // Reads the snapshot; throws std::runtime_error when it cannot be read.
    explicit RemoteCourse(QString snapshot_path);

    // Reads a snapshot taken after this call began, so that whatever the tool did before
    // is in it; throws std::runtime_error when none comes within a few seconds.
    void refresh();

    const std::vector<StationRecord>& stations() const { return stations_; }
    // The station the course meant for `id`, or nullptr.
    const StationRecord* station(int id) const;
    // Its listed port name, or an empty text.
    QString port_name(int id) const;

  private:
    // Reads the file; false when it is missing, partial or older than `not_before_ms`.
    bool read(qint64 not_before_ms);

    QString path_;
    std::vector<StationRecord> stations_;
};

}  // namespace vedrikon::testing
