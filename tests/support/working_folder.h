#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace vedrikon::testing {

// A temporary folder made the current directory for the life of the object, as the
// program runs in the operator's folder (its files are relative to it). Empty, or with the
// data folder the stores keep their files in.
class WorkingFolder {
  public:
    enum Contents { empty, with_data_folder };

    explicit WorkingFolder(Contents contents = empty) : previous_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        if (contents == with_data_folder) QDir().mkpath(QStringLiteral("data"));
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool is_valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

  private:
    QString previous_;
    QTemporaryDir dir_;
};

}  // namespace vedrikon::testing
