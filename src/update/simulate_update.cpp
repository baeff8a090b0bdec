/*
 * Walks a fixed table of stages and sends each row through the progress event call that the real
 * update uses, sleeping after it for the row's pause. The table's order is the order of the
 * events, and its percentages rise from 5 to 100.
 */
#include "update/simulate_update.h"

#include <chrono>
#include <thread>

#include "app/events.h"

namespace zl {
namespace {

struct SimulatedStep {
  const char* stage;
  float percent;
  const char* message;
  std::chrono::milliseconds pause;
};

constexpr const char* kDownloading = "Descargando update del launcher";
constexpr std::chrono::milliseconds kStep{250};

constexpr SimulatedStep kSteps[] = {
    {"check", 5.0F, "Buscando update", kStep},
    {"download", 10.0F, kDownloading, kStep},
    {"download", 20.0F, kDownloading, kStep},
    {"download", 30.0F, kDownloading, kStep},
    {"download", 40.0F, kDownloading, kStep},
    {"download", 50.0F, kDownloading, kStep},
    {"download", 60.0F, kDownloading, kStep},
    {"download", 70.0F, kDownloading, kStep},
    {"download", 80.0F, kDownloading, kStep},
    {"download", 90.0F, kDownloading, kStep},
    {"install", 95.0F, "Instalando update del launcher", std::chrono::milliseconds(400)},
    {"done", 100.0F, "Launcher actualizado: reinicia la app", std::chrono::milliseconds(0)},
};

}  // namespace

void simulate_launcher_update(AppHandle& app) {
  for (const auto& step : kSteps) {
    emit_launcher_update_progress(app, step.stage, step.percent, step.message);
    // Ten pauses of 250 ms and one of 400 ms add up to 2900 ms; the last row has none, so the call
    // returns right after "done".
    if (step.pause.count() > 0) std::this_thread::sleep_for(step.pause);
  }
}

}  // namespace zl
