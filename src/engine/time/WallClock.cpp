/*
 * Converts between clock time points and the device's local calendar, for the real clock and the
 * settable one alike.
 */
#include "engine/time/WallClock.h"

namespace engine {

std::tm WallClock::ToLocal(TimePoint t) {
  const std::time_t c = std::chrono::system_clock::to_time_t(t);
  std::tm out{};
  localtime_r(&c, &out);
  return out;
}

// The fields stay as std::tm holds them: 5 March 2024 gives (124, 2, 5).
std::tuple<int, int, int> WallClock::LocalDate(TimePoint t) {
  const std::tm local = ToLocal(t);
  return {local.tm_year, local.tm_mon, local.tm_mday};
}

WallClock::TimePoint WallClock::FromLocal(const std::tm& local) {
  std::tm copy = local;
  // -1 lets mktime work out daylight saving for that date; the zero from MakeTm would claim
  // standard time.
  copy.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&copy));
}

std::tm WallClock::MakeTm(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

void ManualWallClock::SetLocal(int year, int month, int day, int hour, int minute, int second) {
  now_ = FromLocal(MakeTm(year, month, day, hour, minute, second));
}

}  // namespace engine
