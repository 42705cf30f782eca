/*
 * Writes console lines as UTF-8, each with its line break in a single fwrite, and flushes before
 * another line may start.
 */
#include "seams/console.h"

#include <cstdio>
#include <mutex>

namespace vedrikon {
namespace {

// Shared by both streams, since they may end at the same terminal.
std::mutex console_mutex;

void write_line(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(console_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void console_out(const QString& line) {
    write_line(stdout, line);
}
void console_err(const QString& line) {
    write_line(stderr, line);
}

}  // namespace vedrikon
