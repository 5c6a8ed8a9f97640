// The process entry of Kelvoran: the desktop program on the GTK + WebKitGTK backend, serving
// the front end embedded in this executable.
#include <app_config/embedded_assets.hpp>
#include <desktop/gtk/backend.hpp>
#include <desktop/process.hpp>

#include "startup.hpp"

int main(int argc, char** argv) {
  desktop::init_process(argc, argv);
  kelvoran::run(desktop::gtk::make_backend(), kelvoran::config::embedded_assets());
}
