// The main window's side of the dialogs and the exports.
#include "app/vedrikon_real_time.h"

namespace vedrikon {

void VedrikonRealTime::register_cyrillic_font() {}
void VedrikonRealTime::open_settings() {}
void VedrikonRealTime::show_instructions() {}
void VedrikonRealTime::export_results() {}
void VedrikonRealTime::export_results_pdf() {}

}  // namespace vedrikon
