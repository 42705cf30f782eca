#include "model/roster.h"

#include <map>

namespace vedrikon {
namespace {

struct RosterEntry {
    const char* name;
    int block;
};

const std::map<int, RosterEntry>& roster() {
    static const std::map<int, RosterEntry> entries{
        {13, {"Старт (13)", 20}}, {1, {"Device 1", 4}},  {2, {"Device 2", 5}},
        {3, {"Device 3", 6}},     {4, {"Device 4", 8}},  {5, {"Device 5", 9}},
        {14, {"МФ14", 21}},       {6, {"Device 6", 10}}, {7, {"Device 7", 12}},
        {8, {"Device 8", 13}},    {9, {"Device 9", 14}}, {10, {"Device 10", 16}},
        {15, {"Финал (15)", 22}},
    };
    return entries;
}

}  // namespace

bool is_roster_device(int device_id) {
    return roster().contains(device_id);
}

QString get_device_name(int device_id) {
    const auto it = roster().find(device_id);
    if (it == roster().end()) return QStringLiteral("Device %1").arg(device_id);
    return QString::fromUtf8(it->second.name);
}

int get_device_block(int device_id) {
    const auto it = roster().find(device_id);
    return it == roster().end() ? 0 : it->second.block;
}

}  // namespace vedrikon
