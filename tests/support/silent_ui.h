#pragma once

#include <QString>
#include <QStringList>

#include "seams/operator_ui.h"

namespace vedrikon::testing {

// An operator who sees nothing and answers every question with yes: for programs that run
// the workflows for their effect alone (benchmarks, fuzz targets), where a recorder would
// only grow.
class SilentUi final : public Reporter, public Prompter, public View {
  public:
    void add_result(const QString&) override {}
    void set_status(const QString&, StatusColor) override {}
    void start_progress() override {}
    void stop_progress() override {}
    void show_info(const QString&, const QString&) override {}
    void show_warning(const QString&, const QString&) override {}
    void show_error(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return true; }
    bool ask_ok_cancel(const QString&, const QString&) override { return true; }
    QString ask_save_file_name(const SaveFileRequest&) override { return {}; }
    void set_port_lines(const QStringList&) override {}
    void set_ports_count(int) override {}
    void set_port_choices(const QStringList&) override {}
    void set_discovered_text(const QString&) override {}
    void set_assignments_text(const QString&) override {}
    void show_statistics(const Statistics&) override {}
    void set_single_device_info(const QString&, StatusColor) override {}
};

}  // namespace vedrikon::testing
