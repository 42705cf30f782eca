/*
 * Registers a SQLite VFS that notes truncations, syncs and deletions and forwards each call to the
 * VFS that was the default before. The constructor makes it the new default, and pAppData leads
 * from SQLite's callbacks back to the RecordingSqliteVfs. Opening a file fills a RecordedFile,
 * through which the per-file functions find the platform's file and the shared call list. The
 * object has to outlive the connections that use it, since they keep pointers into it.
 */
#include "support/recording_sqlite_vfs.h"

#include <cstring>

namespace vedrikon::testing {
namespace {

// A file as the recording layer hands it to SQLite: its own methods, then the platform's
// file, which SQLite allocates right behind it.
struct RecordedFile {
    // Must stay the first member: SQLite knows only a sqlite3_file pointer, which `of` casts back
    // to the whole record.
    sqlite3_file base;
    sqlite3_file* real;
    RecordingSqliteVfs* owner;
    std::string name;
};

RecordedFile& of(sqlite3_file* file) {
    return *reinterpret_cast<RecordedFile*>(file);
}
sqlite3_file* real_of(sqlite3_file* file) {
    return of(file).real;
}
RecordingSqliteVfs& owner_of(sqlite3_vfs* vfs) {
    return *static_cast<RecordingSqliteVfs*>(vfs->pAppData);
}

// Cuts at the last slash of either kind, so "/tmp/a/x.db-journal" gives "x.db-journal". SQLite
// passes a null name for some temporary files, which becomes an empty text.
std::string base_name(const char* path) {
    const std::string whole = path ? path : "";
    const std::size_t slash = whole.find_last_of("/\\");
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

int close_file(sqlite3_file* file) {
    const int result = real_of(file)->pMethods->xClose(real_of(file));
    // SQLite frees the record as raw memory, so the string built in open_file is destroyed by
    // hand, whatever the platform's close returned.
    of(file).name.~basic_string();
    return result;
}
int read_file(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    return real_of(file)->pMethods->xRead(real_of(file), into, amount, offset);
}
int write_file(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
    return real_of(file)->pMethods->xWrite(real_of(file), from, amount, offset);
}
int truncate_file(sqlite3_file* file, sqlite3_int64 size) {
    // Recorded before the call is made, so a truncation that then fails is in the list too.
    of(file).owner->record("truncate " + of(file).name + ' ' + std::to_string(size));
    return real_of(file)->pMethods->xTruncate(real_of(file), size);
}
int sync_file(sqlite3_file* file, int flags) {
    of(file).owner->record("sync " + of(file).name);
    return real_of(file)->pMethods->xSync(real_of(file), flags);
}
int file_size(sqlite3_file* file, sqlite3_int64* size) {
    return real_of(file)->pMethods->xFileSize(real_of(file), size);
}
int lock_file(sqlite3_file* file, int level) {
    return real_of(file)->pMethods->xLock(real_of(file), level);
}
int unlock_file(sqlite3_file* file, int level) {
    return real_of(file)->pMethods->xUnlock(real_of(file), level);
}
int check_reserved(sqlite3_file* file, int* reserved) {
    return real_of(file)->pMethods->xCheckReservedLock(real_of(file), reserved);
}
int file_control(sqlite3_file* file, int op, void* argument) {
    return real_of(file)->pMethods->xFileControl(real_of(file), op, argument);
}
int sector_size(sqlite3_file* file) {
    return real_of(file)->pMethods->xSectorSize(real_of(file));
}
// SQLite can leave out syncs depending on these flags, so passing on the platform's own answer
// keeps the recorded syncs true to it.
int device_characteristics(sqlite3_file* file) {
    return real_of(file)->pMethods->xDeviceCharacteristics(real_of(file));
}

// Version 1: no shared memory (no write-ahead log) and no memory mapping, which SQLite then
// does without.
const sqlite3_io_methods recorded_methods = {
    1,
    close_file,
    read_file,
    write_file,
    truncate_file,
    sync_file,
    file_size,
    lock_file,
    unlock_file,
    check_reserved,
    file_control,
    sector_size,
    device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int open_file(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    RecordingSqliteVfs& owner = owner_of(vfs);
    RecordedFile& recorded = of(file);
    // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
    // record is complete.
    recorded.base.pMethods = nullptr;
    // The constructor's szOsFile reserves this room: one RecordedFile, then the platform's own
    // size.
    recorded.real = reinterpret_cast<sqlite3_file*>(&recorded + 1);
    recorded.owner = &owner;
    const int result = owner.real()->xOpen(owner.real(), name, recorded.real, flags, out_flags);
    // Tests pMethods and not `result`: a platform open that failed but set its methods still needs
    // its close, which then comes through close_file.
    if (recorded.real->pMethods == nullptr) return result;
    // SQLite hands over raw memory, so the string has to be constructed in place before anything
    // can use it.
    new (&recorded.name) std::string(base_name(name));
    recorded.base.pMethods = &recorded_methods;
    return result;
}
int delete_file(sqlite3_vfs* vfs, const char* name, int sync_folder) {
    owner_of(vfs).record("delete " + base_name(name));
    return owner_of(vfs).real()->xDelete(owner_of(vfs).real(), name, sync_folder);
}
int access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return owner_of(vfs).real()->xAccess(owner_of(vfs).real(), name, flags, result);
}
int full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return owner_of(vfs).real()->xFullPathname(owner_of(vfs).real(), name, size, out);
}
int randomness(sqlite3_vfs* vfs, int size, char* out) {
    return owner_of(vfs).real()->xRandomness(owner_of(vfs).real(), size, out);
}
int sleep(sqlite3_vfs* vfs, int microseconds) {
    return owner_of(vfs).real()->xSleep(owner_of(vfs).real(), microseconds);
}
int current_time(sqlite3_vfs* vfs, double* now) {
    return owner_of(vfs).real()->xCurrentTime(owner_of(vfs).real(), now);
}
int last_error(sqlite3_vfs* vfs, int size, char* out) {
    return owner_of(vfs).real()->xGetLastError(owner_of(vfs).real(), size, out);
}

}  // namespace

// The default VFS is looked up before this one is registered; afterwards the lookup would find
// this object, and its calls would forward to themselves.
RecordingSqliteVfs::RecordingSqliteVfs() : real_(sqlite3_vfs_find(nullptr)) {
    vfs_.iVersion = 1;
    vfs_.szOsFile = static_cast<int>(sizeof(RecordedFile)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "vedrikon-recording";
    vfs_.pAppData = this;
    vfs_.xOpen = open_file;
    vfs_.xDelete = delete_file;
    vfs_.xAccess = access;
    vfs_.xFullPathname = full_pathname;
    vfs_.xRandomness = randomness;
    vfs_.xSleep = sleep;
    vfs_.xCurrentTime = current_time;
    vfs_.xGetLastError = last_error;
    sqlite3_vfs_register(&vfs_, 1);
}

RecordingSqliteVfs::~RecordingSqliteVfs() {
    sqlite3_vfs_unregister(&vfs_);
}

// Returns a copy made under the lock, so the caller can go through it while connections keep
// recording.
std::vector<std::string> RecordingSqliteVfs::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingSqliteVfs::record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

}  // namespace vedrikon::testing
