// The configuration reader's limits, tried at their edges: a file of at most max_bytes and
// nesting of at most max_depth are read; one byte or one level more is refused, said, and
// the file kept aside, the program running on the defaults.
#include <gtest/gtest.h>

#include "storage/config_file.h"
#include "storage/storage_folder.h"
#include "support/shared_snapshot.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using testing::shared_snapshot;
using testing::StorageFolder;

// {"zeta": <levels - 1 arrays, one inside the other>}: the object is the first level.
QByteArray nested(int levels) {
    return "{\"zeta\": " + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
}

// {"zeta": "xx…x"} of exactly bytes bytes.
QByteArray of_size(qint64 bytes) {
    const QByteArray frame = R"({"zeta": ""})";
    return QByteArray(frame).insert(10, QByteArray(bytes - frame.size(), 'x'));
}

TEST(ConfigLimits, AtTheLimitReadAndOneBeyondRefused) {
    const struct {
        const char* name;
        QByteArray file;
        const char* refusal;  // in the console's line; empty: read
    } cases[] = {
        {"64 levels", nested(ConfigFile::max_depth), ""},
        {"65 levels", nested(ConfigFile::max_depth + 1), "вложеност над 64 нива"},
        {"8 MiB exactly", of_size(ConfigFile::max_bytes), ""},
        {"8 MiB and a byte", of_size(ConfigFile::max_bytes + 1), "е по-голям от 8 MB"},
    };
    static_assert(ConfigFile::max_depth == 64 && ConfigFile::max_bytes == 8 * 1024 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder folder;
        StorageFolder::write(QStringLiteral("data/config.json"), c.file);
        AppState state;
        testing::VirtualTime time;
        ConfigFile config(state, time, time);
        ::testing::internal::CaptureStdout();
        config.load_config();
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (*c.refusal) {
            EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
            EXPECT_FALSE(shared_snapshot(state).config.json().contains("zeta"));
            EXPECT_EQ(
                StorageFolder::data_files().filter(QStringLiteral("config_unreadable_")).size(), 1);
        } else {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(shared_snapshot(state).config.json().contains("zeta"));
            EXPECT_EQ(StorageFolder::data_files(), QStringList{QStringLiteral("config.json")});
        }
    }
}

}  // namespace
}  // namespace vedrikon
