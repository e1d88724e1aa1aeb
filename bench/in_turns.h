// A benchmark's work and its floor timed in turns, one of each an iteration,
// the one that goes first taking turns, so that a slow spell of the machine
// falls on both alike. The benchmark reports over_floor, the median of the
// work's time over the floor's of the same iteration, which holds far better
// from run to run than the ratio of two benchmarks' medians; its own time is
// that of the pairs (register it with UseManualTime).

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarven::bench {

class InTurnsWithFloor {
 public:
  // The room for the ratios is made here, so that a watch of the memory
  // started after this sees none of it.
  explicit InTurnsWithFloor(const benchmark::State& state) {
    overFloor_.reserve(static_cast<std::size_t>(state.max_iterations));
  }

  // The benchmark's loop: timedWork and timedFloor each do their part once
  // and return the seconds it took.
  template <typename Work, typename Floor>
  void run(benchmark::State& state, Work timedWork, Floor timedFloor) {
    bool workFirst = true;
    for (auto _ : state) {
      double work = 0, floor = 0;
      if (workFirst) {
        work = timedWork();
        floor = timedFloor();
      } else {
        floor = timedFloor();
        work = timedWork();
      }
      workFirst = !workFirst;
      overFloor_.push_back(work / floor);
      state.SetIterationTime(work + floor);
    }
    if (overFloor_.empty()) return;
    const auto middle = overFloor_.begin() + static_cast<std::ptrdiff_t>(overFloor_.size() / 2);
    std::nth_element(overFloor_.begin(), middle, overFloor_.end());
    state.counters["over_floor"] = *middle;
  }

 private:
  std::vector<double> overFloor_;
};

}  // namespace tarven::bench
