#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "sim/demo_course.h"

namespace vedrikon::sim {

// A command line the demo cannot run with; the message says why, in one line.
class DemoUsageError : public std::runtime_error {
  public:
    explicit DemoUsageError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

struct DemoOptions {
    bool help = false;
    bool version = false;
    CourseOptions course = CourseOptions::full();
};

// Reads the demo's arguments (without the program name):
//   --stations LIST   comma-separated IDs, or "none"      (default: the thirteen writers)
//   --fault ID:MODE   a fault for one station, repeatable (wrong-id may name the ID: wrong-id=7)
//   --port NAME=PATH  list an existing serial device or terminal under NAME, repeatable
//   --cyrillic-port   list station 14's port with Cyrillic look-alike letters (off: the
//                     demo's whole operator path then assigns all thirteen stations)
//   --in-process      the stations' cables inside the program (Windows has no other way)
//   --help, --version
// Each option also takes the form --option=VALUE. Throws DemoUsageError.
DemoOptions parse_demo_options(const QStringList& arguments);

// The --help text.
QString demo_usage(const QString& program);

}  // namespace vedrikon::sim
