#include "forum/poster_runs.h"

#include "common/records/same_bytes.h"
#include "forum/scoring.h"

namespace {

// The thread's table of the block's posters: each slot a run's index + 1,
// 0 when empty, found from the ID's hash; the slots used, to clear them.
struct poster_table {
  std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);
  std::vector<std::size_t> used;

  void clear() {
    for (std::size_t s : used) slots[s] = 0;
    used.clear();
  }
  // The slot of this ID's run, or the empty one where it would go.
  std::size_t find(const std::vector<poster_run>& runs, const tally_message& m) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = m.id_hash & mask;; s = (s + 1) & mask) {
      const uint32_t v = slots[s];
      if (v == 0) return s;
      const poster_run& run = runs[v - 1];
      if (run.id_hash == m.id_hash && same_bytes(run.id, m.id)) return s;
    }
  }
  // Room for one run more, at most half the slots full.
  void make_room(const std::vector<poster_run>& runs) {
    if ((runs.size() + 1) * 2 <= slots.size()) return;
    clear();
    slots.assign(slots.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::size_t s = runs[i].id_hash & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = static_cast<uint32_t>(i + 1);
      used.push_back(s);
    }
  }
};

poster_table& thread_table() {
  thread_local poster_table table;
  return table;
}

}  // namespace

void gather_start(poster_runs& p) {
  p.runs.clear();
  p.handles.clear();
  thread_table().clear();
}

void gather_end() { thread_table().clear(); }

void gather_message(poster_runs& p, const tally_message& m) {
  if (m.id.empty()) return;
  std::vector<poster_run>& runs = p.runs;
  poster_table& t = thread_table();
  t.make_room(runs);
  const std::size_t s = t.find(runs, m);
  if (t.slots[s] == 0) {
    poster_run& run = runs.emplace_back();
    run.id_hash = m.id_hash;
    run.id = m.id;
    run.handle = m.handle;
    run.sno = run.last_sno = m.sno;
    run.time = run.last_time = m.time;
    run.point = m.point;
    t.slots[s] = static_cast<uint32_t>(runs.size());
    t.used.push_back(s);
    return;
  }
  poster_run& run = runs[t.slots[s] - 1];
  uint32_t add = static_cast<uint32_t>(m.point);
  if (!same_bytes(p.last_handle(run), m.handle)) {
    add *= 3;
    ++run.later_changes;
    if (same_bytes(run.handle, m.handle)) {
      run.last_handle = poster_run::first_handle;
    } else if (run.last_handle == poster_run::first_handle) {
      run.last_handle = static_cast<uint32_t>(p.handles.size());
      p.handles.emplace_back(m.handle);
    } else {
      p.handles[run.last_handle] = m.handle;
    }
  }
  add += static_cast<uint32_t>(time_bonus(run.last_time, m.time));
  add += static_cast<uint32_t>(seq_bonus(run.last_sno, m.sno));
  run.later_points += add;
  ++run.later;
  run.last_sno = m.sno;
  run.last_time = m.time;
}
