/*
 * Holds the fixed station table and answers name, block and drop-down lookups from it. An ID
 * outside the table is no error: it gets a generic name, block 0 and its bare number as text. The
 * route order comes from all_devices and the ascending order from the table itself, so a change of
 * stations must be made in both.
 */
#include "model/roster.h"

#include <map>

namespace vedrikon {
namespace {

struct RosterEntry {
    const char* name;
    int block;
    const char* role = nullptr;  // the course role beside the ID in the manual drop-down
};

const std::map<int, RosterEntry>& roster() {
    // std::map sorts by key, so the order in which the entries are written here has no effect;
    // ascending_id_texts relies on that.
    static const std::map<int, RosterEntry> entries{
        {13, {"Старт (13)", 20, "Старт"}},
        {1, {"Device 1", 4}},
        {2, {"Device 2", 5}},
        {3, {"Device 3", 6}},
        {4, {"Device 4", 8}},
        {5, {"Device 5", 9}},
        {14, {"МФ14", 21, "МФ14"}},
        {6, {"Device 6", 10}},
        {7, {"Device 7", 12}},
        {8, {"Device 8", 13}},
        {9, {"Device 9", 14}},
        {10, {"Device 10", 16}},
        {15, {"Финал (15)", 22, "Финал"}},
    };
    return entries;
}

}  // namespace

bool is_roster_device(int device_id) {
    return roster().contains(device_id);
}

// A listed name need not follow the generic pattern: 14 gives "МФ14", while an unlisted 99 gives
// "Device 99".
QString get_device_name(int device_id) {
    const auto it = roster().find(device_id);
    if (it == roster().end()) return QStringLiteral("Device %1").arg(device_id);
    return QString::fromUtf8(it->second.name);
}

int get_device_block(int device_id) {
    const auto it = roster().find(device_id);
    return it == roster().end() ? 0 : it->second.block;
}

QString device_choice_text(int device_id) {
    const auto it = roster().find(device_id);
    if (it == roster().end() || it->second.role == nullptr) return QString::number(device_id);
    return QStringLiteral("%1 (%2)").arg(device_id).arg(QString::fromUtf8(it->second.role));
}

QStringList route_choice_texts() {
    QStringList texts;
    for (const int device_id : all_devices) texts << device_choice_text(device_id);
    return texts;
}

QStringList ascending_id_texts() {
    QStringList texts;
    for (const auto& [device_id, entry] : roster()) texts << QString::number(device_id);
    return texts;
}

}  // namespace vedrikon
