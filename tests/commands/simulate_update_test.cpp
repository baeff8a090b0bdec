// simulate_launcher_update through the dispatcher: null at once, then twelve events with their pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "commands/dispatcher.h"
#include "core/json/json.h"
#include "support/headless_app.h"

namespace zl {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SimulateLauncherUpdate, AnswersNullThenPlaysTwelveEvents) {
  auto app = std::make_shared<test::HeadlessApp>();
  // Guards everything the two callbacks write, since they may run on another thread than the
  // test's.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> payloads;
  Clock::time_point last_event;
  std::optional<std::string> answer;
  std::size_t events_before_answer = 0;
  // Set before dispatch, so that no early event is missed.
  app->on_event = [&](const test::RecordedEvent& e) {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(e.name, "launcher-update-progress");
    payloads.push_back(e.payload);
    last_event = Clock::now();
    cv.notify_all();
  };
  const auto start = Clock::now();
  const bool handled = dispatch("simulate_launcher_update", Json::object(), app, [&](Result<std::string> r) {
    std::lock_guard<std::mutex> lock(mu);
    answer = r.ok() ? *r : "err: " + r.error();
    // Counts the events seen when the answer arrives. Zero proves that the command answers first
    // and plays the events afterwards.
    events_before_answer = payloads.size();
    cv.notify_all();
  });
  ASSERT_TRUE(handled);

  std::unique_lock<std::mutex> lock(mu);
  // The predicate asks for both the answer and twelve events, as either alone would leave the
  // other unchecked. The 60 seconds are only a ceiling: the wait ends as soon as both are there.
  // The lock is held again afterwards, so the checks below read settled values.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return payloads.size() >= 12 && answer; }));
  EXPECT_EQ(answer, std::optional<std::string>("null"));
  EXPECT_EQ(events_before_answer, 0U);

  // progress is passed as text because the payloads are compared byte for byte: 5.0 has to keep
  // its decimal point.
  const auto event = [](const char* stage, const char* progress, const char* message) {
    return std::string("{\"stage\":\"") + stage + "\",\"progress\":" + progress + ",\"message\":\"" + message + "\"}";
  };
  const char* const dl = "Descargando update del launcher";
  const std::vector<std::string> expected = {
      event("check", "5.0", "Buscando update"),
      event("download", "10.0", dl),
      event("download", "20.0", dl),
      event("download", "30.0", dl),
      event("download", "40.0", dl),
      event("download", "50.0", dl),
      event("download", "60.0", dl),
      event("download", "70.0", dl),
      event("download", "80.0", dl),
      event("download", "90.0", dl),
      event("install", "95.0", "Instalando update del launcher"),
      event("done", "100.0", "Launcher actualizado: reinicia la app"),
  };
  EXPECT_EQ(payloads, expected);
  // Only a lower bound is checked, so a slow machine can't fail the test, while events sent
  // without their pauses would.
  EXPECT_GE(last_event - start, std::chrono::milliseconds(2900));
}

}  // namespace
}  // namespace zl
