#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// After a Qt header, which says which system this is.
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vedrikon::testing {

// Makes file permissions bind the calling thread even when the tests run as root (as CI
// does): drops the capabilities that override them from this thread's effective set for
// the lifetime of the object. Other threads and the permitted set are untouched, so the
// destructor can take them back.
// Elsewhere (Windows: a read-only folder attribute refuses nothing) it does nothing, and
// permissions_bind() tells the tests that need it to skip.
class Unprivileged {
  public:
#ifdef Q_OS_LINUX
    Unprivileged() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~Unprivileged() {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }
#else
    Unprivileged() {}  // user-provided: a guard object, not an unused variable
#endif
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Whether a read-only folder now refuses this thread's writes.
    static bool permissions_bind() {
        QTemporaryDir dir;
        if (!dir.isValid()) return false;
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(QDir(dir.path()).filePath(QStringLiteral("probe")));
        const bool refused = !probe.open(QIODevice::WriteOnly);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return refused;
    }

#ifdef Q_OS_LINUX
  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool dropped_ = false;
#endif
};

}  // namespace vedrikon::testing
