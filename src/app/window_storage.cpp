// The main window's side of the configuration file and the device database.
#include "app/vedrikon_real_time.h"

namespace vedrikon {

void VedrikonRealTime::load_config() {
    config_file_.load_config();
}

void VedrikonRealTime::setup_database() {
    database_.setup_database(*this);
}

void VedrikonRealTime::load_statistics() {
    database_.load_statistics(*this);
}

void VedrikonRealTime::update_database() {
    database_.update_database(*this, *this);
}

}  // namespace vedrikon
