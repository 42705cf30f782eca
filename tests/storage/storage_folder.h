#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

#include "support/qstring_printer.h"
#include "support/working_folder.h"

namespace vedrikon::testing {

// A fresh working folder with its data folder, made the current directory for the test
// (the stores use paths relative to it, as the program does).
class StorageFolder {
  public:
    StorageFolder() { EXPECT_TRUE(folder_.is_valid()); }

    QString path(const QString& relative) const { return folder_.filePath(relative); }

    static void write(const QString& relative, const QByteArray& bytes) {
        QFile file(relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray read(const QString& relative) {
        QFile file(relative);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    // A text file as the platform reads text: CR LF taken as one line break on Windows.
    static QByteArray read_text(const QString& relative) {
        QFile file(relative);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return file.readAll();
    }
    // Names in the data folder, sorted.
    static QStringList data_files() {
        return QDir(QStringLiteral("data"))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

  private:
    WorkingFolder folder_{WorkingFolder::with_data_folder};
};

}  // namespace vedrikon::testing
