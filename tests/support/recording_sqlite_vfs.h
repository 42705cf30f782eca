#pragma once

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

namespace vedrikon::testing {

// Stands between SQLite and the platform's own file layer (the system's calls on Linux,
// Win32's on Windows) for the lifetime of the object, as the layer every connection opened
// meanwhile uses, and records what each connection asks of its files: every truncation, flush
// and deletion, each as "<call> <file name>" ("truncate x.db-journal 0", "sync x.db-journal",
// "delete x.db-journal"), in order. Everything goes on to the platform's layer unchanged.
class RecordingSqliteVfs {
  public:
    RecordingSqliteVfs();
    ~RecordingSqliteVfs();
    RecordingSqliteVfs(const RecordingSqliteVfs&) = delete;
    RecordingSqliteVfs& operator=(const RecordingSqliteVfs&) = delete;

    std::vector<std::string> calls() const;

    // Used by the layer's functions.
    void record(std::string call);
    sqlite3_vfs* real() const { return real_; }

  private:
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_{};
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace vedrikon::testing
