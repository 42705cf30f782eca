#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable QString values in failure messages.
static inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vedrikon::testing {

// A fresh working folder with its data folder, made the current directory for the test
// (the stores use paths relative to it, as the program does).
class StorageFolder {
  public:
    StorageFolder() : previous_(QDir::currentPath()) {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        QDir::setCurrent(dir_.path());
    }
    ~StorageFolder() { QDir::setCurrent(previous_); }

    QString path(const QString& relative) const { return dir_.filePath(relative); }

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
    // Names in the data folder, sorted.
    static QStringList data_files() {
        return QDir(QStringLiteral("data"))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

  private:
    QString previous_;
    QTemporaryDir dir_;
};

}  // namespace vedrikon::testing
