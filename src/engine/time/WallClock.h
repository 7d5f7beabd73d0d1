#pragma once
#include <chrono>
#include <ctime>
#include <string>
#include <tuple>

namespace engine {

// Calendar time for date rules ("a new day"). The system clock in the game; a fixed, settable
// clock in tests.
class WallClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~WallClock() = default;
  virtual TimePoint Now() const = 0;

  // Broken-down local time of a point.
  static std::tm ToLocal(TimePoint t);
  // The local calendar day of a point as (year, month, day), ordered as the days are.
  static std::tuple<int, int, int> LocalDate(TimePoint t);
  static TimePoint FromLocal(const std::tm& local);
  // Broken-down time of a calendar date and time of day (month and day from 1).
  static std::tm MakeTm(int year, int month, int day, int hour, int minute, int second);
};

class SystemWallClock : public WallClock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

class ManualWallClock : public WallClock {
 public:
  explicit ManualWallClock(TimePoint start = {}) : now_(start) {}
  TimePoint Now() const override { return now_; }
  void Set(TimePoint t) { now_ = t; }
  // Sets the clock to a local date and time.
  void SetLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  void Advance(std::chrono::seconds s) { now_ += s; }

 private:
  TimePoint now_;
};

}  // namespace engine
