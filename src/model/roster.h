#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace vedrikon {

// The thirteen writer stations, fixed in the program.
// all_devices is the route order: start, 1-5, intermediate finish, 6-10, finish.
inline constexpr std::array<int, 13> all_devices{13, 1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 15};

// The route order as shown in the information section.
inline constexpr const char* route_order_text = "13(Старт),1-5,14,6-10,15";

bool is_roster_device(int device_id);    // membership in device_names
QString get_device_name(int device_id);  // "Device {id}" outside the roster
int get_device_block(int device_id);     // 0 outside the roster

// The station drop-downs. Manual assignment offers the route order, the start and both
// finishes with their role: "13 (Старт)", "1", ..., "14 (МФ14)", ..., "15 (Финал)".
// Single sync offers the bare IDs in ascending order: "1", ..., "10", "13", "14", "15".
QString device_choice_text(int device_id);
QStringList route_choice_texts();
QStringList ascending_id_texts();

}  // namespace vedrikon
